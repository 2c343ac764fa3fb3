#!/usr/bin/env bash
# Builds each probe target of the layer test and checks that it compiles when the
# include follows the layers and fails for the missing header when it goes against
# them. Arguments: the build folder, then target=ok or target=refused:HEADER.
set -uo pipefail
build="$1"; shift
failed=0
for probe in "$@"; do
  target="${probe%%=*}"
  expect="${probe#*=}"
  out="$(cmake --build "$build" --target "$target" 2>&1)"
  rc=$?
  case "$expect" in
    ok)
      if [ $rc -ne 0 ]; then
        echo "FAIL $target: should compile"; echo "$out" | tail -20; failed=1
      else
        echo "ok   $target compiles"
      fi ;;
    refused:*)
      header="${expect#refused:}"
      if [ $rc -eq 0 ]; then
        echo "FAIL $target: compiled although it includes $header"; failed=1
      elif ! grep -qF "$header: No such file or directory" <<<"$out"; then
        echo "FAIL $target: failed, but not for $header"; echo "$out" | tail -20; failed=1
      else
        echo "ok   $target refused: $header not found"
      fi ;;
  esac
done
exit $failed
