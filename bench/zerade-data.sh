#!/usr/bin/env bash
# Shared by the Zerade scripts: makes a folder of mixed files (words, hex text, random bytes, long runs)
# of about $1 MB under $2, reproducibly.
set -euo pipefail
megabytes="$1"
dir="$2"
mkdir -p "$dir"
python3 - "$megabytes" "$dir" <<'PY'
import os, random, sys
total = int(sys.argv[1]) * 1024 * 1024
root = sys.argv[2]
rng = random.Random(25)
words = [("".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9)))) for _ in range(3000)]
corpus = " ".join(rng.choice(words) for _ in range(400_000)).encode()
hex_table = bytes.maketrans(bytes(range(256)), b"0123456789abcdef" * 16)
written = 0
n = 0
while written < total:
    kind = n % 4
    size = rng.choice([2_000, 40_000, 300_000, 1_500_000, 6_000_000])
    if kind == 0:
        start = rng.randrange(0, len(corpus) - 1)
        data = (corpus[start:] + corpus)[:size]
    elif kind == 1:
        data = rng.randbytes(size).translate(hex_table)
    elif kind == 2:
        data = rng.randbytes(size)
    else:
        data = bytes([rng.randrange(256)]) * (size // 2) + rng.randbytes(size // 2)
    sub = os.path.join(root, "d%02d" % (n % 17))
    os.makedirs(sub, exist_ok=True)
    with open(os.path.join(sub, "f%05d.%s" % (n, ["txt", "hex", "bin", "dat"][kind])), "wb") as f:
        f.write(data)
    written += size
    n += 1
PY
