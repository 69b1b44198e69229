#!/usr/bin/env bash
# The bash completion of kvelo-tool: it registers itself for the command, completes the
# commands, each command's own words and options (read from the tool's --help texts), the
# settings keys of "config get/set", and folders after /pd.
#
#   completion_test.sh COMPLETION_FILE KVELO_TOOL
set -uo pipefail
completion=$1
tool=$2
failures=0
passes=0
work=$(mktemp -d /tmp/kvelo-completion-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/profile-a" "$work/profile-b"
touch "$work/profile-file"

# shellcheck source=/dev/null
source "$completion"
# The tool is found as the command's first word, as bash hands it over.
complete_words() {
  COMP_WORDS=("$tool" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _kvelo_tool
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
expect() {  # expect "what" "expected words" words...
  local what=$1 expected=$2
  shift 2
  local got
  got=$(complete_words "$@")
  if [ "$got" = "$expected" ]; then
    passes=$((passes + 1))
  else
    echo "FAILED: $what: expected '$expected', got '$got'" >&2
    failures=$((failures + 1))
  fi
}

registered=$(complete -p kvelo-tool 2>/dev/null)
if [ "$registered" = "complete -o filenames -F _kvelo_tool kvelo-tool" ]; then
  passes=$((passes + 1))
else
  echo "FAILED: complete -p kvelo-tool gave '$registered'" >&2
  failures=$((failures + 1))
fi

commands=$("$tool" --help | awk '/^Commands:/ {on=1; next} on && /^  [a-z]/ {print $1}' | sort |
  tr '\n' ' ')
expect "all commands" "$(printf '%s\n' $commands --help --version | sort | tr '\n' ' ' | sed 's/ $//')" ""
expect "a command's prefix" "playlist" playl
expect "two commands share a prefix" "play playlist" pla
expect "config's own words" "get list path set" config ""
expect "config's words after /pd" "get list path set" config /pd "$work/profile-a" ""
expect "guide's own words" "import list names now" guide ""
expect "fetch's options" "--deadline --geti --head --help --max-bytes --method --post --timeout" fetch --
expect "fetch's short options" "--deadline --geti --head --help --max-bytes --method --post --timeout -H -o" fetch -
expect "playlist's options" "--help --json" playlist --
expect "guide import's options" "--into" guide import x --in
expect "settings keys" "volume volume-mute" config get vol
expect "settings keys for set" "url-m3u" config set url-m
expect "folders after /pd" "$work/profile-a $work/profile-b" config /pd "$work/profile-"
expect "/pd where a command takes it" "/pd" export /pd
expect "no /pd where a command does not" "" fetch /pd

echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]
