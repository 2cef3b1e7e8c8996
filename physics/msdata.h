#pragma once
// Multiple-scattering angular widths as fitted universal functions of the
// reduced thickness tau (reduced units of the Lindhard-Sigmund-Schmidt
// scaling; see TElement::DToTau and TElement::Mu for the conversions).

class TMSData {
public:
    TMSData();

    // Shape parameter nu of the angular distribution.
    double Nu(double Tau) const;
    // Reduced half width of the angular distribution after thickness Tau.
    double DeltaPhi(double Tau) const;
    double m(double Tau) const;
    // Inverse of DeltaPhi (bisection, relative accuracy 1e-4).
    double Tau(double dPhi) const;
    double DeltaEpsilon(double DeltaPhi, double Tau) const;
    double AddPhi(double Phi1, double Phi2, double nu) const;
    double ScalingFactor(double a, double b, double nu) const;

private:
    double a1, a2, a3, a4, a5, a1a2;
};

extern TMSData* MSData;

void InitMSData();
void DoneMSData();
