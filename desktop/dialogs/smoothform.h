#pragma once
// The smoothing dialog "Smoothing of Experimental Data": whether the
// smoothed copy of the measured spectrum is shown, and the width of the
// smoothing window in channels (odd, 3..8193). The check box posts smoothing
// notice 1, a new width notice 2; the main window shows or hides the smoothed
// series or recalculates it with SmoothWindowWidth. Documents keep the width.

#include "foundation/windowkit/pmform.h"

class QCheckBox;
class TNumEdit;
class TUpDown;

class TSmoothForm : public TPMForm {
    Q_OBJECT
public:
    static constexpr int MinWidth = 3;
    static constexpr int MaxWidth = 8192;

    explicit TSmoothForm(QWidget* parent = nullptr);
    ~TSmoothForm() override;

    // Channels; odd.
    int SmoothWindowWidth = 5;

    QCheckBox* ShowSmoothedSpectrumCheck;
    TNumEdit* WindowWidthEdit;
    TUpDown* UpDown;

    // The width of a new document.
    void Reset() { SmoothWindowWidth = 5; }
    // The width for a typed value: rounded, kept within MinWidth..MaxWidth,
    // an even result raised by one (so 8192 gives 8193).
    static int ValidWidth(double Value);
    void SetValues();

protected:
    void showEvent(QShowEvent* event) override;
};

extern TSmoothForm* SmoothForm;
