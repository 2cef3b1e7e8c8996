#pragma once
// "Tarvex.Stopping": stopping, energy loss and straggling as the stopping
// calculator computes them, with the document's calculation options (Calc).
// Energies in keV, masses in u, stopping in keV per 1e15 atoms/cm2,
// straggling as a FWHM in keV.
//
// id chooses the object of the layer members: 1 Target, 2 Foil, 3 Window;
// any other id gives 0. Atomic numbers outside 1..100 and a layer the object
// lacks answer InvalidIndex. The routines work on private copies, so the
// members answer during a calculation as well.

#include "automation/object.h"

namespace uOleAuto {

class TStopping : public TAutomationObject {
    Q_OBJECT
public:
    explicit TStopping(QObject* parent = nullptr);

public Q_SLOTS:
    double StoppingInElement(int Z1, double M1, double E, int Z2);
    double StoppingInLayer(int Z1, double M1, double E, int id, int lay);
    double StragglingInLayer(int Z1, double M1, double E, int id, int lay);
    double EnergylossInLayer(int Z1, double M1, double E, int id, int lay);
};

} // namespace uOleAuto
