#!/usr/bin/env bash
# Start-up: `torvelim --help` and `torvelim --list` of the small demo file, each the median of
# RUNS runs (default 200), beside /bin/true timed the same way in the same run.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TORVELIM_BUILD_DIR:-$root/build}
runs=${RUNS:-200}

# The median wall time of RUNS runs of the command, in nanoseconds (bash's clock, no process
# of its own around each run).
median_of() {
  local times=() start end
  for ((run = 0; run < runs; ++run)); do
    start=$EPOCHREALTIME
    "$@" >/dev/null 2>&1 || true
    end=$EPOCHREALTIME
    times+=($(((${end/./} - ${start/./}) * 1000)))
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

anchor=$(median_of /bin/true)
row() {
  local job=$1 size=$2
  shift 2
  local time
  time=$(median_of "$@")
  awk -v job="$job" -v size="$size" -v t="$time" -v a="$anchor" 'BEGIN {
    printf "| %s | %s | %.2f ms | /bin/true | %.2f ms | %.2f | <= 5 ms | %s |\n",
      job, size, t / 1e6, a / 1e6, t / a, t / 1e6 <= 5 ? "yes" : "no" }'
}
demo="$root/examples/DEMO.DAT"
row "start-up, --help" "-" "$build/torvelim" --help
row "start-up, --list" "$(wc -c <"$demo") B" "$build/torvelim" --list "$demo"
