#!/usr/bin/env bash
# The hostile-parameter cases of the bounded-work benchmarks, each run by an older build
# ("before") and this one ("after") in one run, every case capped at CAP seconds (30).
#   bash bench/hostile_cases.sh <before build dir> [after build dir]
# Both build dirs are Release builds with the bench targets raster_bench, regex_bench,
# chart_kinds_bench and draw_script_bench built (the before build from this file's bench
# sources, so the cases are the same).
set -uo pipefail
before="${1:?usage: bench/hostile_cases.sh <before build dir> [after build dir]}/bench"
after="${2:-build-bench}/bench"
cap="${CAP:-30}"

run() {  # dir bench case
  local out rc
  out=$(timeout "$cap" "$1/$2" --benchmark_filter="^$3\$" --benchmark_min_time=0.01 \
          --benchmark_format=csv 2>/dev/null)
  rc=$?
  out=$(printf '%s\n' "$out" | grep -v '^name' | grep . | tail -1)
  if [ "$rc" = 124 ]; then echo "> ${cap} s (stopped)"
  elif [ -z "$out" ]; then echo "ended, exit $rc"
  else echo "$out" | awk -F, '{printf "%s %s", $4, $5}'; fi
}

while read -r bench case; do
  printf "| %s | %s | %s |\n" "$case" "$(run "$before" "$bench" "$case")" "$(run "$after" "$bench" "$case")"
done <<'LIST'
raster_bench BM_HostileLine/2147483647
raster_bench BM_HostileScriptLine/9999999999
raster_bench BM_HostileCircle/50000000
raster_bench BM_HostileCircle/1073741823
raster_bench BM_HostileCircleFilled/10000000
raster_bench BM_HostileCircleFilled/2147483647
raster_bench BM_HostileDashedLine/2147483647/0
raster_bench BM_HostileDashedLine/2147483647/1
raster_bench BM_HostileRoundRect/2147483647/0
raster_bench BM_HostileRoundRect/2147483647/1
raster_bench BM_HostileRoundRect/16777216/0
raster_bench BM_HostileRoundRectFilled/2147483647
raster_bench BM_HostileRoundRectRadii/8388608/0
raster_bench BM_HostileRoundRectRadii/8388608/1
raster_bench BM_HostileRoundRectRadii/2147483647/0
raster_bench BM_HostileRoundRectRadii/2147483647/1
regex_bench BM_RegexHostile/0
regex_bench BM_RegexHostile/1
regex_bench BM_RegexHostile/2
regex_bench BM_RegexHostile/3
regex_bench BM_GlobHostile/0
regex_bench BM_GlobHostile/1
regex_bench BM_GlobHostile/2
regex_bench BM_GlobHostile/3
regex_bench BM_FilesRegexHostile/0
regex_bench BM_FilesRegexHostile/1
regex_bench BM_FilesRegexHostile/2
regex_bench BM_FilesRegexHostile/3
chart_kinds_bench BM_PieSlicesNewImage/10000
chart_kinds_bench BM_PieSlicesNewImage/1000000
chart_kinds_bench BM_SvgGridCount/1000000
chart_kinds_bench BM_SvgGridCount/2147483647
chart_kinds_bench BM_SvgTickLabelCount/1000000
chart_kinds_bench BM_SvgTickLabelCount/2147483647
draw_script_bench BM_SvgRecordLines/40000
draw_script_bench BM_BezierHugeDiv/2147483647/iterations:1/manual_time
LIST

# Wide arcs and pies (width 5, untransformed and sheared) and dashed rings: a dashed ring
# still walks every segment (its time follows the radius), without holding the list.
# Rounded rectangles turned by 10 degrees (one-pixel outline, filled), corner arcs near the
# picture alone. BOUNDINGBOX of rings (one-pixel circle, width-5 circle turned by 30 degrees, filled circle,
# width-3 pie): measured from the samples that can widen the box, not the whole list.
while read -r bench case; do
  printf "| %s | %s | %s |\n" "$case" "$(run "$before" "$bench" "$case")" "$(run "$after" "$bench" "$case")"
done <<'LIST'
raster_bench BM_HostileWideArc/1000000/0
raster_bench BM_HostileWideArc/1000000/1
raster_bench BM_HostileWideArc/1000000/3
raster_bench BM_HostileWideArc/10000000/0
raster_bench BM_HostileWideArc/10000000/3
raster_bench BM_HostileWideArc/1073741823/1
raster_bench BM_HostileWideArc/1073741823/2
raster_bench BM_HostileDashedRing/1000000/0
raster_bench BM_HostileDashedRing/1000000/1
raster_bench BM_HostileDashedRing/10000000/0
raster_bench BM_HostileDashedRing/10000000/1
raster_bench BM_HostileDashedRing/10000000/2
raster_bench BM_HostileRoundRectTurned/8388608/0
raster_bench BM_HostileRoundRectTurned/8388608/1
raster_bench BM_HostileRoundRectTurned/2147483647/0
raster_bench BM_HostileRoundRectTurned/2147483647/1
raster_bench BM_HostileRingBox/1000000/0
raster_bench BM_HostileRingBox/10000000/0
raster_bench BM_HostileRingBox/10000000/1
raster_bench BM_HostileRingBox/10000000/2
raster_bench BM_HostileRingBox/10000000/3
raster_bench BM_HostileRingBox/1073741824/0
raster_bench BM_HostileRingBox/1073741824/2
LIST

