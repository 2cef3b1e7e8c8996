#pragma once
// The menu pictures of a companion's main window (Holvanta, Grivola): SVG
// resources drawn at the edge the screen's resolution asks for.

#include <QString>

#include <utility>
#include <vector>

class QAction;

class TMenuPictures {
public:
    // The edge of the menu pictures at DPI: 16, 24 or 32 pixels, 48 above.
    static int MenuImageSize(int DPI);
    // Draws every picture at MenuImageSize(DPI) into its action's icon.
    void SetMenuImages(int DPI);
    int CurrentMenuImageSize() const { return menuImageSize_; }

protected:
    // `action` shows the SVG resource `resource` from the next SetMenuImages on.
    void AddMenuPicture(QAction* action, const QString& resource) { pictures_.emplace_back(action, resource); }

private:
    std::vector<std::pair<QAction*, QString>> pictures_;
    int menuImageSize_ = 16;
};
