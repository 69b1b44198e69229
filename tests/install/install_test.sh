#!/usr/bin/env bash
# The installation into a fresh prefix, used by a fresh user (empty HOME): the installed
# programs answer --help without creating anything, the desktop entry and the AppStream file
# pass their validators, the manual pages show the switches and every kvelo-tool command, and
# the installed player, started on a channel list of the user's own under Xvfb, moves the
# user's profile of the earlier layout, plays the list's first channel and keeps its files in
# the XDG folders.
#
#   install_test.sh BUILD_DIR
set -uo pipefail
build_dir=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/kvelo-install-test.XXXXXX)
player_pid=""
cleanup() {
  if [ -n "$player_pid" ] && kill -0 "$player_pid" 2>/dev/null; then kill "$player_pid"; fi
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
passes=0
check() {  # check "what" command...
  local what=$1
  shift
  if "$@"; then
    passes=$((passes + 1))
  else
    echo "FAILED: $what" >&2
    failures=$((failures + 1))
  fi
}
need() {
  command -v "$1" >/dev/null || { echo "FAILED: $1 is missing: install the Debian package '$2'" >&2; exit 1; }
}
need desktop-file-validate desktop-file-utils
need appstreamcli appstream
need man man-db
need xvfb-run xvfb
need ffmpeg ffmpeg

prefix=$work/prefix
home=$work/home
mkdir -p "$home" "$work/runtime"
chmod 700 "$work/runtime"
cmake --install "$build_dir" --prefix "$prefix" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log" >&2; exit 1; }

# The user's environment: nothing but a home, a runtime folder and the prefix on the path.
user_env=(env -i "HOME=$home" "PATH=$prefix/bin:/usr/bin:/bin" "XDG_RUNTIME_DIR=$work/runtime"
  "LANG=C.UTF-8")
# (A sanitized build keeps its checker settings.)
for name in ASAN_OPTIONS UBSAN_OPTIONS KVELO_ENGINE_LIBRARIES; do
  [ -n "${!name:-}" ] && user_env+=("$name=${!name}")
done

# --help and --version print and create nothing.
check "kvelo-tool --help lists its commands" \
  bash -c '"$@" kvelo-tool --help | grep -q "^  playlist "' _ "${user_env[@]}"
check "kvelo-tool --version" bash -c '"$@" kvelo-tool --version | grep -qx "kvelo-tool [0-9.]*"' _ \
  "${user_env[@]}"
check "kvelo-player --help lists the switches" \
  bash -c '"$@" kvelo-player --help | grep -q "^  /ch N "' _ "${user_env[@]}"
check "kvelo-player --version" \
  bash -c '"$@" kvelo-player --version | grep -qx "kvelo-player [0-9.]*"' _ "${user_env[@]}"
check "--help leaves the home empty" test -z "$(ls -A "$home")"

# The files of the desktop.
share=$prefix/share
for file in bin/kvelo-player bin/kvelo-tool share/applications/kvelo-player.desktop \
  share/icons/hicolor/scalable/apps/kvelo-player.svg share/kvelo-player/README \
  share/bash-completion/completions/kvelo-tool share/man/man1/kvelo-player.1.gz \
  share/man/man1/kvelo-tool.1.gz; do
  check "installed: $file" test -s "$prefix/$file"
done
for size in 16 22 24 32 48 64 128 256; do
  png=$share/icons/hicolor/${size}x${size}/apps/kvelo-player.png
  check "icon ${size}x${size}" bash -c 'file "$1" | grep -q "PNG image data, $2 x $2"' _ "$png" "$size"
done
check "desktop-file-validate" desktop-file-validate "$share/applications/kvelo-player.desktop"
check "desktop entry: Exec with %f" grep -qx 'Exec=kvelo-player %f' \
  "$share/applications/kvelo-player.desktop"
check "desktop entry: list types" grep -qx \
  'MimeType=audio/x-mpegurl;audio/mpegurl;application/vnd.apple.mpegurl;application/x-mpegurl;' \
  "$share/applications/kvelo-player.desktop"
check "appstreamcli validate" appstreamcli validate --no-net --pedantic "$share"/metainfo/*.metainfo.xml

# The manual pages.
MANWIDTH=100 man -l "$share/man/man1/kvelo-tool.1.gz" >"$work/tool.man" 2>/dev/null
for command in $("${user_env[@]}" kvelo-tool --help | awk '/^Commands:/ {on=1; next} on && /^  [a-z]/ {print $1}'); do
  check "man kvelo-tool shows '$command'" grep -q "kvelo-tool $command" "$work/tool.man"
done
check "man kvelo-tool has the commands section" grep -q '^COMMANDS' "$work/tool.man"
MANWIDTH=100 man -l "$share/man/man1/kvelo-player.1.gz" >"$work/player.man" 2>/dev/null
check "man kvelo-player shows /ch" grep -q '/ch N' "$work/player.man"
check "man kvelo-player shows the channel list argument" grep -q 'LIST.m3u' "$work/player.man"

# A profile of the earlier layout, a channel list of the user's own and a short clip.
old="$home/.config/Kvelo Player"
mkdir -p "$old" "$work/lists"
printf '[Settings]\r\nvolume=7\r\nsetvlcargv=aout=dummy,quiet,no-disable-screensaver,input-repeat=65535\r\n[Settings_MRLs]\r\n0123456789abcdef0123456789abcdef=|kept|\r\n' \
  >"$old/kvelo-player.User.ini"
: >"$old/kvelo-player.log"
ffmpeg -hide_banner -loglevel error -f lavfi -i testsrc=size=320x240:rate=25 -t 4 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -f mpegts "$work/lists/clip.ts" ||
  { echo "FAILED: ffmpeg could not make the clip" >&2; exit 1; }
printf '#EXTM3U\n#EXTINF:-1,Own One\n%s\n#EXTINF:-1,Own Two\n%s\n' "$work/lists/clip.ts" \
  "$work/lists/clip.ts" >"$work/lists/own.m3u"

log=$home/.config/kvelo-player/kvelo-player.log
wait_log() {  # wait_log TEXT SECONDS
  local i
  for ((i = 0; i < $2 * 5; i++)); do
    grep -qF "$1" "$log" 2>/dev/null && return 0
    sleep 0.2
  done
  return 1
}
(cd "$work/lists" && exec "${user_env[@]}" xvfb-run -a -s "-screen 0 1280x1024x24" \
  kvelo-player own.m3u /nosplash) >"$work/player.out" 2>&1 &
player_pid=$!
check "the installed player starts" wait_log "form created in " 30
check "the earlier profile was moved" wait_log "profile folder moved from $old to $home/.config/kvelo-player" 1
check "the own list was loaded" wait_log "own channel list loaded: $work/lists/own.m3u" 1
check "its first channel plays" wait_log "first picture after " 20
"${user_env[@]}" kvelo-player /close >/dev/null 2>&1
for ((i = 0; i < 150; i++)); do kill -0 "$player_pid" 2>/dev/null || break; sleep 0.2; done
check "the player closed" bash -c '! kill -0 "$1" 2>/dev/null' _ "$player_pid"
wait "$player_pid" 2>/dev/null
player_pid=""

settings=$home/.config/kvelo-player/kvelo-player.User.ini
check "the earlier folder is gone" test ! -e "$old"
check "the list is the profile's list" \
  bash -c 'tr -d "\r" <"$1" | grep -qxF "url-m3u=$2"' _ "$settings" "$work/lists/own.m3u"
check "the settings were kept" grep -q '^volume=7' "$settings"
check "the channel settings were kept" grep -q '^0123456789abcdef0123456789abcdef=|kept|' "$settings"
check "the list cache is in the cache folder" test -s "$home/.cache/kvelo-player/kvelo-player.m3u"
check "nothing beside the installed programs" test "$(ls -A "$prefix/bin" | tr '\n' ' ')" = "kvelo-player kvelo-tool "
if [ "$failures" -ne 0 ]; then
  echo "--- player output" >&2
  cat "$work/player.out" >&2
  echo "--- log" >&2
  cat "$log" >&2
fi
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
