#!/usr/bin/env bash
# The whole pelvox job timed as a process beside peers doing the same job: read the picture,
# resize its long side to 80 (bilinear), crop 80 x 50, map to palette700.png's 8 colours
# without dithering, write a small PNG. Times from hyperfine (median and spread of several
# interleaved runs), peak memory from /usr/bin/time -f %M, ratios from the same run.
# Peers are called by their installed paths. The pictures (photograph-like, reproducible)
# are made once and kept in the work folder; the figures go out as a markdown section.
#
# Usage: bench/pelvox_bench.sh [options] [build-dir]
#   --pelvox PATH     pelvox binary to measure (default: build-dir/pelvox, build-dir = build)
#   --out FILE        write the markdown section to FILE (default: stdout)
#   --readme          also replace the generated section of bench/README.md
#   --work DIR        pictures and compiled helpers (default: ~/.cache/pelvox-bench)
#   --runs N          timed rounds, one run of every command each (default 5)
#   --mem-runs N      /usr/bin/time runs per command for the peak RSS, also the warm-up
#                     (default 2, the largest kept)
#   --pictures LIST   space-separated WxH.jpg / WxH.png (default: 80x60.png, then
#                     640x480, 4000x3000 and 8000x6000 as JPEG and PNG)
# Not part of the tests: scripts/bench runs it after the Google Benchmark programs.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
pelvox=""
out=""
readme=0
work="${XDG_CACHE_HOME:-$HOME/.cache}/pelvox-bench"
runs=5
mem_runs=2
pictures="80x60.png 640x480.jpg 640x480.png 4000x3000.jpg 4000x3000.png 8000x6000.jpg 8000x6000.png"

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; exit "${1:-0}"; }
while [ $# -gt 0 ]; do
  case "$1" in
    --pelvox) pelvox="$2"; shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --readme) readme=1; shift ;;
    --work) work="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --mem-runs) mem_runs="$2"; shift 2 ;;
    --pictures) pictures="$2"; shift 2 ;;
    -h|--help) usage 0 ;;
    -*) echo "pelvox_bench: unknown option $1" >&2; usage 2 >&2 ;;
    *) [ -z "$pelvox" ] || { echo "pelvox_bench: two pelvox binaries given" >&2; exit 2; }
       pelvox="$1/pelvox"; shift ;;
  esac
done
[ -n "$pelvox" ] || pelvox="$root/build/pelvox"
[ -x "$pelvox" ] || { echo "pelvox_bench: no pelvox binary at $pelvox (build it, or give --pelvox)" >&2; exit 2; }
pelvox="$(cd "$(dirname "$pelvox")" && pwd)/$(basename "$pelvox")"
case "$runs$mem_runs" in *[!0-9]*) echo "pelvox_bench: --runs and --mem-runs take numbers" >&2; exit 2 ;; esac
[ "$runs" -ge 1 ] && [ "$mem_runs" -ge 1 ] || { echo "pelvox_bench: --runs and --mem-runs must be at least 1" >&2; exit 2; }

convert=/usr/bin/convert
python=/usr/bin/python3
hyperfine=/usr/bin/hyperfine
gnutime=/usr/bin/time
cc=/usr/bin/cc
for tool in "$convert" "$python" "$hyperfine" "$gnutime" "$cc" /usr/include/stb/stb_image.h \
    /usr/include/jpeglib.h /usr/include/png.h; do
  [ -e "$tool" ] || { echo "pelvox_bench: $tool is missing (run scripts/install-deps)" >&2; exit 2; }
done
"$python" -c 'import cv2, numpy, PIL' 2>/dev/null ||
  { echo "pelvox_bench: $python lacks cv2, numpy or PIL (run scripts/install-deps)" >&2; exit 2; }

peers="$root/bench/pelvox_peers.py"
mkdir -p "$work/pictures"
work="$(cd "$work" && pwd)"
log() { echo "pelvox_bench: $*" >&2; }

# Decoding alone: stb_image (the general decoder the runtime falls back to) and the reference
# libraries libjpeg-turbo and libpng (the floor of any job that decodes the whole picture),
# compiled against the system's headers.
compile() {  # name, libraries...
  local out="$work/$1" src="$root/bench/$1.c"
  shift
  if [ ! -x "$out" ] || [ "$src" -nt "$out" ]; then
    log "compiling $out"
    "$cc" -O3 -DNDEBUG -Wall -Wextra -o "$out.tmp" "$src" "$@" -lm
    mv "$out.tmp" "$out"
  fi
}
compile stb_decode_floor
compile lib_decode_floor -ljpeg -lpng
stb="$work/stb_decode_floor"
floor="$work/lib_decode_floor"

