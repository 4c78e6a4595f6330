#!/usr/bin/env bash
# A private cupsd for the printing tests: its own configuration, spool and
# socket under DIR, loopback only, one queue "KelvoTest" that writes each job
# as a PDF file under DIR/out. The system's own cupsd (if any) is untouched.
#   local-cupsd.sh start DIR       prints the process id of the cupsd it started
#   local-cupsd.sh stop DIR PID    stops that process by its id and waits for it
set -euo pipefail
cmd=${1:?start or stop}
dir=${2:?directory}

case "$cmd" in
start)
  mkdir -p "$dir"/{etc/ppd,spool/tmp,cache,state,log,out}
  chmod 1777 "$dir/out" "$dir/spool/tmp"
  # Every path the daemon or its filters touch must be reachable by the lp user.
  chmod 755 "$dir"
  cat >"$dir/etc/cups-files.conf" <<CONF
FileDevice Yes
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
DataDir /usr/share/cups
ServerBin /usr/lib/cups
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
User lp
Group lp
SystemGroup root
CONF
  cat >"$dir/etc/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow localhost
</Location>
<Location /admin>
  Order allow,deny
  Allow localhost
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
CONF
  /usr/sbin/cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
  pid=$!
  # A loaded machine can take a while to start it: up to a minute, ending as
  # soon as the socket is there or cupsd has gone.
  for _ in $(seq 1 600); do
    [ -S "$dir/cups.sock" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  CUPS_SERVER="$dir/cups.sock" lpadmin -p KelvoTest -E -v "file://$dir/out/job.pdf" \
    -P /usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd >/dev/null 2>&1 || {
    "$0" stop "$dir" "$pid"
    echo "local cupsd: could not add the test queue" >&2
    exit 1
  }
  echo "$pid"
  ;;
stop)
  pid=${3:-}
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    # Its folder goes next: wait (a few seconds at most) until it has ended.
    for _ in $(seq 1 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
  fi
  ;;
esac
