#!/bin/sh
# Makes the gzipped manual page of a program from its --help and --version texts with
# help2man. With a fourth argument, a section COMMANDS is added with the --help text of each
# command that the program's overview lists (kvelo-tool).
#
#   man_page.sh PROGRAM "what it is" OUT.1.gz [commands]
set -eu
program=$1
description=$2
out=$3
commands=${4:-}
command -v help2man >/dev/null || {
  echo "man_page.sh: help2man is missing: install the Debian package 'help2man'" >&2
  exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
include=$work/include.h2m
: >"$include"
if [ -n "$commands" ]; then
  {
    echo "[COMMANDS]"
    "$program" --help | awk '/^Commands:/ { on = 1; next } on && /^$/ { exit } on { print $1 }' |
      while read -r name; do
        echo ".SS $name"
        echo ".nf"
        # Backslashes and leading dots or quotes would be read as roff requests.
        "$program" "$name" --help | sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
        echo ".fi"
      done
  } >"$include"
fi
set -- --no-info --no-discard-stderr --name="$description" --output="$work/page.1"
[ -s "$include" ] && set -- "$@" --include="$include"
help2man "$@" "$program"
gzip -9 -n -c "$work/page.1" >"$out.part"
mv "$out.part" "$out"
