#!/usr/bin/env bash
# Turns labels.fodt (and the picture it shows, label-picture.jpg) into labels.dot, the
# Word 97-2003 template the program embeds. Run by hand after changing the source;
# commit the new labels.dot with it.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
soffice="${SOFFICE:-soffice}"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The source links the picture by name, so it stays readable; the copy that is
# converted carries it inline, since the office would otherwise keep only a link.
picture="$(base64 -w0 "$here/label-picture.jpg")"
PICTURE="$picture" perl -pe \
  's{<draw:image xlink:href="label-picture\.jpg"[^>]*/>}{<draw:image><office:binary-data>$ENV{PICTURE}</office:binary-data></draw:image>}g' \
  "$here/labels.fodt" >"$work/labels.fodt"
if [ "$(grep -c '<office:binary-data>' "$work/labels.fodt")" -ne 30 ]; then
  echo "labels.fodt should show label-picture.jpg in thirty places" >&2
  exit 1
fi

# A profile of our own, so a running office or the user's settings play no part.
"$soffice" -env:UserInstallation="file://$work/profile" --headless --norestore --nologo \
  --convert-to 'dot:MS Word 97 Vorlage' --outdir "$work/out" "$work/labels.fodt" >"$work/log" 2>&1 || {
  cat "$work/log" >&2
  exit 1
}
if [ ! -s "$work/out/labels.dot" ]; then
  echo "the office wrote no labels.dot:" >&2
  cat "$work/log" >&2
  exit 1
fi
cp "$work/out/labels.dot" "$here/labels.dot"
echo "wrote $here/labels.dot ($(stat -c %s "$here/labels.dot") bytes)"
