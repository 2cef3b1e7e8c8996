#pragma once
// What the companions' about boxes share: on a white panel the program's
// picture (48 pixels at 120 DPI) with its name and version beside it, the
// companion's own lines below, then the two lines of the legal notice, and
// an "&OK" button. The version and the notice are filled on every showing.
//
//   class TAboutBox : public TCompanionAboutBox {
//       TAboutBox() : TCompanionAboutBox("Grivola", ":/grivola/grivola.svg") { AddLine("..."); }
//   };

#include "foundation/windowkit/pmform.h"

#include <QString>

class QLabel;
class QPushButton;
class QVBoxLayout;

class TCompanionAboutBox : public TPMForm {
    Q_OBJECT
public:
    ~TCompanionAboutBox() override;

    QLabel* IconImage;
    QLabel* ProductLabel;
    QLabel* VersionLabel;
    QLabel* CopyrightLabel1;
    QLabel* CopyrightLabel2;
    QPushButton* OKButton;

    // Fills the version and the legal notice (runs on every showing).
    virtual void FormShow();
    void SetPixelsPerInch(int DPI) override;

protected:
    // Product: the name shown; IconResource: the program's picture.
    TCompanionAboutBox(const QString& Product, const QString& IconResource, QWidget* parent);
    // A line of the companion's own, below those added before; Gap: space
    // above it in pixels.
    QLabel* AddLine(const QString& Text, int Gap = 0);

    void showEvent(QShowEvent* event) override;

private:
    QString iconResource_;
    QWidget* panel_;
    QVBoxLayout* lines_;
};
