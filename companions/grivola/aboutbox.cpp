/*
 * Builds Grivola's about box with four added text lines and records the first instance in the
 * global AboutBox, which the destructor clears only while it still points here.
 */
#include "companions/grivola/aboutbox.h"

#include <QLabel>

namespace Grivola {

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox(QWidget* parent) : TCompanionAboutBox("Grivola", ProgramIconResource, parent)
{
    if (!AboutBox)
        AboutBox = this;
    AuthorLabel = AddLine("Charts of the TARVEX calculation log");
    MakerLabel = AddLine("Made by the TARVEX developers", 8);
    AddressLabel = AddLine("Ships with TARVEX; see its README for help");
    MailLabel = AddLine("Questions and reports go to where you obtained TARVEX");
}

TAboutBox::~TAboutBox()
{
    if (AboutBox == this)
        AboutBox = nullptr;
}

} // namespace Grivola
