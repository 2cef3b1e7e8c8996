#!/bin/sh
# Installs the build into a temporary prefix and checks the desktop
# integration: menu entry (valid), document type (mapped by its glob), icons
# (SVG and PNG at 48 and 256 pixels), the example document and Grivola's
# menu entry and icon.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
for f in bin/tarvex share/applications/org.orlavik.Tarvex.desktop share/mime/packages/org.orlavik.Tarvex.xml \
         share/icons/hicolor/scalable/apps/org.orlavik.Tarvex.svg share/tarvex/Examples/Au-on-Si.xtvd \
         share/icons/hicolor/48x48/apps/org.orlavik.Tarvex.png share/icons/hicolor/256x256/apps/org.orlavik.Tarvex.png; do
  [ -f "$prefix/$f" ] || { echo "missing $f"; exit 1; }
done
desktop-file-validate "$prefix/share/applications/org.orlavik.Tarvex.desktop"
grep -qx 'Exec=tarvex %f' "$prefix/share/applications/org.orlavik.Tarvex.desktop"
grep -qx 'MimeType=application/x-tarvex-xtvd;' "$prefix/share/applications/org.orlavik.Tarvex.desktop"
# Grivola: program, menu entry (valid, opening the file it is given) and icon.
for f in bin/grivola share/applications/org.orlavik.Grivola.desktop share/icons/hicolor/scalable/apps/org.orlavik.Grivola.svg; do
  [ -f "$prefix/$f" ] || { echo "missing $f"; exit 1; }
done
desktop-file-validate "$prefix/share/applications/org.orlavik.Grivola.desktop"
grep -qx 'Exec=grivola %f' "$prefix/share/applications/org.orlavik.Grivola.desktop"
grep -qx 'Icon=org.orlavik.Grivola' "$prefix/share/applications/org.orlavik.Grivola.desktop"
grep -qx 'Categories=Science;Physics;' "$prefix/share/applications/org.orlavik.Grivola.desktop"
# The PNG icons are pictures of their size.
for size in 48 256; do
  [ "$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${size}x${size}/apps/org.orlavik.Tarvex.png")" = "${size}x${size}" ] ||
    { echo "icon at $size pixels has the wrong size"; exit 1; }
done
update-mime-database "$prefix/share/mime"
grep -q ':application/x-tarvex-xtvd:\*\.xtvd' "$prefix/share/mime/globs2" || { echo "*.xtvd not in globs2"; exit 1; }
# Holvanta: program, menu entry, icon and activation file.
for f in bin/holvanta share/applications/org.orlavik.Holvanta.desktop \
         share/icons/hicolor/scalable/apps/org.orlavik.Holvanta.svg share/dbus-1/services/org.orlavik.Holvanta.service \
         share/dbus-1/interfaces/org.orlavik.Holvanta.IApp.xml share/dbus-1/interfaces/org.orlavik.Holvanta.IDepthResolutions.xml; do
  [ -f "$prefix/$f" ] || { echo "missing $f"; exit 1; }
done
desktop-file-validate "$prefix/share/applications/org.orlavik.Holvanta.desktop"
grep -qx 'Exec=holvanta %f' "$prefix/share/applications/org.orlavik.Holvanta.desktop"
grep -qx 'Icon=org.orlavik.Holvanta' "$prefix/share/applications/org.orlavik.Holvanta.desktop"
grep -qx 'Categories=Science;Physics;' "$prefix/share/applications/org.orlavik.Holvanta.desktop"
grep -qx "Exec=$prefix/bin/holvanta -Embedding" "$prefix/share/dbus-1/services/org.orlavik.Holvanta.service"
echo "install ok"
