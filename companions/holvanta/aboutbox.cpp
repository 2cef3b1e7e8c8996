/*
 * Holvanta's about box adds a description line and a TARVEX version line, whose text FormShow
 * fills from TARVEXVersion each time the box is shown.
 */
#include "companions/holvanta/aboutbox.h"

#include <QLabel>

namespace Holvanta {

TAboutBox::TAboutBox(QWidget* parent) : TCompanionAboutBox("HOLVANTA", ProgramIconResource, parent)
{
    AddLine("Depth resolution of ion-beam analysis measurements");
    TARVEXVersionLabel = AddLine("");
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::FormShow()
{
    TCompanionAboutBox::FormShow();
    TARVEXVersionLabel->setText(QString::fromStdString("Calculations by TARVEX " + TARVEXVersion));
}

} // namespace Holvanta
