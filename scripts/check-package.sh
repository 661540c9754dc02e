#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from an already built tree and checks what it holds.
#
#   check-package.sh [BUILD_DIR [SCRATCH_DIR]]
#
# BUILD_DIR defaults to the repository's build/, SCRATCH_DIR to BUILD_DIR/package-check (emptied
# first). The package is left in SCRATCH_DIR/out. Exits non-zero on the first failed check.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
scratch=${2:-$build/package-check}

fail() { echo "check-package: FAIL: $*" >&2; exit 1; }
step() { echo "check-package: $*"; }

rm -rf "$scratch"
mkdir -p "$scratch/out" "$scratch/root"

step "building the package"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log" >&2; fail "cpack failed"; }

version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
arch=$(dpkg --print-architecture)
deb="$scratch/out/velmora_${version}_${arch}.deb"
[ -f "$deb" ] || fail "expected $(basename "$deb"), found: $(cd "$scratch/out" && ls ./*.deb 2>/dev/null)"
step "built $(basename "$deb")"

dpkg-deb -x "$deb" "$scratch/root"
dpkg-deb -e "$deb" "$scratch/control"

step "checking the files"
expected=(
  usr/bin/velmora
  usr/lib/udev/rules.d/70-velmora.rules
  usr/share/applications/velmora.desktop
  usr/share/doc/velmora/README.md.gz
  usr/share/doc/velmora/changelog.gz
  usr/share/doc/velmora/copyright
  usr/share/icons/hicolor/16x16/apps/velmora.png
  usr/share/icons/hicolor/32x32/apps/velmora.png
  usr/share/icons/hicolor/48x48/apps/velmora.png
  usr/share/icons/hicolor/scalable/apps/velmora.svg
  usr/share/man/man1/velmora.1.gz
  usr/share/metainfo/org.velmora.velmora.metainfo.xml
)
actual=$(cd "$scratch/root" && find . -type f -printf '%P\n' | sort)
wanted=$(printf '%s\n' "${expected[@]}" | sort)
if [ "$actual" != "$wanted" ]; then
  diff <(echo "$wanted") <(echo "$actual") >&2 || true
  fail "the package's files differ from the list (< missing, > unexpected)"
fi
[ -x "$scratch/root/usr/bin/velmora" ] || fail "usr/bin/velmora is not executable"

for size in 16 32 48; do
  png="$scratch/root/usr/share/icons/hicolor/${size}x${size}/apps/velmora.png"
  file -b "$png" | grep -q "PNG image data, $size x $size," || fail "$png is not a ${size}x${size} PNG"
done

cmp -s "$scratch/root/usr/lib/udev/rules.d/70-velmora.rules" "$root/resources/linux/70-velmora.rules" ||
  fail "the packaged 70-velmora.rules differs from resources/linux/70-velmora.rules"
for rule in 'TAG+="uaccess"' 'MODE="0660", GROUP="plugdev"'; do
  grep -qxF "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"04d8\", ATTRS{idProduct}==\"fb56\", $rule" \
    "$scratch/root/usr/lib/udev/rules.d/70-velmora.rules" || fail "70-velmora.rules lacks the rule with $rule"
done

doc="$scratch/root/usr/share/doc/velmora"
cmp -s "$doc/copyright" "$root/resources/linux/copyright" || fail "the copyright file differs from the tree's"
[ "$(zcat "$doc/changelog.gz")" = "$(cat "$root/resources/linux/changelog")" ] ||
  fail "changelog.gz differs from resources/linux/changelog"
[ "$(zcat "$doc/README.md.gz")" = "$(cat "$root/README.md")" ] || fail "README.md.gz differs from the tree's README.md"
release=$(sed -n 's/.*<release version="\([^"]*\)" date="\([^"]*\)".*/\1 \2/p' \
            "$scratch/root/usr/share/metainfo/org.velmora.velmora.metainfo.xml")
[ "$release" = "$version $(date -u -d "$(sed -n 's/^ -- .*  //p;T;q' "$root/resources/linux/changelog")" +%F)" ] ||
  fail "the AppStream release '$release' is not the changelog's first entry"

step "validating the desktop entry, the AppStream data and the manual page"
desktop-file-validate "$scratch/root/usr/share/applications/velmora.desktop" ||
  fail "desktop-file-validate rejects velmora.desktop"
appstreamcli validate --no-net "$scratch/root/usr/share/metainfo/org.velmora.velmora.metainfo.xml" ||
  fail "appstreamcli rejects the AppStream data"
man_warnings=$(zcat "$scratch/root/usr/share/man/man1/velmora.1.gz" | LC_ALL=C.UTF-8 groff -man -ww -z 2>&1)
[ -z "$man_warnings" ] || fail "groff warns about the manual page: $man_warnings"

