// Setup geometry: classification of the angle set, changes of the scattering
// angle under small tilts, spreads of the exit angle over beam spot and
// aperture, and local angles on a rough surface.

#include "physics/setup.h"

#include "foundation/distributions.h"
#include "foundation/vectors.h"

#include <algorithm>
#include <cmath>

namespace {

// Every geometry test uses this tolerance, which is 0.1 degree.
constexpr double kTol = 0.001745329251994;          // 0.1 degree
// The IBM tests compare against these single-precision values of pi/2 and pi.
constexpr double kHalfPiSingle = 1.5707963705062866; // pi/2 as a float
constexpr double kPiSingle = 3.1415927410125732;     // pi as a float
constexpr double kPi = 3.141592653589793;
constexpr double kSinBetaGuard = 0.0017453292519943296;

bool IsIBMCode(int g) { return g == kGeometryIBM1 || g == kGeometryIBM2 || g == kGeometryIBM3 || g == kGeometryIBM4; }

// Shape 0 gives 0.59 and shape 1 gives 0.68. Any other shape gives 0, which drops that term from
// the spread.
double ShapeFactor(int Shape)
{
    switch (Shape) {
    case 0: return 0.59;
    case 1: return 0.68;
    default: return 0;
    }
}

} // namespace

// IBM1 needs Phi ≈ pi/2, a Theta that is not zero, and Alpha + Beta + Theta ≈ pi. For example,
// Alpha 10°, Beta 10° and Theta 160° pass.
bool TSetup::IsIBM1Geometry() const
{
    if (std::abs(Phi_ - kHalfPiSingle) > kTol)
        return false;
    if (std::abs(Theta_) < kTol)
        return false;
    return std::abs(Alpha_ + Beta_ + Theta_ - kPiSingle) < kTol;
}

bool TSetup::IsIBM2Geometry() const
{
    if (std::abs(Phi_ + kHalfPiSingle) > kTol)
        return false;
    return std::abs(Alpha_ - Beta_ + Theta_ - kPiSingle) < kTol;
}

bool TSetup::IsIBM3Geometry() const
{
    if (std::abs(Phi_ + kHalfPiSingle) > kTol)
        return false;
    if (std::abs(Theta_ - kPiSingle) < kTol)
        return false;
    return std::abs(-Alpha_ + Beta_ + Theta_ - kPiSingle) < kTol;
}

bool TSetup::IsIBM4Geometry() const
{
    if (std::abs(Phi_ - kHalfPiSingle) > kTol)
        return false;
    return std::abs(Alpha_ + Beta_ - Theta_ - kPiSingle) < kTol;
}

bool TSetup::IsIBMGeometry() const
{
    return IsIBM1Geometry() || IsIBM2Geometry() || IsIBM3Geometry() || IsIBM4Geometry();
}

// With Alpha 0 and Theta 170°, this holds for Beta 10°. If Phi is also pi/2, the same set passes
// IBM1, so the geometry is ambiguous.
bool TSetup::IsCornellGeometry() const { return std::abs(cosBeta + cosTheta * cosAlpha) < kTol; }

bool TSetup::IsAmbiguousGeometry() const { return IsCornellGeometry() && IsIBMGeometry(); }

int TSetup::Geometry() const
{
    // In an ambiguous case, ForcedGeometry decides if it is between 0 and 5. Otherwise Cornell is
    // taken.
    if (IsAmbiguousGeometry())
        return (ForcedGeometry >= 0 && ForcedGeometry <= 5) ? ForcedGeometry : kGeometryCornell;
    if (IsCornellGeometry())
        return kGeometryCornell;
    // The IBM tests are checked from 4 down to 1, so the first that holds decides the code.
    if (IsIBM4Geometry())
        return kGeometryIBM4;
    if (IsIBM3Geometry())
        return kGeometryIBM3;
    if (IsIBM2Geometry())
        return kGeometryIBM2;
    if (IsIBM1Geometry())
        return kGeometryIBM1;
    return kGeometryGeneral;
}

bool TSetup::IsTransmissionGeometry() const { return Beta_ > kPi / 2; }

double TSetup::PhiAlphaBeta() const
{
    double x = 1;
    // When sinAlpha or sinTheta is below 1e-6, x stays 1 and the result is pi/2. The clamp keeps
    // asin defined against rounding.
    if (!(sinAlpha < 1e-6 || sinTheta < 1e-6))
        x = (cosBeta + cosTheta * cosAlpha) / (sinTheta * sinAlpha);
    return std::asin(std::clamp(x, -1.0, 1.0));
}

double TSetup::DeltaThetaDeltaAlphaParallel(double dAlpha) const
{
    const double s = std::sin(Alpha_ + dAlpha), c = std::cos(Alpha_ + dAlpha);
    // Theta is recomputed from the tilted Alpha with the same cosine rule used for the set, and
    // the change is returned.
    return std::acos(std::clamp(s * sinBeta * sinPhi - c * cosBeta, -1.0, 1.0)) - Theta_;
}

double TSetup::DeltaThetaDeltaBetaParallel(double dBeta) const
{
    const double s = std::sin(Beta_ + dBeta), c = std::cos(Beta_ + dBeta);
    return std::acos(std::clamp(sinAlpha * s * sinPhi - cosAlpha * c, -1.0, 1.0)) - Theta_;
}

