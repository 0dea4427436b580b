#!/usr/bin/env bash
# Runs a command against a private CUPS server with one PDF queue:
#
#   with_private_cupsd.sh WORK_DIR COMMAND [ARG...]
#
# The server has its own configuration, spool and log folders under WORK_DIR
# and listens on its own port on 127.0.0.1 only. The queue "OndrelPDF" is a
# cups-pdf printer whose PDFs land in WORK_DIR/out. The command sees
#   CUPS_SERVER            127.0.0.1:PORT
#   ONDREL_TEST_QUEUE      OndrelPDF
#   ONDREL_TEST_PDF_DIR    WORK_DIR/out
# The server is stopped and the queue's cups-pdf settings removed whatever
# happens. Where the server cannot be started (not root, tools missing) the
# run is skipped (exit 77) with the reason, except under CI=true, where that
# is a failure.
set -uo pipefail

work="$1"
shift

skip() {
    if [ "${CI:-}" = "true" ]; then
        echo "FAIL (CI=true, the print server test must run): $*" >&2
        exit 1
    fi
    echo "SKIP: $*" >&2
    exit 77
}

[ "$(id -u)" -eq 0 ] || skip "the private print server needs root (cups-pdf's backend runs as root and reads its settings from /etc/cups)"
for tool in /usr/sbin/cupsd /usr/sbin/lpadmin /usr/bin/lpstat /usr/lib/cups/backend/cups-pdf pdfinfo pdftotext gs; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is missing (scripts/packages.txt: cups, printer-driver-cups-pdf, poppler-utils)"
done
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_noopt.ppd
[ -r "$ppd" ] || skip "$ppd is missing (printer-driver-cups-pdf)"

tag="ondrel-test-$$"
queue_conf="/etc/cups/cups-pdf-$tag.conf"
cupsd_pid=""

cleanup() {
    if [ -n "$cupsd_pid" ] && kill -0 "$cupsd_pid" 2>/dev/null; then
        kill "$cupsd_pid" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$cupsd_pid" 2>/dev/null || break; sleep 0.1; done
        kill -9 "$cupsd_pid" 2>/dev/null
        wait "$cupsd_pid" 2>/dev/null
    fi
    rm -f "$queue_conf"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

rm -rf "$work"
mkdir -p "$work"/{conf/ppd,spool,tmp,cache,state,log,out,pdfspool} || skip "cannot make $work"
chmod 0755 "$work" "$work/conf"
chmod 0777 "$work/out"
chmod 1777 "$work/tmp"   # filters run as lp and keep their temporary files here
chmod 0700 "$work/pdfspool"

# A free port: ask the kernel for one, then give it to cupsd.
port="$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])' 2>/dev/null)"
[ -n "$port" ] || port=$((20000 + $$ % 20000))

cat >"$work/conf/cupsd.conf" <<EOF
Listen 127.0.0.1:$port
LogLevel info
MaxLogSize 0
Browsing No
WebInterface No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow from 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
cat >"$work/conf/cups-files.conf" <<EOF
ServerRoot $work/conf
RequestRoot $work/spool
TempDir $work/tmp
CacheDir $work/cache
StateDir $work/state
ErrorLog $work/log/error_log
AccessLog $work/log/access_log
PageLog $work/log/page_log
Printcap $work/state/printcap
SystemGroup root
User lp
Group lp
FileDevice No
EOF
cat >"$queue_conf" <<EOF
Out $work/out
AnonDirName $work/out
Spool $work/pdfspool
UserUMask 0022
Grp root
Log $work/log
LogType 3
Label 2
EOF

/usr/sbin/cupsd -f -c "$work/conf/cupsd.conf" -s "$work/conf/cups-files.conf" >"$work/log/cupsd.out" 2>&1 &
cupsd_pid=$!
export CUPS_SERVER="127.0.0.1:$port"
up=""
for _ in $(seq 100); do
    if lpstat -r 2>/dev/null | grep -q 'is running'; then up=1; break; fi
    kill -0 "$cupsd_pid" 2>/dev/null || break
    sleep 0.1
done
if [ -z "$up" ]; then
    cat "$work/log/cupsd.out" "$work/log/error_log" 2>/dev/null | tail -20 >&2
    skip "the private cupsd did not start on $CUPS_SERVER"
fi

# cups-pdf takes PostScript. Its Ghostscript keeps the text of the pages
# extractable when the PostScript comes from pdftocairo (poppler's pdftops
# gives Type 3 fonts without a text mapping), so the queue asks for that.
if ! lpadmin -p OndrelPDF -E -v "cups-pdf:/$tag" -P "$ppd" -o printer-is-shared=false \
        -o pdftops-renderer-default=pdftocairo \
        -L "test bench" -D "Ondrel test PDF queue" 2>"$work/log/lpadmin.err"; then
    cat "$work/log/lpadmin.err" >&2
    echo "FAIL: lpadmin could not add the PDF queue" >&2
    exit 1
fi
lpadmin -d OndrelPDF || { echo "FAIL: lpadmin -d" >&2; exit 1; }

export ONDREL_TEST_QUEUE=OndrelPDF
export ONDREL_TEST_PDF_DIR="$work/out"
export ONDREL_TEST_CUPS_LOG="$work/log"
echo "private cupsd on $CUPS_SERVER (pid $cupsd_pid), queue OndrelPDF -> $work/out" >&2
"$@"
rc=$?
if [ $rc -ne 0 ]; then
    echo "--- cupsd error_log (tail) ---" >&2
    tail -30 "$work/log/error_log" >&2 2>/dev/null
fi
exit $rc
