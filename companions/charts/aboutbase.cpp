/*
 * Builds the about box that companion programs share, as a white panel on the form's body with a
 * centred OK button under it that accepts the dialog. The constructor lays out the widgets once,
 * and subclasses append their own text through AddLine into a column between the heading and the
 * legal notice. Each showEvent calls FormShow first, so the version and the notice are refreshed
 * before the base class shows the box. SetPixelsPerInch redraws the icon at 48 pixels times the
 * resolution's scale factor.
 */
#include "companions/charts/aboutbase.h"

#include "foundation/version.h"
#include "foundation/windowkit/scalefactor.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

TCompanionAboutBox::TCompanionAboutBox(const QString& Product, const QString& IconResource, QWidget* parent)
    : TPMForm(parent), iconResource_(IconResource)
{
    setObjectName("AboutBox");
    setWindowTitle("Info");
    auto* layout = new QVBoxLayout(Body());

    panel_ = new QWidget(Body());
    // The palette's white only reaches the screen when the panel fills its own background.
    panel_->setAutoFillBackground(true);
    QPalette white = panel_->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    panel_->setPalette(white);

    IconImage = new QLabel(panel_);
    IconImage->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    ProductLabel = new QLabel(Product, panel_);
    QFont big = ProductLabel->font();
    big.setBold(true);
    // The name is 1.6 times the base size, so a 9 point font becomes 14.4 points.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    ProductLabel->setFont(big);
    VersionLabel = new QLabel(panel_);
    CopyrightLabel1 = new QLabel(panel_);
    CopyrightLabel2 = new QLabel(panel_);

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

    // AddLine appends here, so added lines always land above the legal notice, whatever order they
    // are added in.
    lines_ = new QVBoxLayout;
    lines_->setSpacing(2);
    auto* text = new QVBoxLayout(panel_);
    text->setContentsMargins(16, 16, 16, 16);
    text->addLayout(head);
    text->addSpacing(12);
    text->addLayout(lines_);
    text->addSpacing(12);
    text->addWidget(CopyrightLabel1);
    text->addWidget(CopyrightLabel2);
    layout->addWidget(panel_, 1);

    OKButton = new QPushButton("&OK", Body());
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    auto* foot = new QHBoxLayout;
    foot->addStretch(1);
    foot->addWidget(OKButton);
    foot->addStretch(1);
    layout->addLayout(foot);
    // Called in the constructor, this runs TCompanionAboutBox's own override, not a subclass's. It
    // must come last because it needs IconImage.
    SetPixelsPerInch(PixelsPerInch());
}

TCompanionAboutBox::~TCompanionAboutBox() = default;

QLabel* TCompanionAboutBox::AddLine(const QString& Text, int Gap)
{
    auto* label = new QLabel(Text, panel_);
    // A Gap of zero or less adds no space.
    if (Gap > 0)
        lines_->addSpacing(Gap);
    lines_->addWidget(label);
    return label;
}

void TCompanionAboutBox::FormShow()
{
    VersionLabel->setText(QString::fromStdString("Version " + Progver::ProgramVersion()));
    std::string line1, line2;
    Progver::CopyrightStringEx("", line1, line2);
    CopyrightLabel1->setText(QString::fromStdString(line1));
    CopyrightLabel2->setText(QString::fromStdString(line2));
    // An empty second line is hidden so it leaves no blank row.
    CopyrightLabel2->setVisible(!line2.empty());
}

void TCompanionAboutBox::showEvent(QShowEvent* event)
{
    FormShow();
    TPMForm::showEvent(event);
}

void TCompanionAboutBox::SetPixelsPerInch(int DPI)
{
    TPMForm::SetPixelsPerInch(DPI);
    // With a scale factor of 1.5 the edge is 72 pixels.
    const int edge = int(std::lround(48 * Uscalefactor::ScaleFactor(DPI)));
    IconImage->setPixmap(QIcon(iconResource_).pixmap(edge, edge));
    // The fixed size keeps the label from stretching in the heading row.
    IconImage->setFixedSize(edge, edge);
}
