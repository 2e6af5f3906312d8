#!/usr/bin/env python3
"""Makes a seeded set of pictures for the similar-image benchmarks.

Usage: make-pictures.py DIR [--bases N] [--unrelated M] [--seed S]

Each base (1 to 6 megapixels: colour fields, shapes and noise, JPEG or PNG) gets four variants:
resized to 50 %, saved at JPEG quality 60, cropped by 3 % and scaled back, and brightened by 3 %.
Unrelated pictures come from the same generator. DIR/pairs.tsv lists the known pairs as
base<TAB>variant<TAB>kind, and DIR/unrelated.txt the unrelated pictures. A set is made again only
when its parameters change.
"""
import argparse
import os
import random
import shutil

from PIL import Image, ImageDraw, ImageEnhance

SIZES = [(1200, 900), (1600, 1200), (2048, 1536), (2400, 1600), (3000, 2000), (2828, 2121)]


def make_base(rng):
    width, height = rng.choice(SIZES)
    if rng.random() < 0.5:
        width, height = height, width
    fields = Image.frombytes("RGB", (4, 4), rng.randbytes(48)).resize((width, height), Image.BICUBIC)
    draw = ImageDraw.Draw(fields)
    for _ in range(rng.randint(6, 18)):
        x0, y0 = rng.randrange(width), rng.randrange(height)
        x1 = min(width, x0 + rng.randint(width // 20, width // 2))
        y1 = min(height, y0 + rng.randint(height // 20, height // 2))
        colour = tuple(rng.randrange(256) for _ in range(3))
        (draw.ellipse if rng.random() < 0.5 else draw.rectangle)([x0, y0, x1, y1], fill=colour)
    noise = Image.frombytes("L", (256, 256), rng.randbytes(65536)).resize((width, height), Image.NEAREST)
    return Image.blend(fields, Image.merge("RGB", (noise, noise, noise)), 0.08)


def save(image, path):
    if path.endswith(".png"):
        image.save(path, compress_level=1)
    else:
        image.save(path, quality=92)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--bases", type=int, default=250)
    parser.add_argument("--unrelated", type=int, default=750)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    marker = os.path.join(args.dir, ".parameters")
    wanted = f"{args.bases} {args.unrelated} {args.seed}\n"
    if os.path.exists(marker) and open(marker).read() == wanted:
        return
    shutil.rmtree(args.dir, ignore_errors=True)
    os.makedirs(args.dir)
    rng = random.Random(args.seed)
    pairs = []
    for b in range(args.bases):
        extension = ".png" if rng.random() < 0.2 else ".jpg"
        base = make_base(rng)
        base_path = os.path.join(args.dir, f"base{b:04d}{extension}")
        save(base, base_path)
        width, height = base.size
        half = base.resize((width // 2, height // 2), Image.LANCZOS)
        variants = {"resized": (half, extension)}
        variants["quality"] = (base, ".jpg")
        dx, dy = width * 3 // 100, height * 3 // 100
        variants["cropped"] = (base.crop((dx, dy, width - dx, height - dy)).resize((width, height), Image.LANCZOS), extension)
        variants["brighter"] = (ImageEnhance.Brightness(base).enhance(1.03), extension)
        for kind, (image, ext) in variants.items():
            path = os.path.join(args.dir, f"base{b:04d}-{kind}{ext}")
            if kind == "quality":
                image.save(path, quality=60)
            else:
                save(image, path)
            pairs.append((base_path, path, kind))
    unrelated = []
    for u in range(args.unrelated):
        extension = ".png" if rng.random() < 0.2 else ".jpg"
        path = os.path.join(args.dir, f"other{u:04d}{extension}")
        save(make_base(rng), path)
        unrelated.append(path)
    with open(os.path.join(args.dir, "pairs.tsv"), "w") as out:
        for base, variant, kind in pairs:
            out.write(f"{base}\t{variant}\t{kind}\n")
    with open(os.path.join(args.dir, "unrelated.txt"), "w") as out:
        out.write("".join(p + "\n" for p in unrelated))
    with open(marker, "w") as out:
        out.write(wanted)


if __name__ == "__main__":
    main()
