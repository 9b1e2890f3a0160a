#!/bin/sh
# The README's three pictures, committed in doc/manual/ because a repository
# page shows only committed files: the main window, the lending desk and a
# printed label sheet (the label document the program makes, as LibreOffice
# prints it).
#
#   tools/manual/readme_pictures.sh BUILD_DIR
set -eu
build=${1:?usage: readme_pictures.sh BUILD_DIR}
here=$(cd "$(dirname "$0")/../.." && pwd)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
QT_QPA_PLATFORM=offscreen "$build/tovirak-manual-shots" "$here/doc/manual/shots.txt" "$out" \
  --only readme-main --only readme-desk --only readme-label-sheet
cp "$out/readme-main.png" "$here/doc/manual/readme-main.png"
cp "$out/readme-desk.png" "$here/doc/manual/readme-desk.png"
soffice --headless --norestore "-env:UserInstallation=file://$out/profile" \
  --convert-to pdf --outdir "$out" "$out"/readme-label-sheet.doc* >/dev/null
pdftoppm -png -r 60 -f 1 -l 1 -singlefile "$out/readme-label-sheet.pdf" "$out/sheet"
cp "$out/sheet.png" "$here/doc/manual/readme-labels.png"
echo "README pictures written to $here/doc/manual"