step "checking the package's fields and scripts"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libpulse0 libhidapi-hidraw0 libsndfile1; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ "$(dpkg-deb -f "$deb" Section)" = hamradio ] || fail "Section is not hamradio"
[ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "no Maintainer"
[ -x "$scratch/control/postinst" ] || fail "no executable postinst"
grep -q 'udevadm control --reload-rules' "$scratch/control/postinst" || fail "postinst does not reload the udev rules"
sh -n "$scratch/control/postinst" || fail "postinst is not a valid shell script"

# postinst against stand-ins for udevadm: it reloads and re-triggers hidraw devices, and neither
# a failing udevadm nor a missing one makes the installation fail.
mkdir -p "$scratch/udevadm-ok" "$scratch/udevadm-failing" "$scratch/no-udevadm"
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$scratch/udevadm.log" >"$scratch/udevadm-ok/udevadm"
printf '#!/bin/sh\nexit 1\n' >"$scratch/udevadm-failing/udevadm"
chmod +x "$scratch/udevadm-ok/udevadm" "$scratch/udevadm-failing/udevadm"
PATH="$scratch/udevadm-ok:/usr/bin:/bin" "$scratch/control/postinst" configure ||
  fail "postinst fails with udevadm present"
expected_calls=$'control --reload-rules\ntrigger --subsystem-match=hidraw'
[ "$(cat "$scratch/udevadm.log")" = "$expected_calls" ] ||
  fail "postinst called udevadm as: $(cat "$scratch/udevadm.log")"
PATH="$scratch/udevadm-failing:/usr/bin:/bin" "$scratch/control/postinst" configure ||
  fail "postinst fails when udevadm fails"
PATH="$scratch/no-udevadm" /bin/sh "$scratch/control/postinst" configure ||
  fail "postinst fails without udevadm"

# Release builds carry Debian's hardening flags; the sanitizer and debug builds have none.
cache="$build/CMakeCache.txt"
build_type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$cache")
hardened=yes
if grep -qE '^VELMORA_SANITIZE(_THREAD)?:BOOL=ON$' "$cache" ||
   ! [[ "$build_type" =~ ^(Release|RelWithDebInfo)$ ]]; then
  hardened=no
fi

step "running lintian"
# Errors and warnings are faults. Each information tag lintian may still give is listed here
# with the reason it stays; any other one fails the check.
declare -A info_explained=(
  # The compiler keeps "hidapi could not be initialised" as two overlapping 16-byte constants,
  # which read back as "could nott".
  [spelling-error-in-binary]=1
)
lintian --fail-on error,warning --display-info "$deb" >"$scratch/lintian.log" 2>&1 ||
  { cat "$scratch/lintian.log" >&2; fail "lintian finds faults in the package"; }
while read -r tag; do
  # Only a release build is hardened (see above).
  [ "$hardened" = no ] && [[ "$tag" == hardening-no-* ]] && continue
  [ -n "${info_explained[$tag]:-}" ] || { cat "$scratch/lintian.log" >&2; fail "lintian: unexplained tag $tag"; }
done < <(sed -n 's/^I: velmora: \([^ ]*\).*/\1/p' "$scratch/lintian.log")

if [ "$hardened" = no ]; then
  step "skipping hardening-check: a $build_type build without hardening or with sanitizers"
else
  step "running hardening-check"
  # Debian 12's C start files (crt1.o, crti.o) carry no control-flow protection marks, so no
  # program linked there has them (Debian's own /usr/bin/ls neither): that one is not required.
  hardening-check --nocfprotection "$scratch/root/usr/bin/velmora" ||
    fail "hardening-check finds the packaged program unhardened"
fi

step "running the packaged program without a display"
program="$scratch/root/usr/bin/velmora"
run_headless() {
  env -u LD_LIBRARY_PATH -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$program" "$@"
}
# The version alone on the first line, then the web address the build was given, which the
# AppStream data and the manual page name too.
web=$(sed -n 's/^VELMORA_WEB_ADDRESS:STRING=//p' "$cache")
[ -n "$web" ] || fail "the build names no web address"
out=$(run_headless --version) || fail "velmora --version exited with status $?"
[ "$out" = "velmora $version"$'\n'"Check new versions at $web" ] || fail "velmora --version printed '$out'"
grep -qF "<url type=\"homepage\">$web</url>" "$scratch/root/usr/share/metainfo/org.velmora.velmora.metainfo.xml" ||
  fail "the AppStream data does not name $web"
zcat "$scratch/root/usr/share/man/man1/velmora.1.gz" | grep -qxF ".UR $web" || fail "the manual page does not name $web"
[ "$(dpkg-deb -f "$deb" Homepage)" = "$web" ] || fail "the package's Homepage is not $web"
out=$(run_headless --help) || fail "velmora --help exited with status $?"
grep -q '^Usage: velmora' <<<"$out" || fail "velmora --help printed no usage"

step "all checks passed: $deb"
