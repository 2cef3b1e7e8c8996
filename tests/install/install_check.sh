#!/bin/sh
# Installs the build into a temporary prefix and checks the desktop
# integration: menu entry (valid), document type (mapped by its glob) and icon.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/tarvex share/applications/org.orlavik.Tarvex.desktop share/mime/packages/org.orlavik.Tarvex.xml \
         share/icons/hicolor/scalable/apps/org.orlavik.Tarvex.svg; do
  [ -f "$prefix/$f" ] || { echo "missing $f"; exit 1; }
done
desktop-file-validate "$prefix/share/applications/org.orlavik.Tarvex.desktop"
grep -qx 'Exec=tarvex %f' "$prefix/share/applications/org.orlavik.Tarvex.desktop"
grep -qx 'MimeType=application/x-tarvex-xtvd;' "$prefix/share/applications/org.orlavik.Tarvex.desktop"
update-mime-database "$prefix/share/mime"
grep -q ':application/x-tarvex-xtvd:\*\.xtvd' "$prefix/share/mime/globs2" || { echo "*.xtvd not in globs2"; exit 1; }
echo "install ok"
