#!/usr/bin/env bash
# Installs the Debian packages that Vennamor needs to build and run; with --tests
# also those its tests, its benchmark and its Debian package need (a print system,
# virtual displays, readers of Word and PDF files, the accessibility buses, the
# packaging tools). Idempotent: when all of them are there it only checks and
# returns. Uses sudo when not run as root.
#
# It never removes a package. The word processor comes in two variants that
# exclude each other (libreoffice-writer and libreoffice-writer-nogui, the same
# for Draw); either serves the program, so the one the machine has is used and the
# nogui one is added only where the machine has neither. Before installing, apt's
# plan is read: when it would remove or downgrade anything, nothing is installed.
#
#   install-deps.sh [--tests] [--dry-run]
#     --tests    the tests' part as well (scripts/test.sh asks for it)
#     --dry-run  print the packages that would be installed, one a line, after the
#                same checks (apt's plan included), and install nothing; with
#                nothing to install, say so on standard error.
#   For tests, with --dry-run only:
#     VENNAMOR_DEPS_INSTALLED  the packages to take as installed (blank-separated)
#                              instead of asking dpkg
#     VENNAMOR_DEPS_PLAN       a file read as apt's plan (apt-get -s output)
#                              instead of asking apt
set -euo pipefail

dry_run=false
tests=false
for arg in "$@"; do
  case $arg in
    --dry-run) dry_run=true ;;
    --tests) tests=true ;;
    -h | --help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    *) echo "install-deps.sh: unknown argument $arg (try --help)" >&2; exit 2 ;;
  esac
done
if ! $dry_run && { [ -n "${VENNAMOR_DEPS_INSTALLED+set}" ] || [ -n "${VENNAMOR_DEPS_PLAN+set}" ]; }; then
  # Made-up states must never lead to a real install.
  echo "install-deps.sh: VENNAMOR_DEPS_INSTALLED and VENNAMOR_DEPS_PLAN work with --dry-run only" >&2
  exit 2
fi

# What the program needs to build and run.
packages=(
  # build (build-essential as well: dpkg-buildpackage refuses to build without it)
  build-essential g++ make cmake pkg-config
  qt6-base-dev qt6-base-dev-tools libgl-dev
  # Qt's own texts in the user's language (the file and print dialogs, the boxes'
  # buttons)
  qt6-translations-l10n
  # the SDK of the word processor, driven over UNO (the word processor itself is
  # chosen below)
  libreoffice-dev
  # metric twins of Arial (the windows' font) and Calibri (the labels' font)
  fonts-liberation fonts-crosextra-carlito
  # the print system's client library (the print system itself is the machine's)
  libcups2-dev
  # the opener of the maker's home page, which a start opens now and then
  xdg-utils
)
# What the tests, the benchmark and the Debian package need besides.
test_packages=(
  # Qt SVG for the tool that draws the scalable icon and its test
  qt6-svg-dev
  # tests: independent readers of Word 97 files and of PDF pages, a virtual display
  antiword catdoc poppler-utils xvfb xauth xdotool x11-utils libxkbcommon-x11-0
  # the real-display test's screenshot and close tool (Xlib)
  libx11-dev
  # the screen reader's view: the accessibility buses and registry, their reader
  # for the tests, and the session bus the test starts
  at-spi2-core python3-pyatspi dbus-daemon
  # printing: the print system, its commands, and the PDF printers the tests set up
  # in a print system of their own
  cups cups-client printer-driver-cups-pdf cups-filters
  # tests: the checker of freedesktop menu entries, the formatter the tree is kept in,
  # the ACL tools (setfacl, getfacl) that show a saved file keeps its ACL
  desktop-file-utils clang-format acl
  # the formatter that checks the manual page
  groff-base
  # tests: the program on Wayland (a compositor, its screenshots, keys, Qt's Wayland platform, the pointer tool's build)
  sway grim wtype qt6-wayland libwayland-dev
  # the Debian package and its tests: the build tools, its checkers (lintian,
  # the AppStream validator)
  debhelper dpkg-dev fakeroot lintian appstream
)
if $tests; then packages+=("${test_packages[@]}"); fi

