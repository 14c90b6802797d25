#!/usr/bin/python3
"""Helpers of bench/pelvox_bench.sh, run with /usr/bin/python3.

  picture W H JPG PNG            writes a reproducible photograph-like picture (JPEG q90, PNG)
  cv2 IN PAL OUT                 pelvox's image job with OpenCV: imread, INTER_LINEAR resize
                                 (long side 80), crop 80 x 50, nearest palette colour, PNG
  cv2-inprocess IN PAL OUT RUNS  the same, timed stage by stage inside this one process
  pil IN PAL OUT                 the same job with Pillow: full decode, BILINEAR resize
  pil-draft IN PAL OUT           Pillow with draft mode (reduced-scale JPEG decode)
  sampling CONVERT DIR           the bilinear peers sample as pelvox does (within one level)
  check PAL OUT...               every OUT is an 80 x 50 PNG of palette colours only
  table CONFIG                   the markdown figures from the collected measurements
  readme README SECTION          puts SECTION between README's pelvox_bench marks

Each job mode imports only what its peer needs, so a whole-process time holds that
library's start-up and nothing else.
"""
import sys

LONG_SIDE = 80
CROP_W, CROP_H = 80, 50


def target_size(w, h):
    """Long side 80, the other side rounded half up, as pelvox's resize does."""
    if w >= h:
        return LONG_SIDE, max(1, int(h * LONG_SIDE / w + 0.5))
    return max(1, int(w * LONG_SIDE / h + 0.5)), LONG_SIDE


# ---------------------------------------------------------------------------- pictures

def make_picture(w, h, jpg, png):
    """A scene of soft gradients, textured regions, blurred objects with edges and sensor
    grain. Feature sizes scale with the picture, so every size shows the same kind of scene;
    the seed is fixed, so the same size gives the same pixels on every run (with the same
    NumPy, OpenCV and Pillow). pelvox_bench.sh keeps them as photo-vN-WxH: raise N there
    when this changes."""
    import numpy as np
    import cv2
    from PIL import Image

    rng = np.random.default_rng(1400 + w)
    img = np.empty((h, w, 3), np.float32)
    # Sky-to-ground gradient.
    ys = np.linspace(0.0, 1.0, h, dtype=np.float32)[:, None]
    for c, (top, bottom) in enumerate(((0.85, 0.25), (0.75, 0.35), (0.55, 0.15))):
        img[:, :, c] = top + (bottom - top) * ys
    # Objects with edges, slightly out of focus.
    layer = np.zeros((h, w, 3), np.float32)
    mask = np.zeros((h, w), np.float32)
    for _ in range(25):
        cx, cy = int(rng.integers(0, w)), int(rng.integers(0, h))
        ax, ay = int(w * rng.uniform(0.01, 0.12)), int(w * rng.uniform(0.01, 0.12))
        colour = tuple(float(v) for v in rng.uniform(0.0, 1.0, 3))
        angle = float(rng.uniform(0, 180))
        cv2.ellipse(layer, (cx, cy), (ax, ay), angle, 0, 360, colour, -1)
        cv2.ellipse(mask, (cx, cy), (ax, ay), angle, 0, 360, 0.85, -1)
    sigma = max(0.8, w / 2000.0)
    layer = cv2.GaussianBlur(layer, (0, 0), sigma)
    mask = cv2.GaussianBlur(mask, (0, 0), sigma)[:, :, None]
    img *= 1.0 - mask
    img += layer * mask
    del layer, mask
    # Multi-octave value noise: a shared luminance part and a weaker per-channel part.
    amp = 0.22
    cells = 3
    while w // cells >= 4:
        gw, gh = cells + 1, max(2, int(cells * h / w) + 1)
        lum = cv2.resize(rng.random((gh, gw), dtype=np.float32) - 0.5, (w, h),
                         interpolation=cv2.INTER_CUBIC)
        chroma = cv2.resize(rng.random((gh, gw, 3), dtype=np.float32) - 0.5, (w, h),
                            interpolation=cv2.INTER_CUBIC)
        img += amp * lum[:, :, None]
        img += (0.4 * amp) * chroma
        del lum, chroma
        amp *= 0.7
        cells *= 2
    # Sensor grain.
    for c in range(3):
        img[:, :, c] += 0.03 * rng.standard_normal((h, w), dtype=np.float32)
    np.clip(img, 0.0, 1.0, out=img)
    img *= 255.0
    img += 0.5
    pixels = Image.fromarray(img.astype(np.uint8), "RGB")
    del img
    pixels.save(jpg, quality=90)
    pixels.save(png, compress_level=6)


