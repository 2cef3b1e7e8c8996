/*
 * Builds two stacked arrow buttons that repeat while held and turns their clicks into the Up and
 * Down signals; the stored position is never changed by a click, only clamped into the range by
 * SetRange and SetPosition.
 */
#include "desktop/dialogs/updown.h"

#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

TUpDown::TUpDown(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto make = [&](Qt::ArrowType arrow, const char* name) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setArrowType(arrow);
        b->setAutoRepeat(true);
        b->setFixedSize(18, 12);
        b->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(b);
        return b;
    };
    UpButton = make(Qt::UpArrow, "UpButton");
    DownButton = make(Qt::DownArrow, "DownButton");
    connect(UpButton, &QToolButton::clicked, this, &TUpDown::Up);
    connect(DownButton, &QToolButton::clicked, this, &TUpDown::Down);
}

void TUpDown::SetRange(int Min, int Max)
{
    min_ = Min;
    // An inverted range collapses to Min: SetRange(5, 2) gives 5..5, and the position becomes 5.
    max_ = std::max(Min, Max);
    position_ = std::clamp(position_, min_, max_);
}

void TUpDown::SetPosition(int Value) { position_ = std::clamp(Value, min_, max_); }