double TSetup::DeltaThetaDeltaAlphaPerpendicular(double dAlpha) const
{
    const Uvector::TVector beam{0, std::sin(Alpha_ + dAlpha), -std::cos(Alpha_ + dAlpha)};
    const Uvector::TVector axis{0, sinAlpha, -cosAlpha};
    const Uvector::TVector exit{sinBeta * cosPhi, sinBeta * sinPhi, cosBeta};
    // The tilted beam is put through Uvector::Rotate by pi/2 about the untilted beam. This places
    // the tilt across the scattering plane, not within it.
    const Uvector::TVector turned = Uvector::Rotate(beam, axis, kPi / 2);
    return Uvector::Angle(turned, exit) - Theta_;
}

double TSetup::DeltaThetaDeltaBetaPerpendicular(double dBeta) const
{
    const double s = std::sin(Beta_ + dBeta), c = std::cos(Beta_ + dBeta);
    const Uvector::TVector tilted{s * cosPhi, s * sinPhi, c};
    const Uvector::TVector axis{sinBeta * cosPhi, sinBeta * sinPhi, cosBeta};
    const Uvector::TVector beam{0, sinAlpha, -cosAlpha};
    const Uvector::TVector turned = Uvector::Rotate(tilted, axis, kPi / 2);
    return Uvector::Angle(beam, turned) - Theta_;
}

double TSetup::DeltaBetaWidth() const
{
    const auto& g = DetectorGeometry;
    // A distance under 0.001 or an Alpha within 0.001 of pi/2 returns 0. This avoids the division
    // by cosAlpha below.
    if (g.Distance < 0.001 || std::abs(Alpha_ - kPi / 2) < 0.001)
        return 0;
    const double fb = ShapeFactor(g.BeamShape), fa = ShapeFactor(g.ApertureShape);
    const int code = Geometry();
    double d = 0, b = 0;
    if (IsIBMCode(code)) {
        d = fa * g.ApertureWidth / g.Distance;
        // The beam term is scaled by |cosBeta / cosAlpha|. For example, Alpha 0 with Beta 60°
        // halves it.
        b = fb * g.BeamWidth * std::abs(cosBeta) / (g.Distance * std::abs(cosAlpha));
    } else if (code == kGeometryCornell) {
        d = fa * g.ApertureWidth / g.Distance;
        b = fb * g.BeamWidth / g.Distance;
    }
    // The two terms add in quadrature. In the general geometry both stay 0, so the result is 0.
    return std::sqrt(d * d + b * b);
}

double TSetup::DeltaBetaHeight() const
{
    const auto& g = DetectorGeometry;
    if (g.Distance < 0.001 || std::abs(Alpha_ - kPi / 2) < 0.001)
        return 0;
    const double fb = ShapeFactor(g.BeamShape), fa = ShapeFactor(g.ApertureShape);
    const int code = Geometry();
    double d = 0, b = 0;
    if (IsIBMCode(code)) {
        d = fa * g.ApertureHeight / g.Distance;
        b = fb * g.BeamHeight / g.Distance;
    } else if (code == kGeometryCornell) {
        d = fa * g.ApertureHeight / g.Distance;
        b = fb * g.BeamHeight * cosTheta / g.Distance;
    }
    return std::sqrt(d * d + b * b);
}

double TSetup::BetaDerivBetaWidth() const
{
    const int code = Geometry();
    if (IsIBMCode(code))
        return 1;
    if (code == kGeometryCornell)
        return sinBeta < kSinBetaGuard ? -cosTheta : -sinAlpha * cosTheta / sinBeta;
    return 0;
}

double TSetup::BetaDerivBetaHeight() const
{
    if (Geometry() == kGeometryCornell)
        return sinBeta < kSinBetaGuard ? cosAlpha : sinTheta * cosAlpha / sinBeta;
    return 0;
}

double TSetup::ThetaDerivBetaWidth() const
{
    switch (Geometry()) {
    case kGeometryIBM1:
    // The sign follows the IBM variant: it is negated for IBM1 and IBM3.
    case kGeometryIBM3: return -BetaDerivBetaWidth();
    case kGeometryIBM2:
    case kGeometryIBM4: return BetaDerivBetaWidth();
    default: return 0;
    }
}

double TSetup::ThetaDerivBetaHeight() const { return Geometry() == kGeometryCornell ? -1 : 0; }

void TSetup::AlphaDistribution(int i, int Num, double FWHM, double& Psi, double& Portion) const
{
    // With one bin or fewer, everything falls into a single bin with no offset.
    if (Num <= 1) {
        Psi = 0;
        Portion = 1;
        return;
    }
    const double total = Distribution::LorentzCosDistributionInt(Alpha_, FWHM, -kPi / 2, kPi / 2 - Alpha_);
    // Bins i = 1..Num tile the range from -pi/2 to pi/2 - Alpha in equal steps. For example, Alpha
    // 0 and Num 4 give bins pi/4 wide, with bin 1 from -pi/2 to -pi/4.
    const double w = (kPi - Alpha_) / Num;
    const double lo = (i - 1) * w - kPi / 2;
    const double part = Distribution::LorentzCosDistributionInt(Alpha_, FWHM, lo, lo + w);
    // Portion is the bin's share of the whole range. It is 0 when the total is 0.
    Portion = total != 0 ? part / total : 0;
    // An empty bin has no first moment: take its centre.
    Psi = part != 0 ? Distribution::xLorentzCosDistributionInt(Alpha_, FWHM, lo, lo + w) / part : lo + w / 2;
}
