#pragma once
// "Tarvex.Calc": the calculation options of the process's document (the
// program-wide Calc). Every member runs inside Automation::guarded(); a put
// stores its value unchanged and the next calculation uses it. A value
// outside the field's own limits (a step width of 0, a model code or count
// outside the option's values, engine/modelcheck.h) is refused with the
// field, the value and the limit; values that only do not fit together (a
// layer to calculate from that the target does not have) are taken and
// refused by the calculation.
//
// ElementSpectra and IsotopeSpectra are the check marks of the plot menu:
// a put sets the mark only, the shown series follow at the next
// calculation. The StoppingModel and StragglingModel puts also empty the
// loaded stopping or straggling data, so they answer Busy while a
// calculation runs; ZBStopping and NuclearStoppingModel change their field
// only (loaded stopping data are kept per model, so a calculation after
// either put uses the stopping of the model it names).

#include <QDBusContext>
#include <QObject>

namespace uOleAuto {

class TCalc : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    explicit TCalc(QObject* parent = nullptr);

public Q_SLOTS:
    double get_dEin();
    void put_dEin(double Value);
    double get_dEout();
    void put_dEout(double Value);
    double get_Emin();
    void put_Emin(double Value);
    bool get_Straggling();
    void put_Straggling(bool Value);
    bool get_Isotopes();
    void put_Isotopes(bool Value);
    bool get_DualScattering();
    void put_DualScattering(bool Value);
    bool get_MultipleScattering();
    void put_MultipleScattering(bool Value);
    bool get_AutoStepwidthIn();
    void put_AutoStepwidthIn(bool Value);
    bool get_AutoStepwidthOut();
    void put_AutoStepwidthOut(bool Value);
    int get_NumberOfDVariations();
    void put_NumberOfDVariations(int Value);
    int get_NumberOfAngleVariations();
    void put_NumberOfAngleVariations(int Value);
    bool get_ElementSpectra();
    void put_ElementSpectra(bool Value);
    bool get_IsotopeSpectra();
    void put_IsotopeSpectra(bool Value);
    bool get_ZBStopping();
    void put_ZBStopping(bool Value);
    bool get_HighEnergyStopping();
    void put_HighEnergyStopping(bool Value);
    int get_SubstrateRoughnessDimension();
    void put_SubstrateRoughnessDimension(int Value);
    int get_StragglingModel();
    void put_StragglingModel(int Value);
    int get_ScreeningModel();
    void put_ScreeningModel(int Value);
    int get_PUModel();
    void put_PUModel(int Value);
    bool get_LogFile();
    void put_LogFile(bool Value);
    bool get_CreateSpectrum();
    void put_CreateSpectrum(bool Value);
    int get_CrossSecStraggling();
    void put_CrossSecStraggling(int Value);
    int get_StragglingShape();
    void put_StragglingShape(int Value);
    int get_DualScatteringRoughness();
    void put_DualScatteringRoughness(int Value);
    int get_StoppingModel();
    void put_StoppingModel(int Value);
    int get_NuclearStoppingModel();
    void put_NuclearStoppingModel(int Value);
    int get_CreateSpectrumFromLayerNr();
    void put_CreateSpectrumFromLayerNr(int Value);
    int get_Accuracy();
    bool get_CalculateToEMin();
    void put_CalculateToEMin(bool Value);

private:
    template <class F>
    auto Guarded(F&& member);
};

} // namespace uOleAuto
