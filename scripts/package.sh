#!/usr/bin/env bash
# Builds the Debian package of Vennamor and leaves vennamor_<version>_<arch>.deb in
# the folder given (default build/package/), whose path it prints last.
#   package.sh [output folder]
# Needs the packages that scripts/install-deps.sh --tests installs. VENNAMOR_PACKAGE_JOBS
# sets the number of parallel build jobs (default: the number of cores).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$here/build/package}"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
jobs="${VENNAMOR_PACKAGE_JOBS:-$(nproc)}"

# dpkg-buildpackage writes its results into the parent folder of the source, so
# the build runs in a copy in a folder of its own.
work="$(mktemp -d "${TMPDIR:-/tmp}/vennamor-package.XXXXXX")"
trap 'rm -rf "$work"' EXIT
src="$work/vennamor"
mkdir "$src"
if git -C "$here" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
  # The files of the working tree as they are, without build folders and what
  # git ignores; a tracked file deleted but not yet committed is left out.
  (cd "$here" && git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf -) | tar -C "$src" -xf -
else
  tar -C "$here" --exclude=./build --exclude=./.git -cf - . | tar -C "$src" -xf -
fi

version="$(dpkg-parsechangelog -l "$src/debian/changelog" -SVersion)"
arch="$(dpkg-architecture -qDEB_HOST_ARCH)"
(
  cd "$src"
  # No debug-symbol package: only the program's own package is handed out.
  DEB_BUILD_OPTIONS="parallel=$jobs noddebs ${DEB_BUILD_OPTIONS:-}" \
    dpkg-buildpackage -b -us -uc
)
deb="vennamor_${version}_${arch}.deb"
cp "$work/$deb" "$out/$deb"
echo "$out/$deb"
