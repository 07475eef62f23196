#!/usr/bin/env bash
# Makes the Debian package from the build in ./build and checks it: every program and its
# AppInfo.ini in the package, nothing else than the product's places, the run-time
# dependencies declared, and the packaged vestra-export answering --help. Prints the package path.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/steps.sh

step "Making the Debian package in build/package (log: $VESTRA_LOG)"
rm -rf build/package
quietly cpack --config build/CPackConfig.cmake -B build/package
debs=(build/package/vestra-link_*.deb)
deb=${debs[0]}

fail() {
    echo "package check failed: $*" >&2
    exit 1
}

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
expected=(./usr/lib/vestra-link/AppInfo.ini ./usr/share/doc/vestra-link/README.md)
for exe in build/bin/vestra-*; do
    name=$(basename "$exe")
    expected+=("./usr/lib/vestra-link/$name" "./usr/bin/$name")
done
for path in "${expected[@]}"; do
    grep -qxF "$path" <<<"$contents" || fail "$path is missing"
done
stray=$(grep -vE '^\./(usr/|usr/bin/.*|usr/lib/|usr/lib/vestra-link/.*|usr/share/.*)?$' <<<"$contents" || true)
[ -z "$stray" ] || fail "unexpected entries: $stray"
for link in $(grep '^\./usr/bin/.' <<<"$contents"); do
    target=$(dpkg-deb -c "$deb" | awk -v p="$link" '$6 == p {print $8}')
    [ "$target" = "../lib/vestra-link/${link##*/}" ] || fail "$link does not lead to the program"
done

depends=$(dpkg-deb -f "$deb" Depends)
for dep in libfbclient2 firebird3.0-server-core libxml2 libqt6widgets6 qt6-qpa-plugins \
           "fonts-ipafont-gothic | fonts-noto-cjk"; do
    grep -qF "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
"$unpacked/usr/bin/vestra-export" --help | grep -q '^usage: vestra-export' ||
    fail "the packaged vestra-export does not answer --help"

echo "$deb"
