#!/bin/sh
# check-contents.sh PACKAGE.deb EXPECTED-FILES
#
# The package as dpkg sees it: unpacked into an empty folder, it holds
# exactly the expected files, its control data names the computed library
# dependencies and the maintainer scripts, and what it installs works from
# where it lands.
set -eu
deb="$1"
expected="$2"
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
fail=0
problem() { echo "FAIL: $*" >&2; fail=1; }

dpkg-deb -x "$deb" "$root"
(cd "$root" && find . \( -type f -o -type l \) | LC_ALL=C sort) > "$root.list"
grep -v '^#' "$expected" | LC_ALL=C sort > "$root.expected"
if ! diff -u "$root.expected" "$root.list"; then problem "file list differs (- expected, + packaged)"; fi
rm -f "$root.list" "$root.expected"

# Control data: name, architecture, dependencies from the libraries' symbols.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = ondrel ] || problem "Package is '$(field Package)'"
[ "$(field Architecture)" = amd64 ] || problem "Architecture is '$(field Architecture)'"
depends="$(field Depends)"
for lib in libqt6widgets6 libqt6gui6 libqt6core6 libc6 libstdc++6 fonts-ipafont-gothic; do
    case "$depends" in *"$lib"*) ;; *) problem "Depends lacks $lib: $depends" ;; esac
done
control="$(mktemp -d)"
dpkg-deb -e "$deb" "$control"
for script in postinst postrm; do
    [ -x "$control/$script" ] || problem "no executable $script"
    sh -n "$control/$script" || problem "$script does not parse"
done
grep -q 'udevadm control --reload-rules' "$control/postinst" || problem "postinst does not reload the udev rules"
rm -rf "$control"

# The desktop entry opens one file with the program and names the file type.
desktop="$root/usr/share/applications/ondrel.desktop"
grep -qx 'Exec=ondrel %f' "$desktop" || problem "desktop entry: Exec"
grep -qx 'MimeType=application/x-ondrel-thm;' "$desktop" || problem "desktop entry: MimeType"
grep -q '^Name\[ja\]=' "$desktop" || problem "desktop entry: no Japanese name"
if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$desktop" || problem "desktop entry does not validate"
fi
grep -q 'type="application/x-ondrel-thm"' "$root/usr/share/mime/packages/ondrel.xml" || problem "MIME type"
grep -q 'ATTR{idVendor}=="04fa", ATTR{idProduct}=="2490", GROUP="plugdev", MODE="0660", TAG+="uaccess"' \
    "$root/usr/lib/udev/rules.d/60-ondrel-ds2490.rules" || problem "udev rule"

# The installed command line program runs, and its manual page is the one
# it writes itself.
cli="$root/usr/bin/ondrel-cli"
"$cli" --help | grep -q '^Usage: ondrel-cli' || problem "ondrel-cli --help"
gzip -dc "$root/usr/share/man/man1/ondrel-cli.1.gz" > "$root/man.1"
"$cli" --man | cmp -s - "$root/man.1" || problem "the installed ondrel-cli(1) differs from ondrel-cli --man"
sed 's/\\-/-/g; s/\\f[BIR]//g' "$root/man.1" > "$root/man.txt"
commands="$("$cli" --help | sed -n '/^Commands:/,/^$/s/^  \([a-z-]*\).*/\1/p')"
[ -n "$commands" ] || problem "no commands in ondrel-cli --help"
for command in $commands; do
    grep -q "^$command\( \|\$\)" "$root/man.txt" || problem "man page lacks command $command"
done
"$cli" info "$root/usr/share/ondrel/examples/sample.thm" | grep -q '"ROMStr"' || problem "sample.thm does not read"
head -c 5 "$root/usr/share/doc/ondrel/Ondrel.pdf" | grep -q '%PDF-' || problem "Ondrel.pdf is not a PDF"

[ "$fail" -eq 0 ] && echo "package contents: ok"
exit "$fail"
