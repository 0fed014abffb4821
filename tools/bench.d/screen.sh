#!/usr/bin/env bash
# The drawing of the analysis screen of a 39-step sample (bench_analysis_screen), its median of
# REPETITIONS runs (default 5) against the goal of 30 microseconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TORVELIM_BUILD_DIR:-$root/build}
repetitions=${REPETITIONS:-5}
"$build/bench_analysis_screen" --benchmark_repetitions="$repetitions" \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '$1 ~ /_median"?$/ {
    time = $3; unit = $5; gsub(/"/, "", unit)
    us = unit == "ns" ? time / 1000 : unit == "ms" ? time * 1000 : time
    printf "| drawAnalysisScreen | 39 steps | %.1f us | goal | 30 us | %.2f | <= 1 | %s |\n",
      us, us / 30, us <= 30 ? "yes" : "no" }'
