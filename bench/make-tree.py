#!/usr/bin/env python3
"""Makes the benchmark trees: FOLDERS leaf folders of FILES files each, file sizes cycling below
MAX_SIZE bytes, leaf folder d placed under one folder per level, level i holding d % LEVEL_i.
The first level is named "top", the ones below it "mid". A marker <dir>.complete beside the tree
records the parameters, so a tree is made once and made again only when they change.

Usage: make-tree.py DIR --folders N --files N --max-size N --levels M [M ...]
"""
import argparse
import os
import shutil


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--folders", type=int, required=True)
    parser.add_argument("--files", type=int, required=True)
    parser.add_argument("--max-size", type=int, required=True)
    parser.add_argument("--levels", type=int, nargs="+", required=True)
    args = parser.parse_args()

    marker = args.dir.rstrip("/") + ".complete"
    recipe = "folders %d files %d max-size %d levels %s\n" % (
        args.folders, args.files, args.max_size, " ".join(map(str, args.levels)))
    if os.path.isfile(marker) and open(marker).read() == recipe:
        return
    shutil.rmtree(args.dir, ignore_errors=True)
    if os.path.exists(marker):
        os.remove(marker)

    def width(count):
        return len(str(max(count - 1, 1)))

    levels = [("top" if i == 0 else "mid", m, width(m)) for i, m in enumerate(args.levels)]
    leaf_width, file_width = width(args.folders), width(args.files)
    for d in range(args.folders):
        parts = ["%s%0*d" % (name, w, d % m) for name, m, w in levels]
        folder = os.path.join(args.dir, *parts, "folder%0*d" % (leaf_width, d))
        os.makedirs(folder, exist_ok=True)
        for f in range(args.files):
            with open(os.path.join(folder, "file%0*d.dat" % (file_width, f)), "wb") as out:
                out.write(b"x" * ((d * args.files + f) % args.max_size))
    with open(marker, "w") as out:
        out.write(recipe)


if __name__ == "__main__":
    main()
