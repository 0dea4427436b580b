#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine:
#   scripts/ondrel.sh run    install what is missing, build, start on a simulated logger
#   scripts/ondrel.sh test   install what is missing, build, run the whole test suite
#   scripts/ondrel.sh build  install what is missing and build
#   scripts/ondrel.sh package  install what is missing, build, and make build/ondrel_<version>_amd64.deb
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="${ONDREL_BUILD_DIR:-$here/build}"
jobs="$(nproc 2>/dev/null || echo 2)"

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_deps() {
    local missing=()
    while read -r pkg; do
        case "$pkg" in ''|'#'*) continue ;; esac
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done < "$here/scripts/packages.txt"
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root env DEBIAN_FRONTEND=noninteractive apt-get update -q
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
    fi
}

build() {
    cmake -S "$here" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
    cmake --build "$build_dir" -j "$jobs"
}

cmd="${1:-}"
case "$cmd" in
    build)
        install_deps
        build
        ;;
    run)
        install_deps
        build
        shift
        exec "$build_dir/bin/ondrel" --simulate "$@"
        ;;
    test)
        install_deps
        build
        cd "$build_dir"
        # The suite runs headless; window tests use Qt's offscreen platform.
        QT_QPA_PLATFORM=offscreen TZ=Asia/Tokyo ctest --output-on-failure -j "$jobs" --timeout 600
        ;;
    package)
        install_deps
        build
        (cd "$build_dir" && cpack -G DEB --config CPackConfig.cmake)
        ;;
    *)
        echo "usage: $0 run|test|build|package" >&2
        exit 64
        ;;
esac
