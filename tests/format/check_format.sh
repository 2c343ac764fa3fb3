#!/usr/bin/env bash
# Fails when a C++ file of the source tree differs from what the committed
# .clang-format makes of it, and names the files.
set -uo pipefail
source_dir="$1"
cd "$source_dir" || exit 1
command -v clang-format >/dev/null || { echo "clang-format is not installed"; exit 1; }
[ -f .clang-format ] || { echo "no .clang-format in $source_dir"; exit 1; }
mapfile -d '' files < <(find app bench common labels preview resources tests \
  \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
[ ${#files[@]} -gt 0 ] || { echo "no C++ files found under $source_dir"; exit 1; }
bad=()
for f in "${files[@]}"; do
  clang-format --dry-run --Werror --style=file "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "Not formatted by .clang-format (run: clang-format -i FILE):"
  printf '  %s\n' "${bad[@]}"
  exit 1
fi
echo "${#files[@]} files formatted as .clang-format says"
