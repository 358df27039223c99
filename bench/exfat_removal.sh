#!/bin/sh
# The cost per file of a duplicate removal on an exFAT stick, where each
# chosen copy and its kept copy are read again before the chosen one goes:
# PAIRS pairs of copies (64 KiB each) in A and B of an exFAT image on a
# loop device, mounted with exfat-fuse (a fuseblk mount, as a stick is
# here) and scanned there; the copies in B are removed permanently. With
# COPIES above 2, B holds COPIES-1 copies of each file of A, all removed:
# the kept copy in A is then read again for each of them. Run it with two
# builds to set them side by side. Needs root, exfatprogs and exfat-fuse.
#
#   bench/exfat_removal.sh build/bin/twinsweep-dup-bench [PAIRS] [COPIES]
set -eu
bench=$(realpath "$1")
pairs=${2:-300}
copies=${3:-2}
work=$(mktemp -d)
trap 'umount "$work/R" 2>/dev/null || umount -l "$work/R" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/R"
# Room for the pairs, their clusters and the file system's own.
megabytes=$((pairs * copies * 68 / 1024 + 16))
truncate -s "${megabytes}M" "$work/stick.img"
mkfs.exfat "$work/stick.img" > /dev/null
mount -t exfat-fuse -o loop "$work/stick.img" "$work/R"
mkdir -p "$work/R/A" "$work/R/B"
i=0
while [ "$i" -lt "$pairs" ]; do
    head -c 65536 /dev/urandom > "$work/R/A/f$i.bin"
    cp -p "$work/R/A/f$i.bin" "$work/R/B/f$i.bin"
    c=3
    while [ "$c" -le "$copies" ]; do
        cp -p "$work/R/A/f$i.bin" "$work/R/B/f$i-$c.bin"
        c=$((c + 1))
    done
    i=$((i + 1))
done
sync
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench" "$work/R" --remove-below "$work/R/B/" --output /dev/null
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
