#pragma once
// An independent backscattering spectrum of a layer on a thick substrate, for
// checking the engine: the beam is followed into the substrate in thin slices,
// and the particles scattered in each slice are carried to the detector along
// range tables of the two materials.
//
// Only the stopping and straggling of the materials come from the program
// (the same tables the engine reads); the rest is written here: slowing down
// by the range R(E) = int dE/S, energy-loss straggling by the transfer of an
// energy deviation from E to E' (factor S(E')/S(E)), so that a path from E
// down to E' adds the variance S(E')^2 * int_E'^E W/S^3 dE; the kinematic
// factor and the Rutherford cross section with Andersen screening from their
// closed forms; the detected energies of a slice as one Gaussian (the beam's
// variance carried out with the particles), integrated over the channels with
// erf.

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace slabref {

constexpr double kE2 = 1.4399643437142792e-10; // e^2 in keV cm

// Range and straggling integrals of one material on an even energy grid.
class TRangeTable {
public:
    // S: stopping (keV per 1e15 at/cm^2), W: straggling (keV^2 per 1e15
    // at/cm^2); the tables run from Elow to Ehigh in steps of h keV.
    TRangeTable(const std::function<double(double)>& S, const std::function<double(double)>& W, double Elow,
                double Ehigh, double h)
        : FElow(Elow), Fh(h)
    {
        const size_t n = size_t(std::ceil((Ehigh - Elow) / h)) + 1;
        FS.resize(n);
        FR.assign(n, 0);
        FG.assign(n, 0);
        for (size_t i = 0; i < n; ++i)
            FS[i] = S(Elow + double(i) * h);
        for (size_t i = 1; i < n; ++i) {
            // Simpson's rule over each cell.
            const double Em = Elow + (double(i) - 0.5) * h;
            const double Sm = S(Em), Wa = W(Em - 0.5 * h), Wm = W(Em), Wb = W(Em + 0.5 * h);
            const double Sa = FS[i - 1], Sb = FS[i];
            FR[i] = FR[i - 1] + h / 6 * (1 / Sa + 4 / Sm + 1 / Sb);
            FG[i] = FG[i - 1] + h / 6 * (Wa / (Sa * Sa * Sa) + 4 * Wm / (Sm * Sm * Sm) + Wb / (Sb * Sb * Sb));
        }
    }

    double Elow() const { return FElow; }
    double Stopping(double E) const { return At(FS, E); }
    double Range(double E) const { return At(FR, E); }
    double G(double E) const { return At(FG, E); }

    // Energy after the path L from energy E; below Elow: -1 (stopped).
    double After(double E, double L) const
    {
        const double r = Range(E) - L;
        if (r <= 0)
            return -1;
        const size_t i = size_t(std::upper_bound(FR.begin(), FR.end(), r) - FR.begin());
        if (i >= FR.size())
            return FElow + Fh * double(FR.size() - 1);
        const double t = (r - FR[i - 1]) / (FR[i] - FR[i - 1]);
        return FElow + Fh * (double(i - 1) + t);
    }

    // Variance of a particle slowed from E to E2 < E that had the variance V at E.
    double Variance(double E, double V, double E2) const
    {
        const double S2 = Stopping(E2), S1 = Stopping(E);
        return S2 * S2 * (V / (S1 * S1) + G(E) - G(E2));
    }

private:
    double At(const std::vector<double>& t, double E) const
    {
        const double u = (E - FElow) / Fh;
        if (u <= 0)
            return t.front();
        const size_t i = size_t(u);
        if (i + 1 >= t.size())
            return t.back();
        const double f = u - double(i);
        return t[i] * (1 - f) + t[i + 1] * f;
    }

    double FElow, Fh;
    std::vector<double> FS, FR, FG;
};

// Kinematic factor of elastic scattering at the angle theta (first solution).
inline double Kinematic(double M1, double M2, double theta)
{
    const double s = M1 / M2 * std::sin(theta);
    const double r = (std::cos(theta) * M1 / M2 + std::sqrt(1 - s * s)) / (1 + M1 / M2);
    return r * r;
}

// Rutherford cross section in the laboratory (mb/sr) with Andersen's
// screening correction.
inline double RutherfordAndersen(int Z1, double M1, int Z2, double M2, double E, double theta)
{
    const double x = M1 / M2 * std::sin(theta);
    const double root = std::sqrt(1 - x * x);
    const double s2 = std::sin(theta) * std::sin(theta);
    const double a = Z1 * Z2 * kE2 / (4 * E);
    const double ruth = a * a * 4 / (s2 * s2) * std::pow(root + std::cos(theta), 2) / root * 1e27;
    const double V1 = 0.04873 * Z1 * Z2 * std::sqrt(std::pow(Z1, 2.0 / 3) + std::pow(Z2, 2.0 / 3));
    const double Ecm = E * M2 / (M1 + M2);
    const double thetaCm = theta + std::asin(x);
    const double q = V1 / (2 * Ecm * std::sin(thetaCm / 2));
    const double F = std::pow(1 + V1 / (2 * Ecm), 2) / std::pow(1 + V1 / Ecm + q * q, 2);
    return ruth * F;
}

struct TIsotopeShare {
    double M, c; // mass (u), atomic fraction in the substrate
    int Z;
};

struct TCase {
    double E0;                        // keV
    int Z1;                           // projectile
    double M1;                        // u
    double alpha, beta, theta;        // radians, beta from the normal of the surface
    double Dlayer;                    // 1e15 at/cm^2 of the top layer (0: none)
    const TRangeTable* layer;         // top layer
    const TRangeTable* substrate;     // substrate
    std::vector<TIsotopeShare> atoms; // scattering isotopes of the substrate
    double resolutionFWHM;            // keV
    double a, b;                      // keV per channel, offset
    double NdO;                       // particles * sr
    double Ebeam;                     // the beam is followed down to this energy (keV)
    double dEslice;                   // beam energy lost per slice (keV)
};

// Counts per channel (channels 0 .. n-1) of the substrate's signal.
inline std::vector<double> SubstrateSpectrum(const TCase& c, size_t n)
{
    std::vector<double> y(n, 0.0);
    const double ca = std::cos(c.alpha), cb = std::fabs(std::cos(c.beta));
    const TRangeTable& L = *c.layer;
    const TRangeTable& T = *c.substrate;
    // Beam at the substrate's surface.
    double E1 = c.E0, V1 = 0;
    if (c.Dlayer > 0) {
        E1 = L.After(c.E0, c.Dlayer / ca);
        V1 = L.Variance(c.E0, 0, E1);
    }
    const double Vres = std::pow(c.resolutionFWHM / 2.354820045031, 2);
    // Slices of equal beam energy loss, each taken at its middle.
    double Eb = E1;
    double path = 0; // path of the beam in the substrate
    while (Eb > c.Ebeam) {
        const double Enext = std::max(Eb - c.dEslice, c.Ebeam);
        const double dpath = T.Range(Eb) - T.Range(Enext);
        const double pm = path + 0.5 * dpath;
        const double E = T.After(E1, pm);
        if (E <= 0)
            break;
        const double V = T.Variance(E1, V1, E);
        const double depth = pm * ca;
        for (const TIsotopeShare& iso : c.atoms) {
            const double K = Kinematic(c.M1, iso.M, c.theta);
            const double counts =
                c.NdO * 1e-12 * iso.c * dpath * RutherfordAndersen(c.Z1, c.M1, iso.Z, iso.M, E, c.theta);
            // Out through the substrate and the layer.
            double Eo = T.After(K * E, depth / cb);
            if (Eo <= 0)
                continue;
            double Vo = T.Variance(K * E, K * K * V, Eo);
            if (c.Dlayer > 0) {
                const double E3 = L.After(Eo, c.Dlayer / cb);
                if (E3 <= 0)
                    continue;
                Vo = L.Variance(Eo, Vo, E3);
                Eo = E3;
            }
            const double s = std::sqrt(2 * (Vo + Vres));
            const double lo = std::max(0.0, (Eo - 6 * s - c.b) / c.a), hi = (Eo + 6 * s - c.b) / c.a;
            for (size_t i = size_t(lo); i < n && double(i) <= hi; ++i) {
                const double El = c.b + c.a * double(i), Eh = El + c.a;
                y[i] += counts * 0.5 * (std::erf((Eh - Eo) / s) - std::erf((El - Eo) / s));
            }
        }
        path += dpath;
        Eb = Enext;
    }
    return y;
}

} // namespace slabref