# ---------------------------------------------------------------------------- OpenCV

def palette_rgb_cv2(pal_path):
    import cv2
    import numpy as np
    pal = cv2.imread(pal_path, cv2.IMREAD_COLOR)
    if pal is None:
        sys.exit(f"cannot read {pal_path}")
    colours = pal.reshape(-1, 3)
    _, first = np.unique(colours, axis=0, return_index=True)
    return colours[np.sort(first)].astype(np.int32)  # BGR, in the palette's order


def map_to_palette(pixels, palette):
    """Nearest palette entry by squared RGB distance, ties to the lowest index."""
    import numpy as np
    d = ((pixels[:, :, None, :].astype(np.int32) - palette[None, None, :, :]) ** 2).sum(axis=3)
    return palette[d.argmin(axis=2)].astype(np.uint8)


def job_cv2(src, pal_path, out):
    import cv2
    img = cv2.imread(src, cv2.IMREAD_COLOR)
    if img is None:
        sys.exit(f"cannot read {src}")
    h, w = img.shape[:2]
    small = cv2.resize(img, target_size(w, h), interpolation=cv2.INTER_LINEAR)
    mapped = map_to_palette(small[:CROP_H, :CROP_W], palette_rgb_cv2(pal_path))
    if not cv2.imwrite(out, mapped):
        sys.exit(f"cannot write {out}")


def job_cv2_inprocess(src, pal_path, out, runs):
    """Median of each stage over RUNS passes, after one warm-up pass, in milliseconds."""
    import time
    import statistics
    import cv2
    palette = palette_rgb_cv2(pal_path)
    stages = {"decode": [], "resize": [], "crop+map": [], "write": [], "total": []}
    for i in range(runs + 1):
        t0 = time.perf_counter()
        img = cv2.imread(src, cv2.IMREAD_COLOR)
        t1 = time.perf_counter()
        h, w = img.shape[:2]
        small = cv2.resize(img, target_size(w, h), interpolation=cv2.INTER_LINEAR)
        t2 = time.perf_counter()
        mapped = map_to_palette(small[:CROP_H, :CROP_W], palette)
        t3 = time.perf_counter()
        cv2.imwrite(out, mapped)
        t4 = time.perf_counter()
        del img
        if i == 0:
            continue
        for key, value in zip(stages, (t1 - t0, t2 - t1, t3 - t2, t4 - t3, t4 - t0)):
            value *= 1000.0
            stages[key].append(value)
    for key, values in stages.items():
        print(f"{key} {statistics.median(values):.3f} {min(values):.3f} {max(values):.3f}")


# ---------------------------------------------------------------------------- Pillow

def job_pil(src, pal_path, out, draft):
    from PIL import Image
    pal = Image.open(pal_path).convert("RGB")
    colours = list(dict.fromkeys(pal.getdata()))
    palette_image = Image.new("P", (1, 1))
    flat = [v for rgb in colours for v in rgb]
    palette_image.putpalette(flat + flat[:3] * (256 - len(colours)))
    img = Image.open(src)
    if draft:
        img.draft("RGB", target_size(*img.size))  # decoder picks a scale >= the target
    img = img.convert("RGB")
    small = img.resize(target_size(*img.size), Image.Resampling.BILINEAR)
    small = small.crop((0, 0, CROP_W, CROP_H))
    small.quantize(palette=palette_image, dither=Image.Dither.NONE).save(out)


# ---------------------------------------------------------------------------- checks

def check_outputs(paths, pal_path):
    from PIL import Image
    colours = set(Image.open(pal_path).convert("RGB").getdata())
    bad = 0
    for path in paths:
        try:
            img = Image.open(path)
            size = img.size
            extra = set(img.convert("RGB").getdata()) - colours
        except OSError as err:
            print(f"{path}: {err}")
            bad += 1
            continue
        if size != (CROP_W, CROP_H) or extra:
            print(f"{path}: {size[0]} x {size[1]}, {len(extra)} colours outside the palette")
            bad += 1
    sys.exit(1 if bad else 0)


# ---------------------------------------------------------------------------- sampling