# Pictures: made once per size (JPEG and PNG of the same pixels), kept in the work folder.
# The name carries the generator's version: bump it when make_picture changes.
scene=photo-v1
for pic in $pictures; do
  case "$pic" in
    [0-9]*x[0-9]*.jpg|[0-9]*x[0-9]*.png) ;;
    *) echo "pelvox_bench: picture $pic is not WxH.jpg or WxH.png" >&2; exit 2 ;;
  esac
  size="${pic%.*}"
  base="$work/pictures/$scene-$size"
  if [ ! -s "$base.jpg" ] || [ ! -s "$base.png" ]; then
    log "making $base.jpg and .png"
    "$python" "$peers" picture "${size%x*}" "${size#*x}" "$base.tmp.jpg" "$base.tmp.png"
    mv "$base.tmp.jpg" "$base.jpg"
    mv "$base.tmp.png" "$base.png"
  fi
done

run="$(mktemp -d "$work/run.XXXXXX")"
trap 'rm -rf "$run"' EXIT
cd "$run"
cp "$root/examples/palette700.png" palette700.png
pal="$run/palette700.png"
rows="$run/rows.tsv"
: >"$rows"
started="$(date -u '+%Y-%m-%d %H:%M UTC')"
load_start="$(cut -d' ' -f1-3 /proc/loadavg)"
# The peers named "bilinear" must sample as pelvox does; stop if they no longer do.
sampling="$("$python" "$peers" sampling "$convert" "$run")" ||
  { echo "pelvox_bench: a bilinear peer no longer samples as pelvox: $sampling" >&2; exit 1; }

q() { printf '%q' "$1"; }  # one word for hyperfine -N and for eval

# Commands of one picture: name, command line (hyperfine -N words), note.
names=() cmds=() notes=()
add() { names+=("$1"); cmds+=("$2"); notes+=("$3"); }

