#include "companions/holvanta/aboutbox.h"

#include "foundation/version.h"
#include "foundation/windowkit/scalefactor.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace Holvanta {

TAboutBox::TAboutBox(QWidget* parent) : TPMForm(parent)
{
    setObjectName("AboutBox");
    setWindowTitle("Info");
    auto* layout = new QVBoxLayout(Body());

    auto* panel = new QWidget(Body());
    panel->setAutoFillBackground(true);
    QPalette white = panel->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    panel->setPalette(white);

    IconImage = new QLabel(panel);
    IconImage->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    ProductLabel = new QLabel("HOLVANTA", panel);
    QFont big = ProductLabel->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.6);
    ProductLabel->setFont(big);
    VersionLabel = new QLabel(panel);
    auto* purpose = new QLabel("Depth resolution of ion-beam analysis measurements", panel);
    TARVEXVersionLabel = new QLabel(panel);
    CopyrightLabel1 = new QLabel(panel);
    CopyrightLabel2 = new QLabel(panel);

    // Name at the top of the picture, version at its bottom.
    auto* beside = new QVBoxLayout;
    beside->setSpacing(0);
    beside->addWidget(ProductLabel, 0, Qt::AlignTop);
    beside->addStretch(1);
    beside->addWidget(VersionLabel, 0, Qt::AlignBottom);
    auto* head = new QHBoxLayout;
    head->addWidget(IconImage, 0, Qt::AlignTop);
    head->addSpacing(12);
    head->addLayout(beside, 1);

    auto* text = new QVBoxLayout(panel);
    text->setContentsMargins(16, 16, 16, 16);
    text->addLayout(head);
    text->addSpacing(12);
    text->addWidget(purpose);
    text->addWidget(TARVEXVersionLabel);
    text->addSpacing(12);
    text->addWidget(CopyrightLabel1);
    text->addWidget(CopyrightLabel2);
    layout->addWidget(panel, 1);

    OKButton = new QPushButton("&OK", Body());
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* foot = new QHBoxLayout;
    foot->addStretch(1);
    foot->addWidget(OKButton);
    foot->addStretch(1);
    layout->addLayout(foot);
    SetPixelsPerInch(PixelsPerInch());
}

TAboutBox::~TAboutBox() = default;

void TAboutBox::FormShow()
{
    VersionLabel->setText(QString::fromStdString("Version " + Progver::ProgramVersion()));
    TARVEXVersionLabel->setText(QString::fromStdString("Calculations by TARVEX " + TARVEXVersion));
    std::string line1, line2;
    Progver::CopyrightStringEx("", line1, line2);
    CopyrightLabel1->setText(QString::fromStdString(line1));
    CopyrightLabel2->setText(QString::fromStdString(line2));
    CopyrightLabel2->setVisible(!line2.empty());
}

void TAboutBox::showEvent(QShowEvent* event)
{
    FormShow();
    TPMForm::showEvent(event);
}

void TAboutBox::SetPixelsPerInch(int DPI)
{
    TPMForm::SetPixelsPerInch(DPI);
    const int edge = int(std::lround(48 * Uscalefactor::ScaleFactor(DPI)));
    IconImage->setPixmap(QIcon(ProgramIconResource).pixmap(edge, edge));
    IconImage->setFixedSize(edge, edge);
}

} // namespace Holvanta