def bilinear_reference(img, dw, dh):
    """pelvox's BILINEAR: four taps, source = (d + 0.5) * src / dst - 0.5, edges clamped."""
    import numpy as np

    def taps(src, dst):
        pos = (np.arange(dst) + 0.5) * src / dst - 0.5
        fl = np.floor(pos)
        return (np.clip(fl, 0, src - 1).astype(int), np.clip(fl + 1, 0, src - 1).astype(int),
                pos - fl)

    h, w = img.shape[:2]
    y0, y1, fy = taps(h, dh)
    x0, x1, fx = taps(w, dw)
    fx = fx[None, :, None]
    top = img[y0][:, x0] + (img[y0][:, x1] - img[y0][:, x0]) * fx
    bottom = img[y1][:, x0] + (img[y1][:, x1] - img[y1][:, x0]) * fx
    return top + (bottom - top) * fy[:, None, None]


def check_sampling(convert, workdir):
    """The peers said to sample as pelvox does stay within one level of its formula on a
    random picture at uneven ratios; prints the largest difference of each."""
    import os
    import subprocess
    import numpy as np
    import cv2
    rng = np.random.default_rng(14)
    src = rng.integers(0, 256, (60, 80, 3), dtype=np.uint8)
    path = os.path.join(workdir, "sampling-in.png")
    out = os.path.join(workdir, "sampling-out.png")
    cv2.imwrite(path, src)
    worst = {"ImageMagick -interpolative-resize": 0.0, "cv2.resize INTER_LINEAR": 0.0}
    for dw, dh in ((23, 17), (31, 11), (80, 37)):
        ref = bilinear_reference(src.astype(np.float64), dw, dh)
        subprocess.run([convert, path, "-interpolate", "bilinear", "-interpolative-resize",
                        f"{dw}x{dh}!", out], check=True)
        im = cv2.imread(out).astype(np.float64)
        cv = cv2.resize(src, (dw, dh), interpolation=cv2.INTER_LINEAR).astype(np.float64)
        worst["ImageMagick -interpolative-resize"] = max(
            worst["ImageMagick -interpolative-resize"], float(np.abs(im - ref).max()))
        worst["cv2.resize INTER_LINEAR"] = max(worst["cv2.resize INTER_LINEAR"],
                                               float(np.abs(cv - ref).max()))
    for path in (path, out):
        os.remove(path)
    print(", ".join(f"{k} {v:.2f}" for k, v in worst.items()))
    sys.exit(0 if max(worst.values()) <= 1.0 else 1)


# ---------------------------------------------------------------------------- table

def fmt_ms(v):
    if v is None:
        return "-"
    if v >= 100:
        return f"{v:.0f}"
    if v >= 10:
        return f"{v:.1f}"
    return f"{v:.2f}"


def fmt_ratio(a, b):
    if a is None or b is None or b <= 0:
        return "-"
    r = a / b
    return f"{r:.2f}" if r < 10 else f"{r:.1f}"


def load_hyperfine(source):
    """(times in ms, mean CPU ms) of the result named NAME over hyperfine JSON files given
    as FILE,FILE,...#NAME (one file per round; the order of the commands may differ from
    round to round)."""
    import json
    paths, _, name = source.rpartition("#")
    times, cpu = [], []
    for path in paths.split(","):
        with open(path, encoding="utf-8") as f:
            data = next(r for r in json.load(f)["results"] if r["command"] == name)
        times += [t * 1000.0 for t in data["times"]]
        cpu.append((data["user"] + data["system"]) * 1000.0 * len(data["times"]))
    return times, sum(cpu) / len(times)


