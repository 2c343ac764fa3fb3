#!/usr/bin/env bash
# The decisions of scripts/install-deps.sh, through its dry run: what the program's
# part holds and what only the tests' part (--tests) adds, which variant of
# the word processor it adds for each state of the machine, and that it installs
# nothing when apt's plan would remove a package (a made-up plan, and the real apt
# asked for the variant this machine does not have) or downgrade one. Never
# installs anything.
#   test_install_deps.sh <source dir>
set -uo pipefail
script="$(cd "${1:?source dir}" && pwd)/scripts/install-deps.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vennamor-deps.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# A plan that installs and removes nothing of ours (apt's own lines, as -s prints).
printf 'Inst libreoffice-writer-nogui (4:7.4.7-1+deb12u14 Debian:12.11/stable [amd64])\nConf libreoffice-writer-nogui (4:7.4.7-1+deb12u14 Debian:12.11/stable [amd64])\n' > "$tmp/plan-ok"

# dry <installed packages> [--tests]: runs the dry run on those states; sets out,
# err, rc.
dry() {
    VENNAMOR_DEPS_INSTALLED="$1" VENNAMOR_DEPS_PLAN="${plan:-$tmp/plan-ok}" \
        bash "$script" --dry-run ${2:-} > "$tmp/out" 2> "$tmp/err"
    rc=$?
    out=$(sort "$tmp/out")
    err=$(cat "$tmp/err")
}

# On a machine with nothing at all, everything is wanted, the office headless.
dry "" --tests
[ "$rc" -eq 0 ] || fail "nothing installed: exit $rc: $err"
everything=$out
dry ""
[ "$rc" -eq 0 ] || fail "nothing installed, the program's part: exit $rc: $err"
program_part=$out
# The program's part builds and runs the program; what only the tests, the
# benchmark and the package need (the print system, virtual displays, readers,
# the accessibility buses, the packaging tools) is the tests' part alone.
for p in qt6-base-dev libreoffice-dev libcups2-dev fonts-crosextra-carlito fonts-liberation \
    qt6-translations-l10n xdg-utils libreoffice-writer-nogui libreoffice-draw-nogui; do
    grep -qxF "$p" <<<"$program_part" || fail "the program's part lacks $p: $program_part"
done
for p in cups cups-client xvfb xauth xdotool antiword poppler-utils at-spi2-core python3-pyatspi \
    dbus-daemon lintian debhelper clang-format qt6-svg-dev libx11-dev; do
    ! grep -qxF "$p" <<<"$program_part" || fail "the program's part holds $p, which only the tests need"
    grep -qxF "$p" <<<"$everything" || fail "the tests' part lacks $p: $everything"
done
extra=$(comm -23 <(echo "$program_part") <(echo "$everything"))
[ -z "$extra" ] || fail "the tests' part lacks packages of the program's part: $extra"
for p in libreoffice-writer-nogui libreoffice-draw-nogui libreoffice-dev lintian debhelper build-essential; do
    grep -qxF "$p" <<<"$everything" || fail "nothing installed: $p not among the packages: $everything"
done
for p in libreoffice-writer libreoffice-draw libreoffice-core; do
    ! grep -qxF "$p" <<<"$everything" || fail "nothing installed: the full suite's $p is among the packages"
done
# The rest of the machine as complete, so each case shows the office choice alone.
base=$(grep -vE '^libreoffice-(writer|draw)' <<<"$everything" | tr '\n' ' ')

