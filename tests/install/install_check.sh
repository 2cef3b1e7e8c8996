#!/bin/sh
# Installs the build into a temporary prefix and checks the desktop
# integration: menu entry (valid), document type (mapped by its glob), icons
# (SVG and PNG at 48 and 256 pixels), the example document, Grivola's
# menu entry and icon, and that a double click on a document opens Tarvex
# while the companions stay in "Open with".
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
# A double click opens Tarvex: the desktop's default for the document type,
# asked as the desktop asks (GLib needs the programs on PATH to offer them).
home=$prefix/home
mkdir -p "$home/config"
update-desktop-database "$prefix/share/applications"
ask() {
  env -i PATH="$prefix/bin:/usr/bin:/bin" HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_DATA_HOME="$prefix/share" XDG_DATA_DIRS=/usr/share "$@"
}
answer=$(ask gio mime application/x-tarvex-xtvd)
echo "$answer" | head -1 | grep -q 'org\.orlavik\.Tarvex\.desktop' ||
  { echo "the default for .xtvd is not Tarvex:"; echo "$answer"; exit 1; }
for companion in Grivola Holvanta; do
  echo "$answer" | grep -q "org\.orlavik\.$companion\.desktop" || { echo "$companion is not offered for .xtvd"; exit 1; }
done
if command -v xdg-mime >/dev/null 2>&1; then
  [ "$(ask xdg-mime query default application/x-tarvex-xtvd)" = org.orlavik.Tarvex.desktop ] ||
    { echo "xdg-mime names another default for .xtvd"; exit 1; }
fi
# A second install into a prefix whose mimeapps.list holds the user's own
# lines keeps them, adds the default once, and leaves a default the user
# chose for the type alone.
list=$prefix/share/applications/mimeapps.list
printf '[Added Associations]\ntext/plain=org.example.Editor.desktop;\n\n[Default Applications]\nimage/png=org.example.Viewer.desktop;\n' >"$list"
cmake --install "$build" --prefix "$prefix" >/dev/null
cmake --install "$build" --prefix "$prefix" >/dev/null
[ "$(grep -c '^application/x-tarvex-xtvd=' "$list")" = 1 ] || { echo "default not added exactly once:"; cat "$list"; exit 1; }
grep -qx 'application/x-tarvex-xtvd=org.orlavik.Tarvex.desktop;' "$list" || { echo "default not Tarvex:"; cat "$list"; exit 1; }
grep -qx 'text/plain=org.example.Editor.desktop;' "$list" && grep -qx 'image/png=org.example.Viewer.desktop;' "$list" ||
  { echo "the user's lines were lost:"; cat "$list"; exit 1; }
printf '[Default Applications]\napplication/x-tarvex-xtvd=org.orlavik.Grivola.desktop;\n' >"$list"
cmake --install "$build" --prefix "$prefix" >/dev/null
grep -qx 'application/x-tarvex-xtvd=org.orlavik.Grivola.desktop;' "$list" && [ "$(grep -c 'x-tarvex-xtvd' "$list")" = 1 ] ||
  { echo "the user's own default was replaced:"; cat "$list"; exit 1; }
echo "install ok"
