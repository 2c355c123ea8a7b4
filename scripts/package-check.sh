#!/usr/bin/env bash
# Builds the Debian package from a finished build and checks it: its fields and file list,
# the desktop entry and the AppStream metainfo, and that the programs it installs run from a
# scratch root on the example drawing with the installed templates.
# Usage: scripts/package-check.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
fail() { echo "package-check: $*" >&2; exit 1; }

version=$(sed -n 's/^project(Borvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in CMakeLists.txt"
rm -f "$build"/borvane_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/borvane_"$version"_*.deb)
deb=${debs[0]}
[ -f "$deb" ] || fail "cpack wrote no borvane_${version}_*.deb"
echo "package-check: $(basename "$deb")"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = borvane ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version), not $version"
depends=$(field Depends)
for lib in libqt6core6 libzip4 libpugixml1v5 libc6; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ -n "$(field Section)" ] && [ -n "$(field Maintainer)" ] && [ -n "$(field Description)" ] || fail "a control field is empty"

# Files.
listing=$(dpkg-deb -c "$deb" | awk '{print $NF}')
expected=(
  ./usr/bin/borvane ./usr/bin/borvane-batch
  ./usr/share/borvane/Excel/Circle.xlsx
  ./usr/share/borvane/TempFile/Header.txt ./usr/share/borvane/TempFile/ToolBegin.txt
  ./usr/share/borvane/TempFile/ToolEnd.txt ./usr/share/borvane/TempFile/Footer.txt
  ./usr/share/borvane/TempFile/Tools/Header.txt ./usr/share/borvane/TempFile/Tools/ToolBegin.txt
  ./usr/share/borvane/TempFile/Tools/ToolEnd.txt ./usr/share/borvane/TempFile/Tools/Footer.txt
  ./usr/share/borvane/tools.csv
  ./usr/share/man/man1/borvane-batch.1.gz
  ./usr/share/applications/borvane.desktop
  ./usr/share/metainfo/io.borvane.Borvane.metainfo.xml
  ./usr/share/icons/hicolor/scalable/apps/borvane.svg
  ./usr/share/icons/hicolor/48x48/apps/borvane.png
  ./usr/share/icons/hicolor/256x256/apps/borvane.png
)
for f in "${expected[@]}"; do
  grep -qxF "$f" <<<"$listing" || fail "the package lacks $f"
done
for f in ./usr/share/borvane/docs/guide/ja.html ./usr/share/borvane/docs/guide/en.html; do
  grep -qxF "$f" <<<"$listing" || fail "the package lacks the user guide page $f"
done

# Install into a scratch root and use it from there.
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/borvane.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/io.borvane.Borvane.metainfo.xml" >/dev/null
zcat "$root/usr/share/man/man1/borvane-batch.1.gz" | grep -q -- 'init\\-templates' || fail "the man page lacks --init-templates"

export HOME="$root/home" XDG_CONFIG_HOME="$root/config"
batch="$root/usr/bin/borvane-batch"
"$batch" --version | grep -qF "templates: the installed defaults ($root/usr/share/borvane/)" ||
  fail "borvane-batch --version does not name the installed templates: $("$batch" --version)"
mkdir -p "$root/drawings"
cp examples/plate.dxf "$root/drawings/"
"$batch" --nc "$root/drawings/plate.dxf" >/dev/null || fail "borvane-batch failed on the example drawing"
for f in plate.TXT plate.xlsx NcData/MainPro.nc; do
  [ -s "$root/drawings/$f" ] || fail "borvane-batch did not write $f"
done
ls "$root/drawings/NcData" | grep -q '^O' || fail "borvane-batch wrote no NC sub program"

# The user's own copy of the templates, taken in preference to the installed ones.
"$batch" --init-templates >/dev/null || fail "--init-templates failed"
[ -f "$XDG_CONFIG_HOME/borvane/Excel/Circle.xlsx" ] && [ -f "$XDG_CONFIG_HOME/borvane/TempFile/Footer.txt" ] &&
  [ -f "$XDG_CONFIG_HOME/borvane/tools.csv" ] || fail "--init-templates did not copy the templates"
"$batch" --version | grep -qF "templates: the user's folder ($XDG_CONFIG_HOME/borvane/)" ||
  fail "borvane-batch does not use the user's templates: $("$batch" --version)"
# A second time it puts back what is missing and replaces nothing.
printf 'M30\r\n' >"$XDG_CONFIG_HOME/borvane/TempFile/Footer.txt"
rm "$XDG_CONFIG_HOME/borvane/TempFile/Header.txt"
"$batch" --init-templates >/dev/null || fail "--init-templates failed to fill in a missing template"
[ -f "$XDG_CONFIG_HOME/borvane/TempFile/Header.txt" ] || fail "--init-templates did not put back a missing template"
[ "$(cat "$XDG_CONFIG_HOME/borvane/TempFile/Footer.txt")" = $'M30\r' ] || fail "--init-templates replaced the user's templates"
echo "package-check: passed"
