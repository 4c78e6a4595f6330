#!/bin/sh
# Makes the protected fixtures with qpdf (used here only as a fixture maker).
# Run from this folder: sh make_encrypted_fixtures.sh
set -e
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
python3 make_base_pdf.py "$tmp/base.pdf"
out=encrypted
mkdir -p $out
q() { name=$1; shift; qpdf --static-id "$@" "$tmp/base.pdf" "$out/$name.pdf"; }
q r2_rc4_40        --allow-weak-crypto --encrypt user owner 40 --
q r3_rc4_128       --allow-weak-crypto --encrypt user owner 128 --use-aes=n --
q r4_rc4_128       --allow-weak-crypto --encrypt user owner 128 --use-aes=n --force-V4 --
q r4_aes128        --encrypt user owner 128 --use-aes=y --
q r4_aes128_clearmeta --encrypt user owner 128 --use-aes=y --cleartext-metadata --
q r5_aes256        --encrypt user owner 256 --force-R5 --
q r6_aes256        --encrypt user owner 256 --
q owneronly_r3     --allow-weak-crypto --encrypt "" owner 128 --use-aes=n --
q owneronly_r6     --encrypt "" owner 256 --
q r4_objstm        --object-streams=generate --encrypt user owner 128 --use-aes=y --
q r6_objstm        --object-streams=generate --encrypt user owner 256 --
q r3_longpw        --allow-weak-crypto --encrypt 0123456789012345678901234567890123456789 owner 128 --use-aes=n --
q r6_longpw        --encrypt "$(printf 'p%.0s' $(seq 1 130))" owner 256 --
q r4_nonascii      --encrypt "héllo" owner 128 --use-aes=y --
q r6_nonascii      --encrypt "héllo" owner 256 --
q r6_noprint       --encrypt user owner 256 --print=none --
q r3_printlow      --allow-weak-crypto --encrypt user owner 128 --use-aes=n --print=low --
# /P -1836 written unsigned (4294965460); the empty user password opens it.
qpdf --static-id --allow-weak-crypto --encrypt "" owner 128 --use-aes=n --modify=none --annotate=n --form=n \
  --assemble=n --accessibility=n -- "$tmp/base.pdf" "$tmp/signed_p.pdf"
python3 make_unsigned_p.py "$tmp/signed_p.pdf" "$out/r3_unsigned_p.pdf"
