#!/usr/bin/env python3
"""Known answers of the revision 6 password hash (ISO 32000-2, 7.6.4.3.4,
algorithm 2.B), computed here with hashlib and the AES of the `cryptography`
package, independently of the engine. Prints the C++ table that
security_r6_vectors_test.cpp holds; run once and paste:
    python3 make_r6_hash_vectors.py
Besides two plain vectors it searches salts for loops that end exactly on the
stop rule's boundary: the last byte of E equal to round - 32, at round 64 and
at a later round."""
import hashlib
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes


def hash_2b(password, salt, extra):
    k = hashlib.sha256(password + salt + extra).digest()
    rnd = 0
    while True:
        rnd += 1
        k1 = (password + k + extra) * 64
        enc = Cipher(algorithms.AES(k[:16]), modes.CBC(k[16:32])).encryptor()
        e = enc.update(k1) + enc.finalize()
        choice = int.from_bytes(e[:16], "big") % 3
        k = [hashlib.sha256, hashlib.sha384, hashlib.sha512][choice](e).digest()
        if rnd >= 64 and e[-1] <= rnd - 32:
            return k[:32], rnd, e[-1]


def salt_for(password, extra, want):
    """The first salt (counting up from 0) whose loop ends as want(round, last) says."""
    for i in range(1 << 20):
        salt = i.to_bytes(8, "big")
        h, rnd, last = hash_2b(password, salt, extra)
        if want(rnd, last):
            return salt, h, rnd, last
    raise SystemExit("no salt found")


def row(note, password, salt, extra, h, rnd, last):
    print(f'    // {note}: {rnd} rounds, last byte of E {last}')
    print(f'    {{"{password.hex()}", "{salt.hex()}",\n     "{extra.hex()}",\n     "{h.hex()}"}},')


u48 = bytes(range(48))  # stands for the first 48 bytes of U in an owner hash
cases = [
    ("user password", b"user", bytes.fromhex("0011223344556677"), b""),
    ("owner password with 48 bytes of U", b"owner", bytes.fromhex("8899aabbccddeeff"), u48),
    ("empty password", b"", bytes.fromhex("0102030405060708"), b""),
]
for note, pw, salt, extra in cases:
    h, rnd, last = hash_2b(pw, salt, extra)
    row(note, pw, salt, extra, h, rnd, last)
for note, pw, extra, want in [
    ("ends at round 64 with last byte 32", b"boundary", b"", lambda r, l: r == 64 and l == 32),
    ("ends after round 64 with last byte = round - 32", b"boundary", b"", lambda r, l: r > 64 and l == r - 32),
    ("owner, ends after round 64 with last byte = round - 32", b"owner", u48,
     lambda r, l: r > 64 and l == r - 32),
]:
    salt, h, rnd, last = salt_for(pw, extra, want)
    row(note, pw, salt, extra, h, rnd, last)
