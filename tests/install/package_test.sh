#!/usr/bin/env bash
# scripts/package makes a Debian package whose control data names the libraries the programs
# link and the engine packages the player loads at run time, and whose files are the
# installation's (executables, desktop entry, icons, metainfo, manual pages, completion).
#
#   package_test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
work=$(mktemp -d /tmp/kvelo-package-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
failures=0
passes=0
check() {
  local what=$1
  shift
  if "$@"; then passes=$((passes + 1)); else echo "FAILED: $what" >&2; failures=$((failures + 1)); fi
}
command -v dpkg-deb >/dev/null || { echo "FAILED: dpkg-deb is missing (package 'dpkg')" >&2; exit 1; }

package=$(KVELO_BUILD_DIR=$build_dir KVELO_JOBS=2 "$source_dir/scripts/package" "$work/out" 2>"$work/package.err")
status=$?
check "scripts/package succeeded" test "$status" -eq 0
check "the package is there" test -s "$package"
if [ "$status" -ne 0 ] || [ ! -s "$package" ]; then
  cat "$work/package.err" >&2
  echo "$passes passed, $failures failed"
  exit 1
fi
check "named kvelo-player_VERSION_ARCH.deb" bash -c '[[ $(basename "$1") =~ ^kvelo-player_[0-9.]+_[a-z0-9]+\.deb$ ]]' _ "$package"
check "only the package is left" test "$(ls "$work/out" | grep -vx cpack.log)" = "$(basename "$package")"

dpkg-deb -f "$package" Depends >"$work/depends"
for dependency in libvlc5 vlc-plugin-base vlc-plugin-video-output librtmp1 libqt6widgets6 \
  libcurl4 libarchive13 libssl3 libc6; do
  check "depends on $dependency" grep -qE "(^|, )$dependency( |,|$)" "$work/depends"
done
check "package name" test "$(dpkg-deb -f "$package" Package)" = kvelo-player
check "section" test "$(dpkg-deb -f "$package" Section)" = video

dpkg-deb -c "$package" | awk '{print $NF}' >"$work/files"
for file in ./usr/bin/kvelo-player ./usr/bin/kvelo-tool ./usr/share/applications/kvelo-player.desktop \
  ./usr/share/icons/hicolor/scalable/apps/kvelo-player.svg \
  ./usr/share/icons/hicolor/48x48/apps/kvelo-player.png \
  ./usr/share/metainfo/org.example.kvelo_player.metainfo.xml \
  ./usr/share/man/man1/kvelo-player.1.gz ./usr/share/man/man1/kvelo-tool.1.gz \
  ./usr/share/bash-completion/completions/kvelo-tool ./usr/share/kvelo-player/README; do
  check "contains $file" grep -qxF "$file" "$work/files"
done
check "no test or build files" bash -c '! grep -qE "_tests|gtest|\.a$|CMake" "$1"' _ "$work/files"

# The packaged player runs from its own tree: unpacked, it is an installed program.
dpkg-deb -x "$package" "$work/root"
check "unpacked player answers --help" bash -c '"$1" --help | grep -q "/pd FOLDER"' _ "$work/root/usr/bin/kvelo-player"
check "unpacked tool uses the user folders" bash -c \
  'env -i HOME="$2" ASAN_OPTIONS="${ASAN_OPTIONS:-}" "$1" config path |
     grep -qx "Profile folder: $2/.config/kvelo-player"' _ \
  "$work/root/usr/bin/kvelo-tool" "$work/home"
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
