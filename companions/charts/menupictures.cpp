/*
 * Gives every registered action its SVG redrawn as a pixmap at an edge chosen from the resolution,
 * with sizes above 32 becoming 48.
 */
#include "companions/charts/menupictures.h"

#include "foundation/windowkit/scalefactor.h"

#include <QAction>
#include <QIcon>

int TMenuPictures::MenuImageSize(int DPI)
{
    const int size = Uscalefactor::MenuImageSize(DPI);
    return size <= 32 ? size : 48;
}

void TMenuPictures::SetMenuImages(int DPI)
{
    menuImageSize_ = MenuImageSize(DPI);
    for (const auto& [action, resource] : pictures_)
        action->setIcon(QIcon(QIcon(resource).pixmap(menuImageSize_, menuImageSize_)));
}
