/*
 * Reads and changes the main window's chart series by id for the automation members, with each
 * member's body run through Guarded. Series maps ids 1..5 to the fixed series and ids from 6 to
 * ElementSeries[id - 5], and FirstElementId maps back the other way, so element lookups give the
 * same ids the accessors take. For an unknown id or channel, readers answer 0 or an empty list.
 * Delete and the axis puts change the chart and replot it.
 */
#include "automation/spectrum.h"
#include "automation/argcheck.h"

#include "automation/busy.h"
#include "desktop/chart/rbschart.h"
#include "desktop/dialogs/spectrumtools.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/isotope.h"

#include <initializer_list>

namespace uOleAuto {

namespace {

// There is no null check: every caller assumes the main window already has its chart.
TRBSChart& Chart() { return *MainWindow().RBSChart(); }

// The first element series (1..40) that passes Match, as its id; 0 for none.
template <class F>
int FirstElementId(F&& Match)
{
    const TRBSChart& chart = Chart();
    // Scans in series order and stops at the first match, so when two series match, the lower id
    // wins; i is the 1-based ElementSeries index, so i = 1 gives id 6, the inverse of Series.
    for (int i = 1; i <= TRBSChart::NumElementSeries; ++i)
        if (Match(*chart.ElementSeries[size_t(i)]))
            return 5 + i;
    return 0;
}

// The mass of isotope iso of element Z in the atom data; 0 when it has none.
double AtomDataMass(int Z, int iso)
{
    // Each index is checked against its bound before it is used, so a missing element list,
    // element or isotope at any level gives 0 rather than a dereference.
    if (!ListOfElements || Z < 1 || Z > TListOfElements::MaxZ || !ListOfElements->Element[size_t(Z)])
        return 0;
    const TElement& e = *ListOfElements->Element[size_t(Z)];
    if (iso < 1 || iso > e.NumIsotopes || !e.Isotope[size_t(iso)])
        return 0;
    return e.Isotope[size_t(iso)]->M();
}

void Empty(QCPGraph* Series) { Series->data()->clear(); }

} // namespace

TSpectrum::TSpectrum(QObject* parent) : TAutomationObject(parent) {}

QCPGraph* TSpectrum::Series(int spID)
{
    TRBSChart& chart = Chart();
    switch (spID) {
    case 1: return chart.ExpSeries;
    case 2: return chart.SimSeries;
    case 3: return chart.ExpSmoothSeries;
    case 4: return chart.PileupSeries;
    case 5: return chart.DSBackgroundSeries;
    default:
        // For example, id 6 gives ElementSeries[1] and id 5 + NumElementSeries gives the last
        // element series; 0, negative ids and anything beyond answer null.
        if (spID >= 6 && spID <= 5 + TRBSChart::NumElementSeries)
            return chart.ElementSeries[size_t(spID - 5)];
        return nullptr;
    }
}

// --- channels ---

double TSpectrum::Integrate(int spID, int lowChannel, int upChannel)
{
    return Guarded([&] { return TIntegrateForm::Integrate(Series(spID), lowChannel, upChannel); });
}

double TSpectrum::Data(int spID, int chan)
{
    return Guarded([&] {
        const QCPGraph* s = Series(spID);
        // Channels start at 0: with 1024 points, chan 1023 is the last one and chan 1024 answers
        // 0, the same answer as an unknown id.
        if (!s || chan < 0 || chan >= TRBSChart::PointCount(s))
            return 0.0;
        return TRBSChart::PointY(s, chan);
    });
}

int TSpectrum::get_NumberOfChannels(int spID)
{
    return Guarded([&] {
        const QCPGraph* s = Series(spID);
        return s ? TRBSChart::PointCount(s) : 0;
    });
}

QList<double> TSpectrum::DataArray(int spID)
{
    return Guarded([&] {
        QList<double> counts;
        const QCPGraph* s = Series(spID);
        if (!s)
            return counts;
        const int n = TRBSChart::PointCount(s);
        counts.reserve(n);
        for (auto it = s->data()->constBegin(); it != s->data()->constEnd(); ++it)
            counts.append(it->value);
        return counts;
    });
}

// --- the chart ---

bool TSpectrum::get_AutoScale()
{
    return Guarded([&] { return MainWindow().AutoScaling(); });
}

void TSpectrum::put_AutoScale(bool Value)
{
    Guarded([&] { MainWindow().SetAutoScaling(Value); });
}

namespace {

enum class TEnd { Min, Max };

double AxisEnd(QCPAxis* Axis, TEnd End) { return End == TEnd::Min ? Axis->range().lower : Axis->range().upper; }

void SetAxisEnd(QCPAxis* Axis, TEnd End, double Value)
{
    const QCPRange r = Axis->range();
    // Only one end moves and the other keeps its value: with a range of 0..1000, putting the
    // minimum 100 gives 100..1000.
    if (End == TEnd::Min)
        Axis->setRange(Value, r.upper);
    else
        Axis->setRange(r.lower, Value);
    Chart().replot();
}

} // namespace

double TSpectrum::get_BottomAxisMin()
{
    return Guarded([&] { return AxisEnd(Chart().xAxis, TEnd::Min); });
}

void TSpectrum::put_BottomAxisMin(double Value)
{
    Guarded([&] {
        CheckNumber(Value, "bottom axis minimum", TAllowed::Finite);
        SetAxisEnd(Chart().xAxis, TEnd::Min, Value);
    });
}

double TSpectrum::get_BottomAxisMax()
{
    return Guarded([&] { return AxisEnd(Chart().xAxis, TEnd::Max); });
}

void TSpectrum::put_BottomAxisMax(double Value)
{
    Guarded([&] {
        CheckNumber(Value, "bottom axis maximum", TAllowed::Finite);
        SetAxisEnd(Chart().xAxis, TEnd::Max, Value);
    });
}

double TSpectrum::get_LeftAxisMin()
{
    return Guarded([&] { return AxisEnd(Chart().yAxis, TEnd::Min); });
}

void TSpectrum::put_LeftAxisMin(double Value)
{
    Guarded([&] {
        CheckNumber(Value, "left axis minimum", TAllowed::Finite);
        SetAxisEnd(Chart().yAxis, TEnd::Min, Value);
    });
}

double TSpectrum::get_LeftAxisMax()
{
    return Guarded([&] { return AxisEnd(Chart().yAxis, TEnd::Max); });
}

void TSpectrum::put_LeftAxisMax(double Value)
{
    Guarded([&] {
        CheckNumber(Value, "left axis maximum", TAllowed::Finite);
        SetAxisEnd(Chart().yAxis, TEnd::Max, Value);
    });
}

double TSpectrum::get_StartAcquisition()
{
    return Guarded([&] { return Chart().ExpSeries->StartAcquisition; });
}

double TSpectrum::get_EndAcquisition()
{
    return Guarded([&] { return Chart().ExpSeries->EndAcquisition; });
}

// --- deleting ---

void TSpectrum::Delete(int spID)
{
    Guarded([&] {
        TMainForm& form = MainWindow();
        // The busy check comes before any change, so a refused Delete leaves every series as it
        // was.
        RefuseWhileBusy();
        QCPGraph* s = Series(spID);
        // An unknown id ends here, without marking the document unsaved and without any refresh.
        if (!s)
            return;
        TRBSChart& chart = *form.RBSChart();
        if (spID == 1) {
            // Emptying the measured spectrum also clears its LeftOut list and empties the smoothed
            // spectrum (id 3).
            Empty(chart.ExpSeries);
            chart.ExpSeries->LeftOut.clear();
            Empty(chart.ExpSmoothSeries);
        } else if (spID == 2) {
            // With its record, as the window's Delete simulated data.
            form.DeleteSimulatedSpectrum();
        } else {
            Empty(s);
        }
        DataSaved = false;
        form.SetSpectraEnabled();
        form.ShowChi2();
        form.UpdateSpectrumForms();
        chart.replot();
    });
}

// --- element and isotope series ---

int TSpectrum::IDOfElement(int Z)
{
    return Guarded([&] {
        if (Z <= 0)
            return 0;
        // iso == 0 separates an element's series from the isotope series of the same Z; a Z of 0
        // or less answers 0 without scanning.
        return FirstElementId([Z](const TSimSeries& s) { return s.Z == Z && s.iso == 0; });
    });
}

int TSpectrum::IDOfIsotope(int Z, double M)
{
    return Guarded([&] {
        if (Z < 1 || M <= 0)
            return 0;
        return FirstElementId([Z, M](const TSimSeries& s) {
            // Isotope series hold only an isotope index, so their mass is taken from the atom data
            // and compared with M; missing atom data gives mass 0.
            return s.Z == Z && s.iso > 0 && SameRoundedMass(AtomDataMass(Z, s.iso), M);
        });
    });
}

} // namespace uOleAuto
