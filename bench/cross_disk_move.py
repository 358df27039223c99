#!/usr/bin/env python3
"""A duplicate removal into a folder on another disk, many small files.

PAIRS pairs of copies (100 to 4,000 bytes each, A/ kept, B/ chosen) in a
work folder on the machine's own disk; the destination is a folder on an
ext4 disk of its own (a loop image), so every file is copied there, put on
disk, and only then removed from its place. Each bench given is run in
turn, the order turning every round, the tree made whole and the
destination emptied before each run; each line gives the load average
before and after. Root only (the loop mount).

    bench/cross_disk_move.py --bench before/twinsweep-dup-bench \\
        --bench build/bin/twinsweep-dup-bench [--pairs 5000] [--rounds 3]
"""
import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile


def load():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def make_tree(tree, pairs, seed):
    rng = random.Random(seed)
    for side in ("A", "B"):
        os.makedirs(os.path.join(tree, side), exist_ok=True)
    for i in range(pairs):
        data = b"pair %d\n" % i + rng.randbytes(rng.randint(100, 4000))
        for side in ("A", "B"):
            with open(os.path.join(tree, side, "f%d.dat" % i), "wb") as f:
                f.write(data)


def make_whole(tree, dest, pairs):
    """The chosen copies back at their places, the destination empty."""
    for name in os.listdir(dest):
        path = os.path.join(dest, name)
        if os.path.isdir(path) and not os.path.islink(path):
            shutil.rmtree(path)
        else:
            os.unlink(path)
    for i in range(pairs):
        chosen = os.path.join(tree, "B", "f%d.dat" % i)
        if not os.path.exists(chosen):
            shutil.copyfile(os.path.join(tree, "A", "f%d.dat" % i), chosen)
    os.sync()


def run(bench, tree, dest, data_home):
    before = load()
    out = subprocess.run(
        [bench, tree, "--remove-below", os.path.join(tree, "B") + "/", "--move-to", dest,
         "--output", "/dev/null", "--data-home", data_home],
        stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, check=True).stderr
    after = load()
    values = dict(re.findall(r"^(\w+): ([\d.]+)$", out, re.M))
    return before, after, int(values["removed"]), float(values["remove_seconds"])


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bench", action="append", required=True, help="a twinsweep-dup-bench (give several)")
    parser.add_argument("--pairs", type=int, default=5000)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seed", type=int, default=71)
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("root only: the destination is a loop disk")
    benches = [os.path.realpath(b) for b in args.bench]

    work = tempfile.mkdtemp(prefix="twinsweep-move-")
    disk = os.path.join(work, "D")
    os.makedirs(disk)
    image = os.path.join(work, "dest.img")
    megabytes = args.pairs * 8 // 1024 + 64
    try:
        with open(image, "wb") as f:
            f.truncate(megabytes << 20)
        subprocess.run(["mkfs.ext4", "-q", "-F", image], check=True)
        subprocess.run(["mount", "-t", "ext4", "-o", "loop", image, disk], check=True)
        dest = os.path.join(disk, "dest")
        os.makedirs(dest)
        tree = os.path.join(work, "tree")
        make_tree(tree, args.pairs, args.seed)
        print("%d pairs, %d chosen files of 100-4,000 bytes moved into an ext4 loop disk" % (args.pairs, args.pairs))
        for round_ in range(args.rounds):
            order = benches if round_ % 2 == 0 else list(reversed(benches))
            for bench in order:
                make_whole(tree, dest, args.pairs)
                data_home = tempfile.mkdtemp(prefix="data-", dir=work)
                before, after, removed, seconds = run(bench, tree, dest, data_home)
                print("round %d  %-50s  load %s -> %s  moved %d in %.1f s  %.0f files/s  %.2f ms a file"
                      % (round_ + 1, bench, before, after, removed, seconds, removed / seconds,
                         seconds * 1000 / max(removed, 1)), flush=True)
    finally:
        subprocess.run(["umount", disk], check=False)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
