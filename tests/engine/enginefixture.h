#pragma once
// A fresh program state for engine tests: foundation, physics and engine
// globals created in start-up order, data directories inside a temporary
// folder (the atom data and cross-section folders of the source tree, a
// stopping folder of its own that holds links to the shipped stopping data and
// any synthetic user tables), messages silenced, the built-in default setup.

#include "support/modelfixture.h"

#include <string>
#include <utility>
#include <vector>

class TTarget;
class TSpectrum;

class EngineTest : public testsupport::ModelFixture {
protected:
    EngineTest();
    void SetUp() override;

    // Appends a layer of the given elements (symbol, atomic fraction) with
    // natural isotopes and thickness D (1e15 at/cm^2).
    static void AddLayer(TTarget& T, const std::vector<std::pair<int, double>>& Elements, double D);
    // Appends a layer of the one isotope A of element Z with thickness D;
    // false when the atom data have no such isotope.
    static bool AddIsotopeLayer(TTarget& T, int Z, int A, double D);
    // A user stopping table "STOP_Z1_M1_Z2.DAT" with the constant value S.
    // (The silicon of the detector layer needs a table as well when the
    // calculation uses user tables.)
    void WriteConstantStopping(int Z1, int M1, int Z2, double S);
    // Options for exact numbers: user-table stopping, no nuclear stopping,
    // no straggling, cross sections 1 (test mode), no detector resolution.
    static void UseAnalyticModel();
    // RBS Rutherford cross sections of the projectile for every element of the
    // target, chosen for the calculation.
    static void AddRutherford();
    // One full calculation; returns a copy of the total spectrum.
    TSpectrum Calculate();
};

// Position on the channel axis (channel i spans i..i+1, its content taken at
// i + 0.5) where a falling edge between channels lo and hi crosses H/2.
double HalfHeightChannel(const TSpectrum& S, int lo, int hi, double H);
