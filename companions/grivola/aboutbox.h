#pragma once
// Grivola's about box: the program's picture, name and version, who makes
// it, and the legal notice.

#include "companions/charts/aboutbase.h"

namespace Grivola {

// The program's icon (a Qt resource, also installed for the desktop entry).
inline constexpr const char* ProgramIconResource = ":/grivola/grivola.svg";

class TAboutBox : public TCompanionAboutBox {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    QLabel* AuthorLabel;
    QLabel* MakerLabel;
    QLabel* AddressLabel;
    QLabel* MailLabel;
};

// The program's instance (made at start-up); nullptr when there is none.
extern TAboutBox* AboutBox;

} // namespace Grivola
