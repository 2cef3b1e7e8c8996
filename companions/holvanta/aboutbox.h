#pragma once
// Holvanta's about box: the program's picture, name and version, the
// version of the TARVEX that calculates, and the legal notice.

#include "foundation/windowkit/pmform.h"

#include <string>

class QLabel;
class QPushButton;

namespace Holvanta {

// The program's icon (a Qt resource, also used by the desktop entry).
inline constexpr const char* ProgramIconResource = ":/holvanta/holvanta.svg";

class TAboutBox : public TPMForm {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);
    ~TAboutBox() override;

    // TARVEX's version text, set before showing.
    std::string TARVEXVersion;

    QLabel* IconImage;
    QLabel* ProductLabel;
    QLabel* VersionLabel;
    QLabel* TARVEXVersionLabel;
    QLabel* CopyrightLabel1;
    QLabel* CopyrightLabel2;
    QPushButton* OKButton;

    // Fills the labels (runs on every showing).
    void FormShow();
    void SetPixelsPerInch(int DPI) override;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace Holvanta
