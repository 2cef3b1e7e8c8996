// An R33 data set of a million rows is read and used over its whole range.

#include "enginefixture.h"

#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/r33io.h"
#include "physics/setup.h"
#include "physics/target.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

class LongR33File : public EngineTest {};

// 28Si(4He,4He) from 1000 to 7000 keV in 10^6 rows, sigma(E) = 1 + E/1000
// mb/sr: the range is the file's whole range, and a film of 1e15 28Si
// atoms/cm^2 under 6000 keV 4He (constant stopping 0.05, normal incidence)
// counts NdO*1e-12*sigma*D = 7.0 at the film's mean energy of 5999.975 keV.
// Once the range and the points ended after 2000 rows (1012 keV), and the
// reaction added nothing.
TEST_F(LongR33File, RangeAndCountsComeFromTheWholeFile)
{
    constexpr int rows = 1000000;
    std::string text = "Reaction: 28Si(a,a)28Si\nMasses: 4.00260325, 27.97692653, 4.00260325, 27.97692653\n"
                       "Theta: 165\nUnits: mb\nData:\n";
    text.reserve(text.size() + 40 * size_t(rows));
    char row[64];
    for (int i = 0; i < rows; ++i) {
        const double E = 1000 + 6000.0 * i / (rows - 1);
        std::snprintf(row, sizeof row, "%.6f 0 %.9f 0\n", E, 1 + E / 1000);
        text += row;
    }
    text += "EndData:\n";
    testsupport::writeFile(Path->UserFolder(TDataFolder::CrSec) + "si28long.r33", text);

    TCrSecData d(2, false);
    d.FileName = "si28long.r33";
    bool error = false, usable = true;
    R33io::ReadR33FileHeader(d, error, usable);
    ASSERT_FALSE(error);
    EXPECT_DOUBLE_EQ(d.EMin, 1000);
    EXPECT_DOUBLE_EQ(d.EMax, 7000);
    R33io::ReadR33FileData(d, error, false);
    ASSERT_FALSE(error);
    EXPECT_EQ(d.NumPoints, rows);

    ASSERT_TRUE(AddIsotopeLayer(*Target, 14, 28, 1));
    ListOfCrSecs->AddCrSec(d, true);
    UseAnalyticModel();
    WriteConstantStopping(2, 4, 14, 0.05);
    ::Setup->E0 = 6000;
    ::Setup->NdO = 1e12;
    ::Setup->Calibration.Set_a(2);
    ::Setup->Calibration.Set_b(0);
    ::Setup->SetAlpha(0);
    ::Setup->SetBeta(15 * Units::DegToRad);
    ::Setup->SetTheta(165 * Units::DegToRad);
    const double expected = 1e12 * 1e-12 * (1 + (6000 - 0.05 * 0.5) / 1000) * 1;
    EXPECT_NEAR(Calculate().Sum(), expected, 1e-3 * expected);
}

} // namespace
