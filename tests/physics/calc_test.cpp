#include "physics/calc.h"

#include "foundation/textio.h"

#include <gtest/gtest.h>

#include <limits>

TEST(Calc, DefaultReport)
{
    TCalc c;
    c.Reset();
    TTextWriter w(TTextWriter::LineEnd::LF);
    c.WriteFile(w);
    EXPECT_EQ(w.Text(),
              "Calculation\n"
              "Accuracy: High\n"
              "Isotopes: Yes\n"
              "Screening of Rutherford cross sections: Andersen\n"
              "Electronic stopping: Ziegler-Biersack\n"
              "Nuclear stopping: Universal\n"
              "Accuracy of energy loss calculation:  1.00000000000000E-0003 keV\n"
              "Electronic energy-loss straggling model: Chu\n"
              "Shape of straggling distributions: asymmetric Gaussian\n"
              "Include straggling in cross-section calculation: Yes\n"
              "Stepwidth incident ions: Auto\n"
              "Stepwidth outgoing ions: Auto\n"
              "Cutoff energy (keV):  10.000\n"
              "Thickness variations: 10\n"
              "Angular variations: 20\n"
              "Dimensionality of substrate roughness: 2.5\n"
              "Straggling: Yes\n"
              "Geometrical straggling: No\n"
              "Dual scattering: No\n"
              "Multiple scattering: No\n"
              "Pile-up model: Fast\n"
              "Number of iterations: 3\n");
}

TEST(Calc, ReportOfUnnamedCodesFixedStepsAndHighEnergyStopping)
{
    TCalc c; // not reset: every field 0
    EXPECT_EQ(c.AccuracyCrSecStragg, 0);
    EXPECT_EQ(c.EMin, 0);
    c.ScreeningModel = 3;
    c.AutoStepWidthIn = false;
    c.dEin = 12.3456;
    TTextWriter w(TTextWriter::LineEnd::LF);
    c.WriteFile(w);
    const std::string& t = w.Text();
    EXPECT_NE(t.find("\nInclude straggling in cross-section calculation: \n"), std::string::npos);
    EXPECT_NE(t.find("\nScreening of Rutherford cross sections: \n"), std::string::npos);
    EXPECT_NE(t.find("\nStepwidth incident ions: Fixed  12.346 keV\n"), std::string::npos);
    // Model 0 (Andersen-Ziegler) is followed by the high-energy line.
    EXPECT_NE(t.find("Electronic stopping: Andersen-Ziegler\nHigh energy stopping: No\n"), std::string::npos);
}

TEST(Calc, SetEqualCopiesEveryOption)
{
    TCalc a;
    a.Reset();
    EXPECT_EQ(a.MaxDepth, std::numeric_limits<double>::max());
    a.ScreeningModel = 3;
    a.NumberofPUIterations = 7;
    a.CalculateToEMin = true;
    TCalc b;
    b.SetEqual(a);
    EXPECT_EQ(b.MaxDepth, std::numeric_limits<double>::max());
    EXPECT_EQ(b.ScreeningModel, 3);
    EXPECT_EQ(b.NumberofPUIterations, 7);
    EXPECT_TRUE(b.CalculateToEMin);
    EXPECT_EQ(b.AccuracyCrSecStragg, 2);
}
