#!/usr/bin/env bash
# Proves the README's commands on a new machine: makes a minimal Debian 12
# (debootstrap --variant=minbase), puts a clone of this repository's HEAD in
# it and runs CI's command (or the one given) there as root, in a chroot with
# /proc, /sys and /dev mounted. Run as root; needs debootstrap and network
# access to Debian's mirror.
#
#   bash scripts/fresh-debian.sh [DIR] [-- COMMAND...]   (default DIR /var/tmp/gauges-fresh-debian,
#                                                          COMMAND bash .ci/run)
#
# DIR is made afresh each time. The output of the command goes to standard
# output and to DIR.log; the exit status is the command's.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=/var/tmp/gauges-fresh-debian
if [[ $# -gt 0 && $1 != -- ]]; then
  dir=$1
  shift
fi
[[ ${1:-} == -- ]] && shift
command=("$@")
((${#command[@]})) || command=(bash .ci/run)
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}

if [[ $(id -u) != 0 ]]; then
  echo "fresh-debian: run as root (debootstrap and chroot)" >&2
  exit 2
fi
command -v debootstrap >/dev/null || {
  apt-get update
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap
}

mounted=()
cleanup() {
  local m
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    m=${mounted[i]}
    umount -l "$m" 2>/dev/null || true
  done
}
trap cleanup EXIT

if [[ -e $dir ]]; then
  for m in proc sys dev/pts dev; do umount -l "$dir/$m" 2>/dev/null || true; done
  rm -rf --one-file-system "$dir"
fi
echo "== debootstrap --variant=minbase bookworm $dir"
debootstrap --variant=minbase bookworm "$dir" "$mirror" >"$dir.debootstrap.log" 2>&1 || {
  tail -20 "$dir.debootstrap.log" >&2
  exit 2
}
cp /etc/resolv.conf "$dir/etc/resolv.conf"
# A machine that reaches the npm registry through a proxy of its own trusts
# that proxy's certificate through NODE_EXTRA_CA_CERTS; the new machine
# stands behind the same proxy, so it gets the same file.
extra_env=()
if [[ -n ${NODE_EXTRA_CA_CERTS:-} && -f $NODE_EXTRA_CA_CERTS ]]; then
  mkdir -p "$dir/etc/ssl/certs"
  cp "$NODE_EXTRA_CA_CERTS" "$dir/etc/ssl/certs/machine-ca-certificates.crt"
  extra_env+=(NODE_EXTRA_CA_CERTS=/etc/ssl/certs/machine-ca-certificates.crt)
fi

echo "== the clone of $(git rev-parse --short HEAD) in $dir/root/gauges"
git clone -q "$PWD" "$dir/root/gauges"

for m in proc sys dev dev/pts; do
  mount --bind "/$m" "$dir/$m"
  mounted+=("$dir/$m")
done

echo "== ${command[*]} in the chroot (output also in $dir.log)"
set +e
chroot "$dir" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  TERM=dumb "${extra_env[@]}" bash -c 'cd /root/gauges && "$@"' bash "${command[@]}" 2>&1 | tee "$dir.log"
status=${PIPESTATUS[0]}
set -e
echo "== fresh-debian: ${command[*]} ended with status $status"
exit "$status"
