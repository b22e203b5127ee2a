#!/usr/bin/env bash
# The check behind the CTest test fuzz_every_target_is_run: ./dev fuzz --list names exactly the fuzz/*.cpp
# files (less the replay runner's main) and exactly the targets the replay runner links, and in a build with
# the libFuzzer programs (a folder given) every one of those targets has its program there.
#   every_target.sh ROOT RUNNER [PROGRAM_DIR]
set -uo pipefail
root=$1 runner=$2 programs=${3:-}
status=0
compare() { # what, list, list
  if ! diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") >&2; then
    echo "./dev fuzz --list and $1 differ (< ./dev fuzz, > $1)" >&2
    status=1
  fi
}
listed=$("$root/dev" fuzz --list | sort)
files=$(cd "$root/fuzz" && for f in *.cpp; do [ "$f" = replay_main.cpp ] || echo "${f%.cpp}"; done | sort)
compare "the fuzz/*.cpp files" "$listed" "$files"
compare "the replay runner's targets" "$listed" "$("$runner" --list | sort)"
if [ -n "$programs" ]; then
  for name in $listed; do
    if [ ! -x "$programs/${name}_fuzz" ]; then
      echo "no libFuzzer program for $name in $programs" >&2
      status=1
    fi
  done
fi
[ $status = 0 ] && echo "every fuzz target is listed, linked into the runner${programs:+ and built as a libFuzzer program}"
exit $status
