#!/bin/sh
# Removes an installed Vennamor: every file that `cmake --install` listed in its
# manifest, then the program's own folder once it is empty.
#   sh packaging/uninstall.sh [build/install_manifest.txt]
set -u
manifest=${1:-build/install_manifest.txt}
if [ ! -r "$manifest" ]; then
    echo "uninstall: cannot read $manifest (it is written by cmake --install in the build folder)" >&2
    exit 1
fi

status=0
programdir=""
while IFS= read -r file || [ -n "$file" ]; do
    [ -n "$file" ] || continue
    case $file in
        /*) ;;
        *) echo "uninstall: skipping $file: not an absolute path" >&2; status=1; continue ;;
    esac
    if [ -e "$file" ] || [ -L "$file" ]; then
        rm -f -- "$file" || status=1
    fi
    dir=$(dirname -- "$file")
    # Only the program's folder is ours alone; bin/, share/applications/ and the
    # icon theme are shared with other programs and stay.
    if [ "$(basename -- "$dir")" = vennamor ]; then
        programdir="$dir"
    fi
done < "$manifest"

if [ -n "$programdir" ] && [ -d "$programdir" ]; then
    if ! rmdir -- "$programdir" 2>/dev/null; then
        echo "uninstall: $programdir still holds files not installed by Vennamor (a skin?); left in place" >&2
    fi
fi
exit $status
