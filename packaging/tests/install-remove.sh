#!/bin/sh
# install-remove.sh PACKAGE.deb
#
# Installs the package with apt-get as a user would, uses the installed
# programs, and removes it again. Changes the machine, so it runs only on CI
# (CI=true, as root); elsewhere it reports itself skipped (77).
set -eu
deb="$(readlink -f "$1")"
if [ "${CI:-}" != true ] || [ "$(id -u)" -ne 0 ]; then
    echo "skipped: installs system-wide, runs only on CI as root"
    exit 77
fi
if dpkg-query -W -f='${Status}' ondrel 2>/dev/null | grep -q 'install ok installed'; then
    echo "FAIL: ondrel is already installed on this machine; not touching it" >&2
    exit 1
fi
export DEBIAN_FRONTEND=noninteractive
# The MIME database trigger syncs every file it writes; a test machine that
# is thrown away after the run does not need that.
export PKGSYSTEM_ENABLE_FSYNC=0
cleanup() { apt-get remove --purge -y -q ondrel >/dev/null 2>&1 || true; }
trap cleanup EXIT

echo "== apt-get install $deb"
apt-get install -y -q --no-install-recommends "$deb"
echo "== installed files"
dpkg -L ondrel | grep -v '/$' | LC_ALL=C sort
echo "== /usr/bin/ondrel-cli --help"
/usr/bin/ondrel-cli --help
echo "== /usr/bin/ondrel-cli info /usr/share/ondrel/examples/sample.thm"
home="$(mktemp -d)"
ONDREL_HOME="$home" /usr/bin/ondrel-cli info /usr/share/ondrel/examples/sample.thm > "$home/info.json"
head -c 400 "$home/info.json"; echo
grep -q '"ROMStr"' "$home/info.json"
rm -rf "$home"
[ -f /usr/share/mime/packages/ondrel.xml ]
if command -v update-mime-database >/dev/null 2>&1; then
    # shared-mime-info's file trigger rebuilt the database.
    grep -q 'application/x-ondrel-thm' /usr/share/mime/types
fi
if command -v update-desktop-database >/dev/null 2>&1; then
    # desktop-file-utils' file trigger made ondrel the handler of .thm files.
    grep -q '^application/x-ondrel-thm=.*ondrel.desktop' /usr/share/applications/mimeinfo.cache
fi
echo "== apt-get remove --purge ondrel"
apt-get remove --purge -y -q ondrel
trap - EXIT
if [ -e /usr/bin/ondrel-cli ] || [ -e /usr/share/applications/ondrel.desktop ]; then
    echo "FAIL: files left after removal" >&2
    exit 1
fi
if [ -f /usr/share/mime/types ] && grep -q 'application/x-ondrel-thm' /usr/share/mime/types; then
    echo "FAIL: the MIME type is still registered after removal" >&2
    exit 1
fi
echo "install and remove: ok"
