// The elements and isotopes named at an energy of the spectrum, checked
// against the kinematic factors computed here from the masses of the atom data.
#include "desktop/chart/nearestz.h"
#include "desktopfixture.h"

#include "physics/element.h"
#include "physics/isotope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double kDeg = M_PI / 180;
const double kHe = 4.002603;

// Energy factor of elastic backscattering.
double KBack(double M1, double M2, double theta)
{
    const double s = std::sin(theta), c = std::cos(theta);
    const double r = M2 * M2 - M1 * M1 * s * s;
    if (r < 0)
        return 0;
    const double k = (M1 * c + std::sqrt(r)) / (M1 + M2);
    return k * k;
}

// Energy factor of a recoil at angle theta.
double KRecoil(double M1, double M2, double theta)
{
    return 4 * M1 * M2 * std::cos(theta) * std::cos(theta) / ((M1 + M2) * (M1 + M2));
}

class NearestZTest : public DesktopTest {};

} // namespace

TEST_F(NearestZTest, NamesTheElementsAroundABackscatteringEdge)
{
    const double theta = 165 * kDeg, E0 = 2000;
    const double MSi = ListOfElements->ElementM(14);
    const double E = KBack(kHe, MSi, theta) * E0;

    int Z;
    double Ep;
    Unearestz::NearestZ(E, theta, E0, kHe, 0, Z, Ep);
    EXPECT_EQ(Z, 14);
    EXPECT_NEAR(Ep, E, 1e-6);
    Unearestz::NearestZ(E, theta, E0, kHe, 2, Z, Ep); // unknown kind
    EXPECT_EQ(Z, -1);
    EXPECT_EQ(Ep, 0);

    // A wide resolution: one entry per element, Al, Si and P. No recoil
    // reaches a backward detector, so the names carry no prefix.
    auto wide = Unearestz::ClosestIsotopes(E, theta, E0, kHe, 1000);
    ASSERT_EQ(wide.size(), 3u);
    const char* names[] = {"Al", "Si", "P"};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(wide[size_t(k)].Name, names[k]);
        EXPECT_NEAR(wide[size_t(k)].E, KBack(kHe, ListOfElements->ElementM(13 + k), theta) * E0, 1e-6);
    }

    // A resolution finer than the isotope spread of silicon: its isotopes.
    auto fine = Unearestz::ClosestIsotopes(E, theta, E0, kHe, 1);
    ASSERT_EQ(fine.size(), 5u); // Al, 28Si, 29Si, 30Si, P (Al and P have one isotope)
    EXPECT_EQ(fine[1].Name, "28Si");
    EXPECT_EQ(fine[2].Name, "29Si");
    EXPECT_EQ(fine[3].Name, "30Si");
    const TElement& si = *ListOfElements->Element[14];
    for (int iso = 1; iso <= 3; ++iso)
        EXPECT_NEAR(fine[size_t(iso)].E, KBack(kHe, si.Isotope[size_t(iso)]->M(), theta) * E0, 1e-6);
}

TEST_F(NearestZTest, NamesRecoilsAtForwardAngles)
{
    const double theta = 30 * kDeg, E0 = 2000;
    const double E = KRecoil(kHe, ListOfElements->ElementM(1), theta) * E0;
    auto list = Unearestz::ClosestIsotopes(E, theta, E0, kHe, 1e6);
    ASSERT_EQ(list.size(), 2u); // H and He (nothing below hydrogen)
    EXPECT_EQ(list[0].Name, "ERD\rH");
    EXPECT_NEAR(list[0].E, E, 1e-6);
    EXPECT_EQ(list[1].Name, "ERD\rHe");
    EXPECT_NEAR(list[1].E, KRecoil(kHe, ListOfElements->ElementM(2), theta) * E0, 1e-6);
}
