#!/usr/bin/env bash
# The manual page: it reads without a formatter's warning, and its ENVIRONMENT
# section names every environment variable that the program's own code reads (the
# program, its office module and what they share), so that a new one cannot go
# unmentioned.
#   test_manual.sh <source dir>
set -uo pipefail
source=$(cd "${1:?source dir}" && pwd)
manual="$source/packaging/vennamor.1"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

warnings=$(LC_ALL=C.UTF-8 groff -man -ww -z "$manual" 2>&1)
[ -z "$warnings" ] || fail "groff warns about the manual: $warnings"

# The variables as the code names them: qgetenv("X"), getenv("X"), qEnvironmentVariable*("X"),
# and the names of a list that a loop reads (for (... : {"A", "B"}) ... getenv(name)).
read_by_code=$(cd "$source" && grep -rhoE --include='*.cpp' --include='*.h' \
    '(qgetenv|getenv|qEnvironmentVariable[A-Za-z]*)\("[A-Z_][A-Z0-9_]*"' app common labels preview |
    sed -E 's/.*\("([A-Z0-9_]+)"/\1/' | sort -u)
listed=$(cd "$source" && grep -rhE -A3 --include='*.cpp' 'for \(const char\* name : \{' app common labels preview |
    grep -B3 -E 'getenv\(name\)' | grep -oE '"[A-Z_][A-Z0-9_]*"' | tr -d '"' | sort -u)
[ -n "$read_by_code" ] || fail "no variable found in the code: the search is broken"
grep -qxF VENNAMOR_SPARE_OFFICES <<<"$read_by_code" || fail "the search misses VENNAMOR_SPARE_OFFICES"

environment=$(sed -n '/^\.SH ENVIRONMENT/,/^\.SH /p' "$manual")
for name in $(printf '%s\n' $read_by_code $listed | sort -u); do
    grep -qE "^\.(B|BR|TP|IR) .*\b$name\b|^\.B $name\$" <<<"$environment" ||
        fail "the manual's ENVIRONMENT section does not name $name"
done
echo "-- the manual names: $(printf '%s ' $(printf '%s\n' $read_by_code $listed | sort -u))"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo PASS
