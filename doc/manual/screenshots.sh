#!/bin/sh
# screenshots.sh ONDREL ONDREL_CLI OUTDIR
#
# The program photographs itself for the manual: it starts on a fresh
# simulated logger under a virtual X server, downloads the mission as a user
# would (answering each question with OK) and writes the screens to
# OUTDIR/shots. The downloaded mission is also saved as OUTDIR/sample.thm.
set -eu
ondrel="$1"
cli="$2"
out="$3"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

rm -rf "$out/shots"
mkdir -p "$out/shots"
# A fixed zone and language: the pictures do not depend on the machine.
export TZ=Asia/Tokyo LANG=C.UTF-8 ONDREL_HOME="$home"
ONDREL_SCREENSHOT_DIR="$out/shots" ONDREL_SCREENSHOT_ANSWERS=ok,no,ok \
    timeout 120 xvfb-run -a -s "-screen 0 1024x720x24" "$ondrel" --simulate
"$cli" --port "sim:$home/Zantri/Ondrel/sim/ds1921.json" download -o "$out/sample.thm" >/dev/null
test -s "$out/shots/main.png"
