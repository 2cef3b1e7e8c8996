#pragma once
// "Tarvex.Fit": the options of the fit dialog (FitForm), the program-wide
// fit regions (Regions) and the chi-square of the chart. Every value is read
// and written at the time of the call; the fit itself runs through
// TApp::FitSpectrum, which applies the dialog's checks to these options.
//
// The check boxes are the dialog's own: a put shows at once. LayerNr,
// MaxIterations and Accuracy are stored as given. Regions are numbered
// 1..20: another reg answers InvalidIndex. The region puts keep their values
// within the limits of Regions (count 1..20, channels 0..8192) and answer
// Busy while a calculation or fit runs.
//
// Chi2Evaluation is the item of the dialog's "Χ² evaluation" group: a put of
// a different item acts as the user's click (Regions' method changes and the
// chi-square notice, code 2, is posted); the same item again does nothing.

#include "automation/object.h"

namespace uOleAuto {

class TFit : public TAutomationObject {
    Q_OBJECT
public:
    explicit TFit(QObject* parent = nullptr);

public Q_SLOTS:
    bool get_EnergyCalibration();
    void put_EnergyCalibration(bool Value);
    bool get_ParticlesSr();
    void put_ParticlesSr(bool Value);
    bool get_LayerThickness();
    void put_LayerThickness(bool Value);
    bool get_LayerComposition();
    void put_LayerComposition(bool Value);
    int get_LayerNr();
    void put_LayerNr(int Value);
    int get_NumberOfRegions();
    void put_NumberOfRegions(int Value);
    int get_RegionMinChannel(int reg);
    void put_RegionMinChannel(int reg, int Value);
    int get_RegionMaxChannel(int reg);
    void put_RegionMaxChannel(int reg, int Value);
    int get_MaxIterations();
    void put_MaxIterations(int Value);
    double get_Accuracy();
    void put_Accuracy(double Value);
    double Chi2();
    bool get_LayerRoughness();
    void put_LayerRoughness(bool Value);
    int get_Chi2Evaluation();
    void put_Chi2Evaluation(int Value);
};

} // namespace uOleAuto