# installed office packages | what must be installed (blank-separated, sorted)
cases=(
    "|libreoffice-draw-nogui libreoffice-writer-nogui"
    "libreoffice-core-nogui libreoffice-writer-nogui libreoffice-draw-nogui|"
    "libreoffice-core libreoffice-writer libreoffice-draw|"
    "libreoffice-core libreoffice-writer|libreoffice-draw"
    "libreoffice-core libreoffice-draw|libreoffice-writer"
    "libreoffice-core-nogui libreoffice-writer-nogui|libreoffice-draw-nogui"
    "libreoffice-core libreoffice-writer libreoffice-draw-nogui|"
)
for c in "${cases[@]}"; do
    have=${c%%|*} want=${c#*|}
    dry "$base $have"
    got=$(echo $out)
    [ "$rc" -eq 0 ] || fail "installed [$have]: exit $rc: $err"
    [ "$got" = "$want" ] || fail "installed [$have]: would install [$got], not [$want]"
    if [ -z "$want" ]; then
        [ "$err" = "nothing to install" ] || fail "installed [$have]: does not say there is nothing to install: $err"
    fi
done

# A plan holding removals: nothing is installed, the removals are named, exit 1.
cat > "$tmp/plan-remv" <<'PLAN'
Remv libreoffice [4:7.4.7-1+deb12u14]
Remv libreoffice-writer [4:7.4.7-1+deb12u14]
Inst libreoffice-core-nogui (4:7.4.7-1+deb12u14 Debian:12.11/stable [amd64])
Inst libreoffice-writer-nogui (4:7.4.7-1+deb12u14 Debian:12.11/stable [amd64])
Conf libreoffice-writer-nogui (4:7.4.7-1+deb12u14 Debian:12.11/stable [amd64])
PLAN
plan="$tmp/plan-remv" dry "$base"
[ "$rc" -eq 1 ] || fail "plan with removals: exit $rc, not 1"
[ -z "$out" ] || fail "plan with removals: still listed packages to install: $out"
for p in libreoffice libreoffice-writer; do
    grep -qE "^  $p \(" <<<"$err" || fail "plan with removals: $p not named as removed: $err"
done

# A downgrade is refused the same way; an upgrade is not one.
cat > "$tmp/plan-down" <<'PLAN'
Inst libuno-sal3 [4:7.4.7-1+deb12u14] (4:7.4.7-1+deb12u13 Debian:12.11/stable [amd64])
Inst dpkg-dev [1.21.22] (1.21.23 Debian:12.11/stable [all])
Inst libreoffice-writer-nogui (4:7.4.7-1+deb12u14 Debian:12.11/stable [amd64])
PLAN
plan="$tmp/plan-down" dry "$base"
[ "$rc" -eq 1 ] || fail "plan with a downgrade: exit $rc, not 1"
[ -z "$out" ] || fail "plan with a downgrade: still listed packages to install: $out"
grep -qF "  libuno-sal3 (4:7.4.7-1+deb12u14 to 4:7.4.7-1+deb12u13)" <<<"$err" ||
    fail "plan with a downgrade: libuno-sal3 not named: $err"
! grep -qF "dpkg-dev (" <<<"$err" || fail "plan with a downgrade: the upgrade of dpkg-dev named as one"

# The real apt, asked for the variant that this machine does not have: its plan
# removes the one it has, and the script refuses, naming the conflict.
real() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
if real libreoffice-writer-nogui; then
    pretend="libreoffice-core" theirs=libreoffice-writer-nogui ours=libreoffice-writer
elif real libreoffice-writer; then
    pretend="" theirs=libreoffice-writer ours=libreoffice-writer-nogui
else
    pretend=""
    theirs=""
fi
if [ -n "$theirs" ]; then
    VENNAMOR_DEPS_INSTALLED="$base $pretend" bash "$script" --dry-run > "$tmp/out" 2> "$tmp/err"
    rc=$?
    [ "$rc" -eq 1 ] || fail "real apt: exit $rc, not 1: $(cat "$tmp/err")"
    [ ! -s "$tmp/out" ] || fail "real apt: still listed packages to install: $(cat "$tmp/out")"
    grep -qF "  $theirs (it cannot stay beside" "$tmp/err" && grep -qF "$ours" "$tmp/err" ||
        fail "real apt: the removal of $theirs and its cause $ours not named: $(cat "$tmp/err")"
else
    fail "neither variant of libreoffice-writer is installed: run scripts/install-deps.sh first"
fi

# Made-up states outside a dry run are refused before anything is looked at (all
# packages given as installed, so a broken guard still installs nothing).
VENNAMOR_DEPS_INSTALLED="$everything libreoffice-core-nogui" bash "$script" > /dev/null 2> "$tmp/err"
rc=$?
[ "$rc" -eq 2 ] || fail "made-up states without --dry-run: exit $rc, not 2"

bash "$script" --bogus > /dev/null 2>&1
rc=$?
[ "$rc" -eq 2 ] || fail "an unknown argument: exit $rc, not 2"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo PASS
