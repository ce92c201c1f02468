#!/bin/sh
# expect_clean.sh PATTERN COMMAND...: runs a checker and fails when it fails or when a line of
# its output matches PATTERN (an extended regular expression), so remarks count as failures.
pattern="$1"
shift
output="$("$@" 2>&1)"
status=$?
printf '%s\n' "$output"
[ "$status" -eq 0 ] || { echo "exit status $status" >&2; exit 1; }
if printf '%s\n' "$output" | grep -Eq -- "$pattern"; then
  echo "remarks above" >&2
  exit 1
fi
exit 0
