#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh and checks it: its build built
# the program alone and gave no compiler warning, lintian finds no error or warning
# and only the one override of ours is used, the files and their modes are exactly
# the expected ones, the dependencies name the office and the libraries of both
# binaries, it recommends only the home page's opener and suggests the rest, apt takes it here without removing
# anything (whatever vennamor is installed already), and the AppStream metadata and
# the menu entry are valid. Leaves the package in <output dir>
# for test_package_run.
#   test_package_build.sh <source dir> <output dir> <project version>
set -uo pipefail
source=$(cd "${1:?source dir}" && pwd)
out=${2:?output dir}
version=${3:?project version}
here=$(dirname "$0")
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
die() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out" || exit 1
out=$(cd "$out" && pwd)
tmp=$(mktemp -d "${TMPDIR:-/tmp}/vennamor-package-test.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT

jobs=$(nproc)
[ "$jobs" -le 6 ] || jobs=6
VENNAMOR_PACKAGE_JOBS=$jobs bash "$source/scripts/package.sh" "$out" > "$tmp/build.log" 2>&1 ||
    { tail -n 60 "$tmp/build.log" >&2; die "scripts/package.sh failed"; }
deb="$out/vennamor_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb"
[ -f "$deb" ] || die "no $deb; the folder holds: $(ls "$out")"
[ "$(tail -n 1 "$tmp/build.log")" = "$deb" ] || fail "package.sh did not name $deb last"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] ||
    fail "the package's version $(dpkg-deb -f "$deb" Version) is not the project's $version"
echo "-- built $deb"

# The package's build is warning-free under Debian's hardening flags, which add
# checks (such as results that must not be ignored) that a developer's build lacks.
warnings=$(grep -E ': warning: ' "$tmp/build.log")
[ -z "$warnings" ] || fail "the package's build warns: $warnings"

# The package's build configures no tests: it builds the program's own targets and
# nothing else (their moc steps, *_autogen, included).
product="vennamor vennamor_app vennamor_common vennamor_labels vennamor_preview vennamor_resources
vennamor_resources_resources_1 vennamor_hand_cursor vennamor_lo vennamor_lo_headers vennamor_posix
vennamor_widgets"
built=$(sed -n 's/.*Built target \([A-Za-z0-9_]*\).*/\1/p' "$tmp/build.log" | sed 's/_autogen.*$//' | sort -u)
others=$(comm -23 <(echo "$built") <(tr -s ' \n' '\n\n' <<<"$product" | sort -u))
[ -z "$others" ] || fail "the package's build built more than the program: $(tr '\n' ' ' <<<"$others")"
for t in vennamor vennamor_lo; do
    grep -qxF "$t" <<<"$built" || fail "the package's build log does not show $t built"
done

# --- lintian -------------------------------------------------------------------
lintian --fail-on error,warning "$deb" > "$tmp/lintian" 2>&1 ||
    fail "lintian: $(grep -v 'running with root' "$tmp/lintian")"
# Only the run path of the office module is overridden, and it is really used.
lintian --show-overrides "$deb" 2>/dev/null | grep '^O: ' > "$tmp/overrides"
expected="O: vennamor: custom-library-search-path RUNPATH /usr/lib/libreoffice/program [usr/lib/vennamor/libvennamor_lo.so]"
[ "$(cat "$tmp/overrides")" = "$expected" ] || fail "lintian overrides used: $(cat "$tmp/overrides")"
echo "-- lintian: $(grep -cE '^[EW]: ' "$tmp/lintian") errors and warnings"

# --- the files -------------------------------------------------------------------
dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' > "$tmp/files"
diff -u "$here/expected-files.txt" "$tmp/files" > "$tmp/files.diff" ||
    fail "the package's files differ from tests/package/expected-files.txt: $(cat "$tmp/files.diff")"

# --- the dependencies -------------------------------------------------------------
depends=$(dpkg-deb -f "$deb" Depends)
for d in 'libreoffice-writer-nogui | libreoffice-writer' 'libreoffice-draw-nogui | libreoffice-draw' \
    fonts-liberation fonts-crosextra-carlito libqt6widgets6 libuno-cppu3 libuno-sal3; do
    case ", $depends, " in
        *", $d"[,\ ]*) ;;
        *) fail "Depends lacks $d: $depends" ;;
    esac
done

# Recommended is only what a return-address sheet needs beyond Depends: the opener of
# the home page that a start opens now and then. Suggested: the fonts for what the
# labels' own fonts lack (Chinese, Japanese and Korean text, emoji, which would
# otherwise show as empty boxes), Qt's translations, and the print system.
recommends=$(dpkg-deb -f "$deb" Recommends)
[ "$recommends" = xdg-utils ] || fail "Recommends is '$recommends', not 'xdg-utils'"
suggests=$(dpkg-deb -f "$deb" Suggests)
for s in cups fonts-noto-cjk fonts-noto-color-emoji qt6-translations-l10n; do
    case ", $suggests, " in
        *", $s,"*) ;;
        *) fail "Suggests lacks $s: $suggests" ;;
    esac
