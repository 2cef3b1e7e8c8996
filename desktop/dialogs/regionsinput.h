#pragma once
// The fit regions as the fit and chi-square dialogs edit them: the number of
// regions, one row of lower and upper channel per region (rows above the
// count hidden) and the chi-square method ("Channels", "Integrals"). Every
// entry goes straight into the program-wide Regions and posts a chi-square
// notice: code 1 for the count and the bounds, code 2 for the method.

#include <QObject>

#include <array>
#include <memory>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QScrollArea;
class QWidget;
class TNumEdit;

// One row of the region list.
class TRegionInput {
public:
    TRegionInput(QWidget* parent, int RegionNumber);

    int RegionNumber;
    QLabel* RegionNumberLabel;
    QLabel* ChanMinLabel;
    TNumEdit* ChanMinEdit;
    QLabel* ChanMaxLabel;
    TNumEdit* ChanMaxEdit;

    void SetVisible(bool Value);
    bool Visible() const { return visible_; }

private:
    bool visible_ = true;
};

class TRegionsEditor : public QObject {
    Q_OBJECT
public:
    static constexpr int MaxRows = 20;

    // The count box, the rows in a scroll box and the method group, children of parent.
    explicit TRegionsEditor(QWidget* parent);

    TNumEdit* NumRegionsEdit;
    QScrollArea* ScrollBox;
    QGroupBox* Chi2MethodBox;
    QButtonGroup* Chi2MethodGroup;
    // Row i, 1..MaxRows.
    TRegionInput& RegionInput(int i) { return *rows_.at(size_t(i)); }

    // Shows Regions.
    void SetValues();
    // Swaps the reversed bounds of the used regions.
    static void NormalizeRegions();

private:
    std::array<std::unique_ptr<TRegionInput>, MaxRows + 1> rows_{}; // the editor owns the rows
};
