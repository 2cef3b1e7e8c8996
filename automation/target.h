#pragma once
// "Tarvex.Target", "Tarvex.Foil", "Tarvex.Window" and "Tarvex.TargetOut":
// scripts build the sample's target, the detector foil, the beam window and
// the target of the outgoing path layer by layer. The four classes share one
// family of members (TTargetFamily); each interface offers its own subset.
// They hold nothing of their own: every call looks up the program-wide object
// afresh, so TargetOut acts on Target until CreateTargetOut made a separate
// target, and again after DestroyTargetOut.
//
// Every member runs inside Automation::guarded(). Layers, elements and
// isotopes are numbered from 1; a number that addresses nothing throws
// Automation::EInvalidIndex before anything changes, except where the answer
// is fixed: the Delete members answer false for a missing layer, element or
// isotope, ElementAmount reads 0 and ignores a put for a missing element,
// InsertLayer answers false below 1 and appends beyond the last layer, and
// StoppingFactor reads 1 and ignores a put outside Z 0..100.
//
// While a calculation runs (its events let calls in) the members that add,
// delete or replace layers, elements or isotopes, write arrays, read files,
// create or destroy the outgoing target or recompute the thickness throw
// Automation::EBusy and change nothing; plain value puts are allowed.
//
// Arrays are QList<int> (D-Bus "ai") and QList<double> ("ad"): index k-1
// holds element k. Units: thicknesses and amounts in 1e15 atoms/cm2, layer
// roughness as a FWHM in 1e15 atoms/cm2 (held as the thickness variance),
// substrate roughness as a FWHM in degrees (held in radians).

#include <QDBusContext>
#include <QList>
#include <QObject>
#include <QString>

class TElement;
class TLayer;
class TTarget;
class TTargetForm;

namespace uOleAuto {

class TTargetFamily : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    double get_LayerThickness(int lay);
    void put_LayerThickness(int lay, double Value);
    int get_NumberOfLayers();
    double get_LayerRoughness(int lay);
    void put_LayerRoughness(int lay, double Value);
    bool get_HasLayerRoughness(int lay);
    void put_HasLayerRoughness(int lay, bool Value);
    double get_SubstrateRoughness();
    void put_SubstrateRoughness(double Value);
    bool get_HasSubstrateRoughness();
    void put_HasSubstrateRoughness(bool Value);
    int get_SubstrateRoughnessDistribution();
    void put_SubstrateRoughnessDistribution(int Value);
    int get_NumberOfElements(int lay);
    double get_ElementConcentration(int lay, int el);
    void put_ElementConcentration(int lay, int el, double Value);
    bool AddLayer();
    bool InsertLayer(int lay);
    bool DeleteLayer(int lay);
    bool AddElement(int lay);
    bool DeleteElement(int lay, int el);
    QString get_ElementName(int lay, int el);
    void put_ElementName(int lay, int el, const QString& Value);
    double get_ElementAmount(int lay, int el);
    void put_ElementAmount(int lay, int el, double Value);
    // Through the object's editor: bound to the object, it reads (posting
    // target notice 1) or writes layer LayerNr.
    void ReadLayer(const QString& FileName, int LayerNr);
    void SaveLayerAs(const QString& FileName, int LayerNr);
    bool get_HasLayerPorosity(int lay);
    void put_HasLayerPorosity(int lay, bool Value);
    double get_PorosityFraction(int lay);
    void put_PorosityFraction(int lay, double Value);
    double get_PoreDiameter(int lay);
    void put_PoreDiameter(int lay, double Value);
    int get_TotalNumberOfElements();
    bool DeleteAllLayer();
    double get_Thickness();
    double get_StoppingFactor(int lay, int Z);
    void put_StoppingFactor(int lay, int Z, double Value);
    int get_NumberOfIsotopes(int lay, int el);
    double get_IsotopeConcentration(int lay, int el, int iso);
    void put_IsotopeConcentration(int lay, int el, int iso, double Value);
    double get_IsotopeMass(int lay, int el, int iso);
    void put_IsotopeMass(int lay, int el, int iso, double Value);
    bool AddIsotope(int lay, int el);
    bool DeleteIsotope(int lay, int el, int iso);
    int get_ElementZ(int lay, int el);
    void put_ElementZ(int lay, int el, int Value);
    // Repeated additions stop at the first refusal; a count of 0 or less
    // adds nothing and answers true.
    bool AddLayers(int NumLayers);
    bool AddElements(int lay, int NumElements);
    QList<int> get_ElementZArray(int lay);
    void put_ElementZArray(int lay, const QList<int>& Value);
    QList<double> get_ElementConcentrationArray(int lay);
    void put_ElementConcentrationArray(int lay, const QList<double>& Value);
    // Appends Z.size() elements to layer lay; when that succeeds, elements
    // 1.. take the atomic numbers Z and the fractions c.
    bool AddElementProperties(int lay, const QList<int>& Z, const QList<double>& c);

protected:
    explicit TTargetFamily(QObject* parent = nullptr);

    // The program-wide object this class works on, looked up at each call.
    virtual ::TTarget& Model() const = 0;
    // The editor used for layer and whole-object files; null for none.
    virtual TTargetForm* Editor() const { return nullptr; }

    template <class F>
    auto Guarded(F&& member);
    // Throws EBusy while a calculation or another long command runs.
    static void RefuseWhileBusy();
    // The editor bound to Model() (the target editor in target mode).
    TTargetForm& BoundEditor() const;
    // Reads the whole object through its editor; a failed read changes
    // nothing and leaves "Unable to read file ..." as the last message.
    void ReadWhole(const QString& FileName);

    TLayer& Layer(int lay) const;
    TElement& Element(int lay, int el) const;
};

class TTarget : public TTargetFamily {
    Q_OBJECT
public:
    explicit TTarget(QObject* parent = nullptr);
    void ReadTarget(const QString& FileName);
    void SaveTargetAs(const QString& FileName);

protected:
    ::TTarget& Model() const override;
    TTargetForm* Editor() const override;
};

class TFoil : public TTargetFamily {
    Q_OBJECT
public:
    explicit TFoil(QObject* parent = nullptr);
    void ReadFoil(const QString& FileName);
    void SaveFoilAs(const QString& FileName);

protected:
    ::TTarget& Model() const override;
    TTargetForm* Editor() const override;
};

class TWindow : public TTargetFamily {
    Q_OBJECT
public:
    explicit TWindow(QObject* parent = nullptr);
    void ReadWindow(const QString& FileName);
    void SaveWindowAs(const QString& FileName);

protected:
    ::TTarget& Model() const override;
    TTargetForm* Editor() const override;
};

class TTargetOut : public TTargetFamily {
    Q_OBJECT
public:
    explicit TTargetOut(QObject* parent = nullptr);
    // A new empty separate target; a previous separate one is freed.
    void CreateTargetOut();
    // Frees the separate target; TargetOut is Target again.
    void DestroyTargetOut();
    double get_Shift();
    void put_Shift(double Value);

protected:
    ::TTarget& Model() const override;

private:
    // The target editor lets go of a separate TargetOut about to be freed:
    // its sub-windows close and it shows Target.
    static void ReleaseEditor();
};

} // namespace uOleAuto
