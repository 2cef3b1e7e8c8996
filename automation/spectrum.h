#pragma once
// "Tarvex.Spectrum": the spectra of the main window's chart by id, its axes
// and the times of the measurement. Every value is read at the time of the
// call; channel c is point c of a series.
//
// Ids (spID):
//   1 the measured spectrum           ExpSeries
//   2 the total simulated spectrum    SimSeries
//   3 the smoothed measured spectrum  ExpSmoothSeries
//   4 the pile-up spectrum            PileupSeries
//   5 the dual-scattering background  DSBackgroundSeries
//   6..45 element or isotope series   ElementSeries[id - 5]
// Any other id is no series and reads as an empty one. (The chart lists its
// series in another order; the ids never index that list.)
//
// Delete empties series (the simulated spectrum with its element and
// isotope spectra and its record of what it was calculated from, as the
// window's Delete simulated data), refreshes the spectrum tools and the
// chi-square and leaves the document unsaved; it answers Busy while a calculation or fit
// runs. AutoScale put sets the menu's check mark only.

#include "automation/object.h"

#include <QList>

class QCPGraph;

namespace uOleAuto {

class TSpectrum : public TAutomationObject {
    Q_OBJECT
public:
    explicit TSpectrum(QObject* parent = nullptr);

    // The series of an id; null for any other id.
    static QCPGraph* Series(int spID);

public Q_SLOTS:
    double Integrate(int spID, int lowChannel, int upChannel);
    double Data(int spID, int chan);
    int get_NumberOfChannels(int spID);
    bool get_AutoScale();
    void put_AutoScale(bool Value);
    double get_BottomAxisMin();
    void put_BottomAxisMin(double Value);
    double get_BottomAxisMax();
    void put_BottomAxisMax(double Value);
    double get_LeftAxisMin();
    void put_LeftAxisMin(double Value);
    double get_LeftAxisMax();
    void put_LeftAxisMax(double Value);
    QList<double> DataArray(int spID);
    double get_StartAcquisition();
    double get_EndAcquisition();
    void Delete(int spID);
    int IDOfElement(int Z);
    int IDOfIsotope(int Z, double M);
};

} // namespace uOleAuto
