#!/usr/bin/env bash
# Sets up a fresh machine, builds and makes the sample environment. With a display it opens the
# link wizard on the sample (log on as operator 10, password "sample"); without one it exports
# the sample corporation's depreciation schedules and prints the path of the intermediate file.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh vestra-sample vestra-export vestra-link
. scripts/steps.sh

root="$PWD/build/sample-root"
step "Making the sample environment in $root"
rm -rf "$root"
quietly ./build/bin/vestra-sample --root "$root"

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  echo "Log on as operator 10 with the password \"sample\" (the sample's documented one)." >&2
  VESTRA_ROOT="$root" exec ./build/bin/vestra-link
fi

data="$root/var/lib/halvoret/tolvanezaimu/data/0001"
out="$root/home/Documents/減価償却明細_0001.xml"
mkdir -p "$(dirname "$out")"
step "Exporting the sample corporation (data set 0001) as operator 10"
# Operator 10 of the sample; its password is the sample's documented one (README).
VESTRA_ROOT="$root" VESTRA_PASSWORD=sample \
  ./build/bin/vestra-export --operator 10 --data "$data" --out "$out"
