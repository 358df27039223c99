#!/bin/sh
# The cost per file of a duplicate removal on a loopback sshfs mount:
# PAIRS pairs of copies (64 KiB each) in A and B of a folder served by an
# sshd of its own on 127.0.0.1, mounted with sshfs and scanned there; the
# copies in B are removed permanently. Needs root, sshd and sshfs.
#
#   bench/sshfs_removal.sh build/bin/twinsweep-dup-bench [PAIRS]
set -eu
bench=$(realpath "$1")
pairs=${2:-300}
work=$(mktemp -d)
trap 'umount -l "$work/R/view" 2>/dev/null || true; [ -f "$work/pid" ] && kill "$(cat "$work/pid")" 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/S/A" "$work/S/B" "$work/R/view" /run/sshd
i=0
while [ "$i" -lt "$pairs" ]; do
    head -c 65536 /dev/urandom > "$work/S/A/f$i.bin"
    cp -p "$work/S/A/f$i.bin" "$work/S/B/f$i.bin"
    i=$((i + 1))
done
ssh-keygen -q -t ed25519 -N "" -f "$work/host"
ssh-keygen -q -t ed25519 -N "" -f "$work/user"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
/usr/sbin/sshd -f /dev/null -h "$work/host" -p "$port" -o ListenAddress=127.0.0.1 \
    -o AuthorizedKeysFile="$work/user.pub" -o StrictModes=no -o UsePAM=no -o PidFile="$work/pid" \
    -o PermitRootLogin=prohibit-password -o "Subsystem sftp internal-sftp"
sleep 1
sshfs "root@127.0.0.1:$work/S" "$work/R/view" -p "$port" \
    -o "IdentityFile=$work/user,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,BatchMode=yes,LogLevel=ERROR"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench" "$work/R" --remove-below "$work/R/view/B/" --output /dev/null
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