done

# apt takes the package on this machine with the office variant it has, removing
# nothing. A simulation, so nothing is installed; it reads a copy of dpkg's status
# without any vennamor, so that one installed already (this version, an older or a
# newer one) changes nothing in the plan.
#   apt_takes DEB STATUS: prints why not and fails when apt would not install DEB on a
#   machine whose dpkg status is STATUS.
apt_takes() {
    local plan="$tmp/apt" status="$tmp/status-without-vennamor"
    awk -v RS= -v ORS='\n\n' '$0 !~ /(^|\n)Package: vennamor\n/' "$2" > "$status"
    if ! LC_ALL=C apt-get -s -o Dir::State::status="$status" install "$1" > "$plan" 2>&1; then
        echo "apt-get -s install: $(cat "$plan")"
        return 1
    fi
    grep -q '^Inst vennamor ' "$plan" || { echo "apt would not install the package: $(cat "$plan")"; return 1; }
    ! grep -q '^Remv ' "$plan" || { echo "apt would remove packages to install it: $(grep '^Remv ' "$plan")"; return 1; }
}
why=$(apt_takes "$deb" /var/lib/dpkg/status) || fail "$why"

# The check itself, with made-up states: a vennamor of each version in dpkg's
# status is no obstacle, while a package that would remove one of this machine's or
# whose dependency no source has is refused.
fake_deb() { # NAME FIELD...: a tiny package with those control fields
    local d="$tmp/fake/$1"
    mkdir -p "$d/DEBIAN"
    { echo "Package: $1"; echo "Version: 1.0"; echo "Architecture: all"; echo "Maintainer: Tests <t@example.invalid>"
      echo "Description: made-up package of the package test"; shift; printf '%s\n' "$@"; } > "$d/DEBIAN/control"
    dpkg-deb -b "$d" "$d.deb" > /dev/null && echo "$d.deb"
}
for installed in 0.9 "$version" 99.0; do
    { cat /var/lib/dpkg/status; printf '\nPackage: vennamor\nStatus: install ok installed\nVersion: %s\nArchitecture: %s\n'\
'Maintainer: Tests <t@example.invalid>\nDescription: made-up\n' "$installed" "$(dpkg-architecture -qDEB_HOST_ARCH)"; } > "$tmp/status-$installed"
    why=$(apt_takes "$deb" "$tmp/status-$installed") || fail "with vennamor $installed installed: $why"
done
victim=lintian # installed for this very test, and nothing of the system needs it
conflicting=$(fake_deb vennamor "Conflicts: $victim") || die "cannot build a made-up package"
unmet=$(fake_deb vennamor "Depends: vennamor-no-such-package") || die "cannot build a made-up package"
! apt_takes "$conflicting" /var/lib/dpkg/status > /dev/null ||
    fail "the apt check takes a package that would remove $victim"
! apt_takes "$unmet" /var/lib/dpkg/status > /dev/null || fail "the apt check takes a package with a missing dependency"

# --- the metadata ------------------------------------------------------------------
root="$tmp/root"
dpkg-deb -x "$deb" "$root" || die "dpkg-deb -x failed"
metainfo=$(ls "$root"/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net "$metainfo" > "$tmp/appstream" 2>&1 ||
    fail "appstreamcli validate: $(cat "$tmp/appstream")"
id=$(sed -n 's|.*<id>\(.*\)</id>.*|\1|p' "$metainfo")
launchable=$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "$metainfo")
[ "$(basename "$metainfo")" = "$id.metainfo.xml" ] || fail "$(basename "$metainfo") is not named by its id $id"
desktop="$root/usr/share/applications/$launchable"
[ -f "$desktop" ] || fail "the launchable $launchable is not in the package"
[ "$launchable" = "$id.desktop" ] || fail "the menu entry $launchable is not named by the id $id"
desktop-file-validate "$desktop" > "$tmp/desktop" 2>&1 || fail "desktop-file-validate: $(cat "$tmp/desktop")"
grep -qxF 'Exec=vennamor' "$desktop" && [ -x "$root/usr/bin/vennamor" ] ||
    fail "the menu entry does not start the packaged /usr/bin/vennamor"
for s in main-window preview; do
    grep -qF "/docs/$s.png</image>" "$metainfo" && [ -f "$source/docs/$s.png" ] ||
        fail "the screenshot docs/$s.png is not named in the metadata"
done
echo "-- metadata and menu entry valid"

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo PASS
