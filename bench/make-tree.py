#!/usr/bin/env python3
"""Makes the benchmark trees: FOLDERS leaf folders of FILES files each, file sizes cycling below
MAX_SIZE bytes, leaf folder d placed under one folder per level, level i holding d % LEVEL_i.
The first level is named "top", the ones below it "mid". A marker <dir>.complete beside the tree
records the parameters, so a tree is made once and made again only when they change.

With --duplicates SEED it makes the duplicate benchmark's tree instead (see make_duplicate_tree).
With --large N it adds N sparse files above 50 MiB spread over the leaf folders (see add_large_files).

With --flat it writes FILES files directly into DIR instead.

Usage: make-tree.py DIR --folders N --files N --max-size N --levels M [M ...]
       make-tree.py DIR --flat --folders 1 --files N --max-size N
       make-tree.py DIR --duplicates SEED --folders N --files N --max-size N --big N --copied-folders N
"""
import argparse
import os
import random
import shutil
import time


def make_duplicate_tree(root, seed, files, folders, big, copied_folders, max_size):
    """A seeded tree for the duplicate benchmark: `files` files of 1 KiB to `max_size` bytes in `folders`
    folders (20 % of them copies in groups of 2 to 4, one copy in ten a hard link; 5 % sharing a size
    with another file but not its content, half of those differing only in the last byte), `big`
    files of 32 to 256 MiB under big/ (every second one duplicated) and `copied_folders` folders
    copied whole under copies/."""
    rng = random.Random(seed)
    tops = max(1, folders // 100)
    folder_paths = [os.path.join(root, "t%02d" % (d % tops), "f%04d" % d) for d in range(folders)]
    for path in folder_paths:
        os.makedirs(path, exist_ok=True)

    def content(size, key):
        return random.Random("%d-%s" % (seed, key)).randbytes(size)

    def place(index):
        return os.path.join(folder_paths[rng.randrange(folders)], "file%06d.dat" % index)

    def write(path, data):
        with open(path, "wb") as out:
            out.write(data)

    index = 0
    copies_left = files * 20 // 100
    while copies_left >= 2:
        members = min(rng.randint(2, 4), copies_left)
        size = rng.randint(1024, max_size)
        data = content(size, "group%d" % index)
        first = place(index)
        write(first, data)
        index += 1
        for _ in range(members - 1):
            path = place(index)
            if rng.random() < 0.1:
                os.link(first, path)
            else:
                write(path, data)
            index += 1
        copies_left -= members
    near = files * 5 // 100
    for pair in range(near // 2):
        size = rng.randint(1024, max_size)
        data = content(size, "near%d" % pair)
        write(place(index), data)
        index += 1
        if pair % 2 == 0:
            other = data[:-1] + bytes([(data[-1] + 1) % 256])
        else:
            other = content(size, "other%d" % pair)
        write(place(index), other)
        index += 1
    while index < files:
        size = rng.randint(1024, max_size)
        write(place(index), content(size, "unique%d" % index))
        index += 1

    os.makedirs(os.path.join(root, "big"), exist_ok=True)
    for b in range(big):
        size = rng.randint(32, 256) * 1024 * 1024
        path = os.path.join(root, "big", "big%02d.bin" % b)
        with open(path, "wb") as out:
            block_rng = random.Random("%d-big%d" % (seed, b))
            left = size
            while left > 0:
                chunk = min(left, 4 * 1024 * 1024)
                out.write(block_rng.randbytes(chunk))
                left -= chunk
        if b % 2 == 0:
            shutil.copyfile(path, os.path.join(root, "big", "big%02d-copy.bin" % b))

    os.makedirs(os.path.join(root, "copies"), exist_ok=True)
    for c, source in enumerate(rng.sample(folder_paths, min(copied_folders, folders))):
        shutil.copytree(source, os.path.join(root, "copies", "c%02d" % c), copy_function=shutil.copyfile)


def add_large_files(root, count, folders):
    """`count` sparse files of 50 MiB + 1 byte to 700 MiB, spread over the leaf folders below `root`,
    with extensions cycling over archive, picture, movie, music and other types and modification times
    spread over two years; every eleventh one sits in a hidden folder, which a scan skips."""
    leaves = sorted(dirpath for dirpath, dirnames, _ in os.walk(root) if not dirnames)[:max(folders, 1)]
    extensions = ["zip", "jpg", "mp4", "mp3", "bin"]
    day = 86400
    now = int(time.time())
    for i in range(count):
        folder = leaves[i % len(leaves)]
        if i % 11 == 10:
            folder = os.path.join(folder, ".hidden")
            os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "large%06d.%s" % (i, extensions[i % len(extensions)]))
        with open(path, "wb") as out:
            out.truncate(50 * 1024 * 1024 + 1 + (i * 7919 % 650) * 1024 * 1024)
        stamp = now - (i * 37 % 730) * day
        os.utime(path, (stamp, stamp))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("dir")
    parser.add_argument("--folders", type=int, required=True)
    parser.add_argument("--files", type=int, required=True)
    parser.add_argument("--max-size", type=int, required=True)
    parser.add_argument("--levels", type=int, nargs="+")
    parser.add_argument("--duplicates", type=int, metavar="SEED")
    parser.add_argument("--big", type=int, default=0)
    parser.add_argument("--copied-folders", type=int, default=0)
    parser.add_argument("--large", type=int, default=0)
    parser.add_argument("--flat", action="store_true", help="FILES files directly in DIR (one folder, no levels)")
    args = parser.parse_args()
    if args.flat:
        args.folders, args.levels = 1, []
    elif args.duplicates is None and not args.levels:
        parser.error("--levels is required without --duplicates or --flat")

    marker = args.dir.rstrip("/") + ".complete"
    if args.duplicates is None:
        recipe = "folders %d files %d max-size %d levels %s%s\n" % (
            args.folders, args.files, args.max_size, " ".join(map(str, args.levels)), " flat" if args.flat else "")
        if args.large:
            recipe = recipe.rstrip("\n") + " large %d\n" % args.large
    else:
        recipe = "duplicates %d folders %d files %d max-size %d big %d copied-folders %d\n" % (
            args.duplicates, args.folders, args.files, args.max_size, args.big, args.copied_folders)
    if os.path.isfile(marker) and open(marker).read() == recipe:
        return
    shutil.rmtree(args.dir, ignore_errors=True)
    if os.path.exists(marker):
        os.remove(marker)

    if args.duplicates is not None:
        make_duplicate_tree(args.dir, args.duplicates, args.files, args.folders, args.big, args.copied_folders,
                            args.max_size)
        with open(marker, "w") as out:
            out.write(recipe)
        return

    def width(count):
        return len(str(max(count - 1, 1)))

    levels = [("top" if i == 0 else "mid", m, width(m)) for i, m in enumerate(args.levels)]
    leaf_width, file_width = width(args.folders), width(args.files)
    for d in range(args.folders):
        parts = ["%s%0*d" % (name, w, d % m) for name, m, w in levels]
        folder = args.dir if args.flat else os.path.join(args.dir, *parts, "folder%0*d" % (leaf_width, d))
        os.makedirs(folder, exist_ok=True)
        for f in range(args.files):
            with open(os.path.join(folder, "file%0*d.dat" % (file_width, f)), "wb") as out:
                out.write(b"x" * ((d * args.files + f) % args.max_size))
    if args.large:
        add_large_files(args.dir, args.large, args.folders)
    with open(marker, "w") as out:
        out.write(recipe)


if __name__ == "__main__":
    main()
