#pragma once
// Holvanta's about box: the program's picture, name and version, the
// version of the TARVEX that calculates, and the legal notice.

#include "companions/charts/aboutbase.h"

#include <string>

namespace Holvanta {

// The program's icon (a Qt resource, also used by the desktop entry).
inline constexpr const char* ProgramIconResource = ":/holvanta/holvanta.svg";

class TAboutBox : public TCompanionAboutBox {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    // TARVEX's version text, set before showing.
    std::string TARVEXVersion;

    QLabel* TARVEXVersionLabel;

    void FormShow() override;
};

} // namespace Holvanta
