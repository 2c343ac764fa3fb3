#!/usr/bin/env bash
# Checks which Qt libraries the program's libraries bring. Arguments: the build
# folder, then target=clean (needs neither Qt Widgets nor Qt PrintSupport) or
# target=widgets (needs Qt Widgets: a probe that shows the check sees a link), or
# module=FILE, a built module whose own needs are read, then links=LIST, the link
# libraries the module's target names (';'-separated).
set -uo pipefail
build="$1"; shift
failed=0
forbidden='libQt6(Widgets|PrintSupport)\.so'
needs() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'; }
for probe in "$@"; do
  what="${probe%%=*}"
  expect="${probe#*=}"
  case "$what" in
    module)
      if [ ! -f "$expect" ]; then echo "FAIL module $expect was not built"; failed=1; continue; fi
      bad="$(needs "$expect" | grep -E "$forbidden")"
      if [ -n "$bad" ]; then echo "FAIL module $(basename "$expect") needs $bad"; failed=1
      else echo "ok   module $(basename "$expect") needs no Qt Widgets nor PrintSupport"; fi ;;
    links)
      bad="$(tr ';' '\n' <<<"$expect" | grep -E 'Qt6?::(Widgets|PrintSupport)|vennamor_(widgets|preview|app)$')"
      if [ -n "$bad" ]; then echo "FAIL module links" $bad; failed=1
      else echo "ok   module's link libraries: $expect"; fi ;;
    *)
      out="$(cmake --build "$build" --target "$what" 2>&1)"
      if [ $? -ne 0 ]; then echo "FAIL $what: does not link"; echo "$out" | tail -20; failed=1; continue; fi
      file="$build/tests/layers_bin/$what"
      bad="$(needs "$file" | grep -E "$forbidden")"
      case "$expect" in
        clean)
          if [ -n "$bad" ]; then echo "FAIL $what needs" $bad; failed=1
          else echo "ok   $what needs no Qt Widgets nor PrintSupport"; fi ;;
        widgets)
          if ! grep -q 'libQt6Widgets' <<<"$bad"; then echo "FAIL $what: the check does not see Qt Widgets"; failed=1
          else echo "ok   $what needs Qt Widgets, as it should"; fi ;;
      esac ;;
  esac
done
exit $failed
