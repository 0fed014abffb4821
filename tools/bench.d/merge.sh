#!/usr/bin/env bash
# The merge of a generated 100 MB data file with 10,000 saved fits (torvelim --keys C, which
# goes straight to the merge), beside `cp FILE X && sync X` of the same file in the same run,
# on the disk of the worktree and on tmpfs (/dev/shm). Each figure is the median of RUNS runs
# (default 5), every run on fresh copies of the files (the copying not timed).
# The merge replaces a file that exists, and the file system then frees the old content (on a
# disk mounted with online discard, the discard of its blocks is waited for); a copy into a new
# name frees nothing. A second row sets the merge beside the same replacement done with the
# tools: `cp FILE X.new && sync X.new && mv X.new X`, X an existing synced copy of FILE.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${TORVELIM_BUILD_DIR:-$root/build}
runs=${RUNS:-5}
megabytes=${MERGE_MEGABYTES:-100}
fits=10000

now() { date +%s%N; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
ms() { awk -v ns="$1" 'BEGIN { printf "%.0f ms", ns / 1e6 }'; }

# One row: the merge and cp && sync in FOLDER, named by KIND, with its goal ratio.
measure() {
  local kind=$1 folder=$2 goal=$3
  local work
  work=$(mktemp -d "$folder/torvelim-bench-merge.XXXXXX")
  trap 'rm -rf "$work"' RETURN
  (cd "$work" && "$build/write_merge_files" ORIGINAL.DAT "$megabytes" "$fits" &&
    mv 'TORVELIM.$$1' ORIGINAL.FITS)
  local merges=() copies=() replacements=()
  for ((run = 0; run < runs; ++run)); do
    cp "$work/ORIGINAL.DAT" "$work/DADOS.DAT"
    cp "$work/ORIGINAL.FITS" "$work/TORVELIM.\$\$1"
    sync "$work/DADOS.DAT"
    local start end
    start=$(now)
    (cd "$work" && "$build/torvelim" --keys C DADOS.DAT >/dev/null)
    end=$(now)
    merges+=($((end - start)))
    [ ! -e "$work/TORVELIM.\$\$1" ] || { echo "merge.sh: the merge left TORVELIM.\$\$1" >&2; exit 1; }
    rm -f "$work/COPY.DAT"
    start=$(now)
    cp "$work/ORIGINAL.DAT" "$work/COPY.DAT" && sync "$work/COPY.DAT"
    end=$(now)
    copies+=($((end - start)))
    cp "$work/ORIGINAL.DAT" "$work/REPLACED.DAT" && sync "$work/REPLACED.DAT"
    start=$(now)
    cp "$work/ORIGINAL.DAT" "$work/REPLACED.NEW" && sync "$work/REPLACED.NEW" &&
      mv "$work/REPLACED.NEW" "$work/REPLACED.DAT"
    end=$(now)
    replacements+=($((end - start)))
  done
  local merge copy replacement
  merge=$(printf '%s\n' "${merges[@]}" | median)
  copy=$(printf '%s\n' "${copies[@]}" | median)
  replacement=$(printf '%s\n' "${replacements[@]}" | median)
  awk -v kind="$kind" -v mb="$megabytes" -v m="$merge" -v c="$copy" -v r="$replacement" \
    -v goal="$goal" 'BEGIN {
    ratio = m / c
    printf "| merge, %d fits (%s) | %d MB | %.0f ms | cp && sync | %.0f ms | %.2f | <= %g | %s |\n",
      10000, kind, mb, m / 1e6, c / 1e6, ratio, goal, ratio <= goal ? "yes" : "no"
    printf "| merge, %d fits (%s) | %d MB | %.0f ms | cp && sync && mv over X | %.0f ms | %.2f | - | - |\n",
      10000, kind, mb, m / 1e6, r / 1e6, m / r }'
}

disk=$(df -T "$root" | awk 'NR == 2 { print $2 }')
measure "$disk" "$build" 2
if [ -d /dev/shm ] && [ -w /dev/shm ]; then measure tmpfs /dev/shm 3; fi