def make_table(config_path):
    """CONFIG holds tab-separated lines:
         row <picture> <name> <hyperfine FILE#INDEX or -> <rss file or -> <note>
         inproc <picture> <name> <stage file> - <note>
         meta <key> <value>
       and the result is the markdown section on stdout."""
    import statistics
    meta = {}
    rows = []
    with open(config_path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if parts[0] == "meta":
                meta[parts[1]] = parts[2]
            elif parts[0] in ("row", "inproc"):
                rows.append(parts)
    results = []
    for parts in rows:
        kind, picture, name, source, rss_file, note = parts[:6]
        med = lo = hi = rss = cpu = None
        if kind == "row" and source != "-":
            times, cpu = load_hyperfine(source)
            med, lo, hi = statistics.median(times), min(times), max(times)
        elif kind == "inproc" and source != "-":
            with open(source, encoding="utf-8") as f:
                stages = {p[0]: [float(x) for x in p[1:]] for p in (l.split() for l in f) if p}
            med, lo, hi = stages["total"]
            note = note + ": " + ", ".join(
                f"{k} {fmt_ms(v[0])}" for k, v in stages.items() if k != "total") + " ms"
        if rss_file != "-":
            with open(rss_file, encoding="utf-8") as f:
                values = [int(l) for l in f if l.strip().isdigit()]
            rss = max(values) / 1024.0 if values else None
        results.append(dict(picture=picture, name=name, med=med, lo=lo, hi=hi, rss=rss,
                            cpu=cpu, note=note))
    pelvox = {r["picture"]: r for r in results if r["name"] == "pelvox"}
    out = []
    out.append("<!-- generated by bench/pelvox_bench.sh; rerun it with --readme to replace -->")
    out.append(f"Measured {meta.get('date', '?')} on {meta.get('cpu', '?')}, "
               f"{meta.get('cores', '?')} cores, {meta.get('memory', '?')}: a VM shared with "
               f"other builds (load average {meta.get('load', '?')}), so absolute times are "
               "inflated and move between runs; the ratios, taken within one run, are the "
               "figures to watch.")
    out.append("")
    out.append(f"pelvox: {meta.get('pelvox', '?')}. Peers: {meta.get('versions', '?')}.")
    out.append("")
    if "sampling" in meta:
        out.append("Largest difference from pelvox's bilinear formula on a random picture, in "
                   f"levels of 255: {meta['sampling']}.")
        out.append("")
    out.append(f"Time: median of {meta.get('runs', '?')} runs (`hyperfine -N`, the process "
               "from exec to exit), with the fastest and slowest run as the spread; the runs "
               "are interleaved (each round runs every command of the picture once, starting one "
               "command further on than the round before), so a change of load, and the "
               "place in the round, fall on pelvox and its peers alike. CPU: user + system, mean "
               "of the same runs (the peers may use several threads). Peak RSS: the largest "
               f"of {meta.get('mem_runs', '?')} runs under `/usr/bin/time -f %M`, which also "
               "serve as the warm-up. pelvox/this above 1 means pelvox takes more.")
    out.append("")
    out.append("| picture | job | median ms | spread ms | CPU ms | peak RSS MB "
               "| pelvox/this, time | pelvox/this, RSS | notes |")
    out.append("|---|---|---|---|---|---|---|---|---|")
    for r in results:
        p = pelvox.get(r["picture"])
        is_pelvox = r["name"] == "pelvox"
        spread = "-" if r["lo"] is None else f"{fmt_ms(r['lo'])}-{fmt_ms(r['hi'])}"
        rss = "-" if r["rss"] is None else f"{r['rss']:.0f}"
        rt = rr = "-"
        if p is not None and not is_pelvox:
            rt = fmt_ratio(p["med"], r["med"])
            rr = fmt_ratio(p["rss"], r["rss"])
        name = f"**{r['name']}**" if is_pelvox else r["name"]
        out.append(f"| {r['picture']} | {name} | {fmt_ms(r['med'])} | {spread} "
                   f"| {fmt_ms(r['cpu'])} | {rss} | {rt} | {rr} | {r['note']} |")
    print("\n".join(out))


BEGIN_MARK = "<!-- pelvox_bench begin -->"
END_MARK = "<!-- pelvox_bench end -->"


def replace_readme_section(readme, section_file):
    """Puts SECTION_FILE between the begin and end marks of README (written in place)."""
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    begin, end = text.find(BEGIN_MARK), text.find(END_MARK)
    if begin < 0 or end < begin:
        sys.exit(f"{readme}: no '{BEGIN_MARK}' ... '{END_MARK}' section")
    with open(section_file, encoding="utf-8") as f:
        section = f.read().strip("\n")
    text = text[:begin + len(BEGIN_MARK)] + "\n" + section + "\n" + text[end:]
    with open(readme + ".tmp", "w", encoding="utf-8") as f:
        f.write(text)
    import os
    os.replace(readme + ".tmp", readme)


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    mode, args = argv[1], argv[2:]
    if mode == "picture":
        make_picture(int(args[0]), int(args[1]), args[2], args[3])
    elif mode == "cv2":
        job_cv2(args[0], args[1], args[2])
    elif mode == "cv2-inprocess":
        job_cv2_inprocess(args[0], args[1], args[2], int(args[3]))
    elif mode == "pil":
        job_pil(args[0], args[1], args[2], draft=False)
    elif mode == "pil-draft":
        job_pil(args[0], args[1], args[2], draft=True)
    elif mode == "sampling":
        check_sampling(args[0], args[1])
    elif mode == "check":
        check_outputs(args[1:], args[0])
    elif mode == "table":
        make_table(args[0])
    elif mode == "readme":
        replace_readme_section(args[0], args[1])
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv)
