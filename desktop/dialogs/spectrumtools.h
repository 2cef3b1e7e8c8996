#pragma once
// The spectrum tools of the "Too&ls" menu, each working on a series shown in
// the main window's chart:
//   TIntegrateForm       "Integrate Spectrum": the sum of counts between two channels;
//   TDataReaderForm      "Data Reader": counts and energies at one channel;
//   TNearestElementForm  "Nearest Elements": the isotopes whose scattering lands at a channel.
// Each lists the chart's shown series that hold data, remembers the chosen
// series and its channels between showings, and marks them on the chart;
// closing the tool removes its marks. SetValues(chart) refreshes a visible
// tool (a hidden one does nothing): the main window runs it whenever the
// chart's series change. With no series the tool shows "-" and draws nothing.
//
// The remembered channels follow a change of the channel width of the
// spectra (resizing the measurement):
//   ScaleSpectrumToolChannels(0.5);    // channel c becomes round(c * 0.5)
//   MainForm->UpdateSpectrumForms();

#include "desktop/chart/rbschart.h"
#include "foundation/windowkit/pmform.h"

#include <QPointer>

class QComboBox;
class QLabel;
class TNumEdit;
class TUpDown;

class TSpectrumToolForm : public TPMForm {
    Q_OBJECT
public:
    // The chart the tool works on (none until the first refresh).
    QPointer<TRBSChart> RBSChart;
    // Index into the listed series; -1 when none is chosen.
    int ActiveSpectrum = -1;
    int MaxChannel = 8192;
    QComboBox* SpectrumCombo;

    // Refreshes the visible tool from Chart; nothing while hidden.
    virtual void SetValues(TRBSChart* Chart) = 0;
    // Multiplies the remembered channels by Factor (rounded, kept >= the
    // lowest channel the tool accepts). The caller refreshes afterwards.
    virtual void ScaleChannels(double Factor) = 0;

protected:
    TSpectrumToolForm(QWidget* parent, const char* Name, const QString& Caption);
    // The chart's shown series with data into the combo; ActiveSpectrum kept
    // when it still exists, else the first series (-1 when there is none).
    // Returns the chosen series or nullptr.
    QCPGraph* FillSpectrumCombo(TRBSChart* Chart);
    // A row "caption  [edit][up-down]" added to the grid of the body.
    void AddChannelRow(class QGridLayout* grid, int row, const QString& caption, TNumEdit*& edit, TUpDown*& upDown,
                       const QString& hint);
    // "&Close" and "&Help" under the body's controls.
    void AddButtons(class QBoxLayout* layout);
    // Removes the tool's marks from the chart.
    virtual void HideMarks() = 0;
    void Refresh() { SetValues(RBSChart); }

    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
};

class TIntegrateForm : public TSpectrumToolForm {
    Q_OBJECT
public:
    explicit TIntegrateForm(QWidget* parent = nullptr);
    ~TIntegrateForm() override;

    // Lower and upper channel.
    int Min = 1;
    int Max = 8192;

    TNumEdit* FromEdit;
    TUpDown* FromUpDown;
    TNumEdit* ToEdit;
    TUpDown* ToUpDown;
    QLabel* IntegralLabel;

    void SetValues(TRBSChart* Chart) override;
    void ScaleChannels(double Factor) override;

    // The sum of Series' values at point indexes Lower..Upper, both included
    // (a reversed pair is swapped, the bounds kept within the series). 0 for
    // no series, a series without points and a range that lies wholly
    // outside the series.
    static double Integrate(const QCPGraph* Series, int Lower, int Upper);

protected:
    void HideMarks() override;
};

// A tool on one channel of the chosen series (data reader, nearest elements).
class TChannelToolForm : public TSpectrumToolForm {
    Q_OBJECT
public:
    int Channel = 1;

    TNumEdit* ChannelEdit;
    TUpDown* UpDown;

    void ScaleChannels(double Factor) override;

protected:
    // The series list and the channel row in Layout (made here); a typed
    // channel is kept within Lowest..MaxChannel, the up-down steps within them.
    TChannelToolForm(QWidget* parent, const char* Name, const QString& Caption, int Lowest, const QString& Hint);
    class QVBoxLayout* Layout;

private:
    int lowest_;
};

class TDataReaderForm : public TChannelToolForm {
    Q_OBJECT
public:
    explicit TDataReaderForm(QWidget* parent = nullptr);
    ~TDataReaderForm() override;

    QLabel* CountsLabel;
    QLabel* EnergyLabel;
    QLabel* EnergyMinLabel;
    QLabel* EnergyMaxLabel;

    void SetValues(TRBSChart* Chart) override;

protected:
    void HideMarks() override;
};

class TNearestElementForm : public TChannelToolForm {
    Q_OBJECT
public:
    explicit TNearestElementForm(QWidget* parent = nullptr);
    ~TNearestElementForm() override;

    QLabel* WarningLabel;

    void SetValues(TRBSChart* Chart) override;

protected:
    void HideMarks() override;
};

extern TIntegrateForm* IntegrateForm;
extern TDataReaderForm* DataReaderForm;
extern TNearestElementForm* NearestElementForm;

// ScaleChannels on each of the three tools that exists.
void ScaleSpectrumToolChannels(double Factor);