for pic in $pictures; do
  size="${pic%.*}"
  format="${pic##*.}"
  w="${size%x*}"
  h="${size#*x}"
  file="$work/pictures/$scene-$size.$format"
  if [ "$w" -ge "$h" ]; then tw=80; th=$(( (h * 160 + w) / (2 * w) )); else th=80; tw=$(( (w * 160 + h) / (2 * h) )); fi
  kb=$(( $(stat -c %s "$file") / 1024 ))
  if [ "$kb" -ge 10240 ]; then bytes="$(( kb / 1024 )) MB"; else bytes="$kb KB"; fi
  if [ "$format" = jpg ]; then kind=JPEG; else kind=PNG; fi
  mp=$(( w * h / 1000000 ))
  if [ "$mp" -ge 1 ]; then label="$w x $h $kind (${mp} MP, $bytes)"; else label="$w x $h $kind ($bytes)"; fi
  f="$(q "$file")"
  tail="-crop 80x50+0+0 +repage +dither -remap $(q "$pal")"
  names=() cmds=() notes=()
  add "pelvox" "$(q "$pelvox") $f" "whole job: also the 1000-cell character search, semi.png and atb.mzf"
  add "ImageMagick, bilinear" \
      "$convert $f -interpolate bilinear -interpolative-resize 80x80 $tail out-im-bilinear.png" \
      "-interpolate bilinear -interpolative-resize: 4 taps per pixel, as pelvox"
  add "ImageMagick, Triangle" \
      "$convert $f -filter Triangle -resize 80x80 $tail out-im-triangle.png" \
      "-filter Triangle -resize: bilinear widened to the reduction (averages every pixel)"
  add "OpenCV (Python)" "$python $(q "$peers") cv2 $f $(q "$pal") out-cv2.png" \
      "imread, cv2.resize INTER_LINEAR, numpy nearest colour; includes interpreter and import"
  add "Pillow (Python)" "$python $(q "$peers") pil $f $(q "$pal") out-pil.png" \
      "full decode, resize BILINEAR (widened to the reduction), quantize to the palette"
  if [ "$format" = jpg ]; then
    add "ImageMagick, jpeg:size" \
        "$convert -define jpeg:size=${tw}x${th} $f -interpolate bilinear -interpolative-resize 80x80 $tail out-im-jpegsize.png" \
        "reduced-scale decode (other pixels): the JPEG decoded at 1/2..1/8 scale first"
    add "Pillow, draft" "$python $(q "$peers") pil-draft $f $(q "$pal") out-pil-draft.png" \
        "reduced-scale decode (other pixels): draft mode, then as Pillow"
  fi
  add "stb decode alone" "$(q "$stb") $f" "read + stb_image to RGBA: the general decoder, which pelvox's own JPEG and PNG decoders replace; no other work"
  if [ "$format" = jpg ]; then lib=libjpeg-turbo; else lib=libpng; fi
  add "$lib decode alone" "$(q "$floor") $f" "floor: read + $lib to RGBA, ordinary pages, no other work"
  add "$lib decode alone, huge pages" "$(q "$floor") --huge $f" "floor: the same, the RGBA buffer advised to huge pages as pelvox advises its picture blocks"

  log "== $label"
  ok_idx=()
  for i in "${!names[@]}"; do
    rss="$run/rss-$pic-$i"
    err="$run/err-$pic-$i"
    : >"$rss"
    failed=""
    for ((k = 0; k < mem_runs; k++)); do
      if ! eval "$gnutime -f %M -a -o $(q "$rss") -- ${cmds[$i]}" >/dev/null 2>"$err"; then
        failed="failed: $(grep -v 'Command exited' "$err" | tail -n 1 | tr '\t|' '  ')"
        break
      fi
    done
    if [ -z "$failed" ] && [[ "${names[$i]}" != *"decode alone"* ]]; then
      produced=semi.png
      case "${cmds[$i]}" in *" out-"*.png) produced="${cmds[$i]##* }" ;; esac
      if ! check="$("$python" "$peers" check "$pal" "$produced" 2>&1)"; then
        failed="failed: output check: $(echo "$check" | tail -n 1 | tr '\t|' '  ')"
      fi
      rm -f "$produced"
    fi
    if [ -n "$failed" ]; then
      log "${names[$i]}: $failed"
      printf 'row\t%s\t%s\t-\t-\t%s\n' "$label" "${names[$i]}" "$failed" >>"$rows"
    else
      ok_idx+=("$i")
    fi
  done
  # Rounds of one run of every command, so that a change of the machine's load during the
  # measurement falls on pelvox and its peers alike (the memory runs above were the warm-up).
  # Each round starts one command further on, so no command always runs first or always
  # right after the same peer; the results are read back by name.
  jsons=""
  count=${#ok_idx[@]}
  if [ "$count" -gt 0 ]; then
    for ((k = 1; k <= runs; k++)); do
      log "round $k of $runs"
      hf_args=()
      for ((j = 0; j < count; j++)); do
        i="${ok_idx[$(( (j + k - 1) % count ))]}"
        hf_args+=(-n "${names[$i]}" "${cmds[$i]}")
      done
      json="$run/times-$pic-$k.json"
      "$hyperfine" -N --style none -r 1 --export-json "$json" "${hf_args[@]}" >&2
      jsons="$jsons${jsons:+,}$json"
    done
  fi
  for i in "${ok_idx[@]}"; do
    printf 'row\t%s\t%s\t%s#%s\t%s\t%s\n' "$label" "${names[$i]}" "$jsons" "${names[$i]}" \
      "$run/rss-$pic-$i" "${notes[$i]}" >>"$rows"
  done
  stages="$run/stages-$pic"
  if "$python" "$peers" cv2-inprocess "$file" "$pal" out-cv2-inprocess.png "$runs" >"$stages" 2>"$run/err-inproc"; then
    printf 'inproc\t%s\t%s\t%s\t-\t%s\n' "$label" "OpenCV, in one process" "$stages" \
      "the OpenCV job timed inside Python, no start-up" >>"$rows"
  else
    printf 'row\t%s\t%s\t-\t-\tfailed: %s\n' "$label" "OpenCV, in one process" "$(tail -n 1 "$run/err-inproc")" >>"$rows"
  fi
done

load_end="$(cut -d' ' -f1-3 /proc/loadavg)"
{
  printf 'meta\tdate\t%s to %s\n' "$started" "$(date -u '+%H:%M UTC')"
  printf 'meta\tcpu\t%s\n' "$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//')"
  printf 'meta\tcores\t%s\n' "$(nproc)"
  printf 'meta\tmemory\t%s GB\n' "$(awk '/MemTotal/ { printf "%.0f", $2 / 1048576 }' /proc/meminfo)"
  printf 'meta\tload\t%s at the start, %s at the end\n' "$load_start" "$load_end"
  printf 'meta\tpelvox\t%s (%s)\n' "$pelvox" "$(date -u -r "$pelvox" '+built %Y-%m-%d %H:%M UTC')"
  printf 'meta\tsampling\t%s\n' "$sampling"
  printf 'meta\truns\t%s\n' "$runs"
  printf 'meta\tmem_runs\t%s\n' "$mem_runs"
  printf 'meta\tversions\t%s; %s; hyperfine %s; stb_image from libstb-dev %s; libjpeg-turbo %s; libpng %s; transparent huge pages: %s\n' \
    "$("$convert" -version | head -n 1 | sed 's/^Version: //; s/ https.*//')" \
    "$("$python" -c 'import sys, cv2, numpy, PIL; print(f"Python {sys.version.split()[0]}, OpenCV {cv2.__version__}, NumPy {numpy.__version__}, Pillow {PIL.__version__}")')" \
    "$("$hyperfine" --version | cut -d' ' -f2)" \
    "$(dpkg-query -W -f='${Version}' libstb-dev 2>/dev/null || echo '?')" \
    "$(dpkg-query -W -f='${Version}' libjpeg62-turbo-dev 2>/dev/null || echo '?')" \
    "$(dpkg-query -W -f='${Version}' libpng-dev 2>/dev/null || echo '?')" \
    "$(cat /sys/kernel/mm/transparent_hugepage/enabled 2>/dev/null || echo '?')"
} >>"$rows"

section="$run/section.md"
"$python" "$peers" table "$rows" >"$section"
if [ -n "$out" ]; then cp "$section" "$out"; else cat "$section"; fi
if [ "$readme" -eq 1 ]; then
  "$python" "$peers" readme "$root/bench/README.md" "$section"
  log "bench/README.md updated"
fi
