#pragma once
// The chi-square dialog "Χ² evaluation": the regions over which measurement
// and simulation are compared and the method, edited live in the
// program-wide Regions like the fit dialog does. Showing it keeps a copy;
// "&Cancel" puts the copy back (count, bounds, method and the last values)
// and posts chi-square notice 1; "&Ok" swaps reversed bounds and closes.
// Under the method the dialog shows the chi-square of the status bar and
// how its degrees of freedom are counted.

#include "foundation/windowkit/pmform.h"

#include <memory>

class QLabel;
class QPushButton;
class TRegions;
class TRegionsEditor;

class TChi2Form : public TPMForm {
    Q_OBJECT
public:
    explicit TChi2Form(QWidget* parent = nullptr);
    ~TChi2Form() override;

    TRegionsEditor* RegionsEditor;
    QPushButton* OkButton;
    QPushButton* CancelButton;
    // Regions as they were when the dialog was shown.
    std::unique_ptr<TRegions> OldRegions;

    // The chi-square as the status bar shows it ("Χ²: 560.8   Χ²ᵣ: 0.614";
    // empty when there is none) and how its degrees of freedom are counted.
    void ShowChi2(const QString& Value, const QString& Counted);
    QLabel* Chi2Label;

    void SetValues();
    void OkClick();
    void CancelClick();

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;
};

extern TChi2Form* Chi2Form;
