# Shared helpers of tools/bench and of the scripts in tools/bench.d: sourced, never run alone.
#
# tools/bench exports, before it runs a script of tools/bench.d:
#   BENCH_ROOT     the source tree
#   BENCH_BUILD    the build folder (the program is "$BENCH_PROGRAM")
#   BENCH_PROGRAM  the torvelim binary
#   BENCH_SCRATCH  a fresh folder for generated files, removed after the run
#   BENCH_SIZES    the file sizes to measure: "10MB 100MB 1GB", or "10MB" with --quick
#   BENCH_RUNS     how many runs a median is taken over (at least 5)
# Each script prints table rows with bench_row and nothing else on standard output, e.g.:
#
#   source "$BENCH_ROOT/tools/bench.d/common.sh"
#   for size in $BENCH_SIZES; do
#       file=$(bench_data_file "$size")
#       bench_warm "$file"
#       read -r seconds peak < <(bench_time "$BENCH_PROGRAM" --list "$file")
#       read -r anchor_seconds anchor_peak < <(bench_time cat "$file")
#       ratio=$(bench_ratio "$seconds" "$anchor_seconds")
#       bench_row "--list FILE" "$(bench_size_shown "$size")" "$(bench_ms "$seconds")" \
#           "cat FILE" "$(bench_ms "$anchor_seconds")" "$ratio" "<= 3" "$(bench_met "$ratio" 3)"
#   done

BENCH_RUNS=${BENCH_RUNS:-5}

# The size in bytes of a size name: 10MB, 100MB, 1GB (powers of ten, as the disk makers count).
bench_size_bytes() {
    case "$1" in
        *GB) echo $((${1%GB} * 1000000000)) ;;
        *MB) echo $((${1%MB} * 1000000)) ;;
        *) echo "$1" ;;
    esac
}

# The size name as the table shows it: "10 MB".
bench_size_shown() {
    case "$1" in
        *GB) echo "${1%GB} GB" ;;
        *MB) echo "${1%MB} MB" ;;
        *) echo "$1" ;;
    esac
}

# bench_data_file SIZE: the name of a data file of 16-step samples of about SIZE (10MB, 1GB),
# written into BENCH_SCRATCH on first use and kept for the rest of the run. Its sample count
# is in the file of the same name with ".samples" added.
bench_data_file() {
    local file="$BENCH_SCRATCH/data-$1.dat"
    if [[ ! -f $file ]]; then
        python3 "$BENCH_ROOT/tools/bench.d/make_data_file.py" "$file" "$(bench_size_bytes "$1")" \
            >"$file.samples"
    fi
    echo "$file"
}

# bench_warm FILE...: reads the files once so that the timed runs find them in the page cache.
bench_warm() {
    cat "$@" >/dev/null
}

# bench_time COMMAND [ARGUMENT...]: runs the command BENCH_RUNS times (standard output to
# /dev/null, standard error kept) and prints "SECONDS PEAK_KB": the median wall time of the
# runs in seconds and the largest peak resident memory of one run in kilobytes. The exit
# status is that of the first failing run, if any.
bench_time() {
    python3 - "$BENCH_RUNS" "$@" <<'PY'
import os, subprocess, sys, time
runs, command = int(sys.argv[1]), sys.argv[2:]
times, peak = [], 0
for _ in range(runs):
    start = time.perf_counter()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    times.append(time.perf_counter() - start)
    peak = max(peak, usage.ru_maxrss)
    if status != 0:
        sys.stderr.write("bench: %s failed\n" % " ".join(command))
        sys.exit(1)
times.sort()
print("%.6f %d" % (times[len(times) // 2], peak))
PY
}

# bench_ms SECONDS: the time as the table shows it, e.g. "12.3 ms".
bench_ms() {
    awk -v s="$1" 'BEGIN { printf "%.1f ms", s * 1000 }'
}

# bench_ratio A B: A / B with two decimals.
bench_ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'
}

# bench_met RATIO LIMIT: "yes" when the ratio is at most the limit, else "no".
bench_met() {
    awk -v r="$1" -v l="$2" 'BEGIN { print (r <= l ? "yes" : "no") }'
}

# bench_row JOB SIZE TIME ANCHOR ANCHOR_TIME RATIO GOAL MET: one row of the table.
bench_row() {
    printf '| %s | %s | %s | %s | %s | %s | %s | %s |\n' "$@"
}
