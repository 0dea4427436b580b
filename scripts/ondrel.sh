#!/usr/bin/env bash
# One entry point for a fresh Debian 12 machine:
#   scripts/ondrel.sh run    install what is missing, build, start on a simulated logger
#   scripts/ondrel.sh test   install what is missing, build, run the whole test suite
#   scripts/ondrel.sh build  install what is missing and build
#   scripts/ondrel.sh package  install what is missing, build, and make build/ondrel_<version>_amd64.deb
#   scripts/ondrel.sh check  the suite under ASan+UBSan, then the threaded
#                            tests under TSan (build-asan/, build-tsan/)
#   scripts/ondrel.sh fuzz [SECONDS]  every fuzz target for SECONDS (60)
#   scripts/ondrel.sh bench  Release benchmarks -> build/bench-report.md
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

asan_dir="${ONDREL_ASAN_BUILD_DIR:-$here/build-asan}"
tsan_dir="${ONDREL_TSAN_BUILD_DIR:-$here/build-tsan}"
# Every sanitizer finding ends the program with an error.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:strict_string_checks=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$here/scripts/tsan.supp${TSAN_OPTIONS:+:$TSAN_OPTIONS}"

# One clang build with ASan+UBSan and libFuzzer's coverage: the whole suite
# runs in it and the fuzz targets are linked from it.
build_asan() {
    CC=clang CXX=clang++ cmake -S "$here" -B "$asan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DONDREL_SANITIZE=address,undefined -DONDREL_FUZZ=ON \
        -DONDREL_BUILD_BENCH=OFF
    cmake --build "$asan_dir" -j "$jobs"
}

# The tests whose code runs on more than one thread: the worker, the session
# monitor, the download session (test_logger) and the windows that drive
# them, with the single-instance hand-over (test_shell_ui). The tests that
# start our programs as processes cannot fork from a thread-checked binary
# (the runtime aborts in the child), so they run from the ASan build and
# start the thread-checked programs instead.
tsan_tests='SingleInstance*:DownloadFlow*:LoggerSessionBinding*:MainForm*'
process_tests='HandOver*:DownloadFlowTest.GuiDownloadMakesTheSameRecordAsTheCli'

check() {
    build_asan
    # The memory figures of the long polling mean nothing under ASan (its
    # quarantine holds freed memory): that test runs in the normal suite only.
    # Leaks are looked for by the fuzzers (model code); the window tests keep
    # Qt's process-lifetime allocations, which are no leaks of ours.
    (cd "$asan_dir" && ASAN_OPTIONS="detect_leaks=0:$ASAN_OPTIONS" QT_QPA_PLATFORM=offscreen TZ=Asia/Tokyo \
        ctest --output-on-failure -j "$jobs" --timeout 900 -E LongPolling)

    CC=clang CXX=clang++ cmake -S "$here" -B "$tsan_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" -DONDREL_SANITIZE=thread -DONDREL_BUILD_BENCH=OFF
    cmake --build "$tsan_dir" -j "$jobs" --target test_logger test_shell_ui ondrel ondrel-cli
    local env=(env QT_QPA_PLATFORM=offscreen TZ=Asia/Tokyo LC_ALL=C.UTF-8)
    "${env[@]}" "$tsan_dir/bin/test_logger"
    "${env[@]}" "$tsan_dir/bin/test_shell_ui" --gtest_filter="$tsan_tests-$process_tests"
    "${env[@]}" ASAN_OPTIONS="detect_leaks=0:$ASAN_OPTIONS" ONDREL_TEST_PROGRAMS="$tsan_dir/bin" \
        "$asan_dir/bin/test_shell_ui" --gtest_filter="$process_tests"
    echo "check: ASan+UBSan suite and TSan tests passed"
}

# Runs one fuzz target for $2 seconds on a copy of its committed corpus;
# what it finds lands in build-asan/fuzz/artifacts/<target>/.
fuzz_one() {
    local prog="$1" seconds="$2" work="$asan_dir/fuzz"
    local name="${prog##*/fuzz_}"
    mkdir -p "$work/corpus/$name" "$work/artifacts/$name"
    cp -n "$here/fuzz/corpus/$name"/* "$work/corpus/$name/" 2>/dev/null || true
    if (cd "$work" && ASAN_OPTIONS="detect_leaks=1:$ASAN_OPTIONS" QT_QPA_PLATFORM=offscreen TZ=Asia/Tokyo \
            "$prog" -max_total_time="$seconds" \
            -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 \
            -artifact_prefix="$work/artifacts/$name/" "$work/corpus/$name" > "$work/$name.log" 2>&1); then
        echo "$name: $(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$work/$name.log" | grep -Eo '[0-9]+$') executions in ${seconds}s, no fault"
    else
        echo "$name: FAULT, see $work/$name.log and $work/artifacts/$name/"
        tail -40 "$work/$name.log"
        return 1
    fi
}

# Every fuzz target for $1 seconds, one per core at a time.
fuzz() {
    local seconds="${1:-60}"
    build_asan
    local work="$asan_dir/fuzz" failed=0 running=0
    mkdir -p "$work"
    : > "$work/report.txt"
    for prog in "$asan_dir"/bin/fuzz_*; do
        case "${prog##*/fuzz_}" in replay|seeds) continue ;; esac
        if ((running >= jobs)); then
            wait -n || failed=1
            running=$((running - 1))
        fi
        fuzz_one "$prog" "$seconds" >> "$work/report.txt" &
        running=$((running + 1))
    done
    while ((running > 0)); do
        wait -n || failed=1
        running=$((running - 1))
    done
    cat "$work/report.txt"
    return "$failed"
}

# Release build of the benchmarks; every program's figures in one table
# with their goals (build/bench-report.md).
bench() {
    local dir="${ONDREL_BENCH_BUILD_DIR:-$here/build-release}" results=()
    cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DONDREL_BUILD_TESTS=OFF
    cmake --build "$dir" -j "$jobs"
    mkdir -p "$build_dir"
    for src in "$here"/bench/*.cpp; do
        local name
        name="$(basename "$src" .cpp)"
        QT_QPA_PLATFORM=offscreen TZ=Asia/Tokyo "$dir/bin/$name" --benchmark_repetitions=5 \
            --benchmark_report_aggregates_only=true --benchmark_out="$dir/$name.json" --benchmark_out_format=json
        results+=("$dir/$name.json")
    done
    python3 "$here/scripts/bench_report.py" "$build_dir/bench-report.md" "${results[@]}"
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
    check)
        install_deps
        check
        ;;
    bench)
        install_deps
        bench
        ;;
    fuzz)
        install_deps
        fuzz "${2:-60}"
        ;;
    *)
        echo "usage: $0 run|test|build|package|check|fuzz [SECONDS]|bench" >&2
        exit 64
        ;;
esac