fed=" $(tr -s ' \t\n' '   ' <<<"${VENNAMOR_DEPS_INSTALLED:-}") "
installed() {
  if [ -n "${VENNAMOR_DEPS_INSTALLED+set}" ]; then
    case $fed in *" $1 "*) return 0 ;; esac
    return 1
  fi
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# The word processor and the page export (Draw). The variant follows the office
# core that is there, so a full suite gets the full component and a headless one
# the nogui one; a machine without any office gets the headless variant.
variant=-nogui
if installed libreoffice-core; then variant=""; fi
for part in writer draw; do
  if ! installed "libreoffice-$part" && ! installed "libreoffice-$part-nogui"; then
    packages+=("libreoffice-$part$variant")
  fi
done

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  if $dry_run; then echo "nothing to install" >&2; fi
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
apt_args=(install -y --no-install-recommends)
if ! $dry_run; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
fi

# apt's plan, read before anything is installed.
if [ -n "${VENNAMOR_DEPS_PLAN+set}" ]; then
  plan=$(cat "$VENNAMOR_DEPS_PLAN")
elif ! plan=$(LC_ALL=C apt-get -s "${apt_args[@]}" "${missing[@]}" 2>&1); then
  echo "$plan" >&2
  echo "install-deps.sh: apt cannot plan the installation of: ${missing[*]}" >&2
  exit 1
fi
# "Remv NAME [VERSION]" is a removal in apt's plan; its format is not translated.
removed=$(awk '$1 == "Remv" { print $2 }' <<<"$plan")
if [ -n "$removed" ]; then
  {
    echo "install-deps.sh: nothing was installed: to install ${missing[*]}"
    echo "apt would remove these packages of this machine:"
    # Why: which incoming packages and each removed one exclude each other (in
    # either package's Conflicts or Breaks). One apt-cache call: a plan may
    # bring in hundreds of packages.
    incoming=$(awk '$1 == "Inst" { print $2 }' <<<"$plan")
    # shellcheck disable=SC2086
    pairs=$(LC_ALL=C apt-cache show --no-all-versions $removed $incoming 2>/dev/null | awk '
      /^Package:/ { name = $2 }
      /^(Conflicts|Breaks):/ {
        sub(/^[^:]*:/, ""); n = split($0, alts, /[,|]/)
        for (i = 1; i <= n; i++) { split(alts[i], w, " "); if (w[1] != "") print name, w[1] }
      }' || true)
    for r in $removed; do
      why=""
      for p in $incoming; do
        if grep -qxF -e "$p $r" -e "$r $p" <<<"$pairs"; then why+=" $p"; fi
      done
      if [ -n "$why" ]; then
        echo "  $r (it cannot stay beside${why}, which would come in)"
      else
        echo "  $r (it cannot stay beside the packages that would come in)"
      fi
    done
    echo "Vennamor works with either variant of LibreOffice (libreoffice-writer or"
    echo "libreoffice-writer-nogui, libreoffice-draw or libreoffice-draw-nogui): install what"
    echo "is missing with the variant you keep, then run this script again."
  } >&2
  exit 1
fi

# "Inst NAME [OLD] (NEW ...)" replaces OLD; apt would refuse a downgrade without
# --allow-downgrades, but say so here before anything is installed.
downgraded=$(awk '$1 == "Inst" && $3 ~ /^\[/ { v = $4; sub(/^\(/, "", v); print $2, substr($3, 2, length($3) - 2), v }' <<<"$plan" |
  while read -r name old new; do
    if dpkg --compare-versions "$new" lt "$old"; then echo "  $name ($old to $new)"; fi
  done)
if [ -n "$downgraded" ]; then
  {
    echo "install-deps.sh: nothing was installed: to install ${missing[*]}"
    echo "apt would downgrade these packages of this machine:"
    echo "$downgraded"
  } >&2
  exit 1
fi

if $dry_run; then
  printf '%s\n' "${missing[@]}"
  exit 0
fi
# --no-remove: apt itself aborts should its plan have changed since it was read.
DEBIAN_FRONTEND=noninteractive $sudo apt-get "${apt_args[@]}" --no-remove "${missing[@]}"
