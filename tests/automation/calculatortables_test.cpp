// The calculators of the scripting objects hold to the tables and the model
// of a calculation with the same options: with each table damaged or
// missing (copies in the test's per-user data folder, or the test's link to
// the shipped file removed) and with a cut-off at or above the energy, every
// calculating member of Stopping and CrossSec either answers what it
// answered with the sound tables, bit for bit, or answers 0 with the cause
// in LastMessage (the file and its line, or the cut-off), never a value of
// another model. With the tables sound again each refused member answers
// as before.
#include "../desktop/desktopfixture.h"

#include "automation/crosssec.h"
#include "automation/stopping.h"
#include "engine/modelobjects.h"
#include "foundation/tpath.h"
#include "physics/calc.h"
#include "physics/stopdata.h"
#include "physics/target.h"
#include "physics/universal.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr double TablesMassHe4 = 4.0026;
constexpr double TablesMassLi7 = 7.016;
constexpr double TablesMassAu = 196.97;
constexpr double TablesMassH1 = 1.00783;
// The beam of the stopping members (keV); the cross sections are asked at
// 200 keV, where screening matters.
constexpr double TablesEnergy = 2000;

using desktoptest::Contains;
using desktoptest::Joined;

// The text of a shipped table with line Line (from 1) replaced.
std::string ShippedWithLine(const std::string& Relative, int Line, const std::string& Text)
{
    const std::string shipped = testsupport::readFile(testsupport::sourceDataDir() + "/" + Relative);
    std::string out;
    size_t from = 0;
    for (int line = 1; from < shipped.size(); ++line) {
        size_t end = shipped.find('\n', from);
        end = end == std::string::npos ? shipped.size() : end + 1;
        out += line == Line ? Text + "\n" : shipped.substr(from, end - from);
        from = end;
    }
    return out;
}

enum TMember {
    AskStoppingInElement,
    AskStoppingInLayer,
    AskEnergylossInLayer,
    AskStragglingInLayer,
    AskRBSRutherford,
    AskERDRutherford,
    AskUniversalEMax,
    AskMemberCount
};

const char* const MemberNames[] = {"Stopping.StoppingInElement", "Stopping.StoppingInLayer",
                                   "Stopping.EnergylossInLayer", "Stopping.StragglingInLayer",
                                   "CrossSec.RBSRutherford",     "CrossSec.ERDRutherford",
                                   "CrossSec.UniversalEMax"};

} // namespace

class CalculatorTablesTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        // 100e15 Au/cm² on silicon; the universal screening tables of the
        // shipped data in the user's folder.
        Target->DeleteAllLayer();
        AddLayer(*Target, {{79, 1.0}}, 100);
        AddLayer(*Target, {{14, 1.0}}, 1000);
        Target->GetAtomData(Calc->Isotopes);
        PutUserTable(TDataFolder::CrSec, "Universal/Universal_CS.dat",
                     testsupport::readFile(testsupport::sourceDataDir() + "/Crsec/Universal/Universal_CS.dat"));
        ReadTablesAgain();
        TakeMessages();
    }

    static std::string UserFile(TDataFolder Folder, const std::string& Name)
    {
        return Path->WritableDataFile(Folder, Name);
    }
    static void PutUserTable(TDataFolder Folder, const std::string& Name, const std::string& Text)
    {
        testsupport::writeFile(UserFile(Folder, Name), Text);
    }
    // No copy of the user's and none of the program's (the test's link).
    static void RemoveTable(TDataFolder Folder, const std::string& Name)
    {
        QFile::remove(QString::fromStdString(UserFile(Folder, Name)));
        if (Folder == TDataFolder::Stop)
            QFile::remove(QString::fromStdString(Path->StopDataPath + Name));
    }
    // The tables the program reads once, read again.
    static void ReadTablesAgain()
    {
        StraggDataYang->ReadData();
        LambdaCorr->ReadData();
        delete ::Universal;
        ::Universal = new TUniversal();
    }

    double Ask(TMember m, int Z1, double M1)
    {
        switch (m) {
        case AskStoppingInElement: return stopping.StoppingInElement(Z1, M1, TablesEnergy, 79);
        case AskStoppingInLayer: return stopping.StoppingInLayer(Z1, M1, TablesEnergy, 1, 1);
        case AskEnergylossInLayer: return stopping.EnergylossInLayer(Z1, M1, TablesEnergy, 1, 1);
        case AskStragglingInLayer: return stopping.StragglingInLayer(Z1, M1, TablesEnergy, 1, 1);
        case AskRBSRutherford: return crossSec.RBSRutherford(Z1, M1, 79, TablesMassAu, 200, 165);
        case AskERDRutherford: return crossSec.ERDRutherford(Z1, M1, 1, TablesMassH1, 200, 30);
        case AskUniversalEMax: return crossSec.UniversalEMax(Z1, M1, 79, TablesMassAu);
        case AskMemberCount: break;
        }
        return -1;
    }

    uOleAuto::TStopping stopping;
    uOleAuto::TCrossSec crossSec;
};

TEST_F(CalculatorTablesTest, ACalculatorAnswersFromTheCalculationsTablesOrNamesWhyNot)
{
    const std::string universal = UserFile(TDataFolder::CrSec, "Universal/Universal_CS.dat");
    const std::string yang = UserFile(TDataFolder::Stop, "YANG_COEFF.DAT");
    const std::string lcorr = UserFile(TDataFolder::Stop, "LCORRHI.DAT");
    const std::string stophe = UserFile(TDataFolder::Stop, "STOPHE.DAT");
    const std::string chu = UserFile(TDataFolder::Stop, "CHU_CORR.DAT");
    auto damage = [](TDataFolder folder, const char* name, const char* shipped, int line, const char* text) {
        return [=] { PutUserTable(folder, name, ShippedWithLine(shipped, line, text)); };
    };
    auto missing = [](TDataFolder folder, const char* name) { return [=] { RemoveTable(folder, name); }; };
    auto replace = [](TDataFolder folder, const char* name, std::string text) {
        return [=] { PutUserTable(folder, name, text); };
    };
    // The shipped Yang table's three header lines.
    std::string yangHeader = testsupport::readFile(testsupport::sourceDataDir() + "/Stop/YANG_COEFF.DAT");
    size_t headerEnd = 0;
    for (int line = 0; line < 3; ++line)
        headerEnd = yangHeader.find('\n', headerEnd) + 1;
    yangHeader.resize(headerEnd);
    auto cutOff = [](double EMin) { return [=] { Calc->EMin = EMin; }; };
    const std::set<TMember> crossSections = {AskRBSRutherford, AskERDRutherford, AskUniversalEMax};
    const std::set<TMember> passage = {AskEnergylossInLayer, AskStragglingInLayer};
    const std::set<TMember> stoppingMembers = {AskStoppingInElement, AskStoppingInLayer, AskEnergylossInLayer,
                                               AskStragglingInLayer};

    const struct {
        const char* Name;
        int Z1;
        double M1;
        int StoppingModel, StragglingModel, Screening;
        bool Straggling;
        std::function<void()> Break;
        std::vector<std::string> Cause; // parts of LastMessage
        std::set<TMember> Refused;
    } cases[] = {
        {"universal screening, table damaged",
         2,
         TablesMassHe4,
         0,
         ElStraggChu,
         ScreeningUniversal,
         true,
         damage(TDataFolder::CrSec, "Universal/Universal_CS.dat", "Crsec/Universal/Universal_CS.dat", 6,
                "   2.500  nan"),
         {universal, "line 6", "Universal screening needs it"},
         crossSections},
        {"Andersen screening, universal table damaged",
         2,
         TablesMassHe4,
         0,
         ElStraggChu,
         ScreeningAndersen,
         true,
         damage(TDataFolder::CrSec, "Universal/Universal_CS.dat", "Crsec/Universal/Universal_CS.dat", 6,
                "   2.500  nan"),
         {universal, "line 6"},
         {AskUniversalEMax}},
        {"universal screening, table missing",
         2,
         TablesMassHe4,
         0,
         ElStraggChu,
         ScreeningUniversal,
         true,
         missing(TDataFolder::CrSec, "Universal/Universal_CS.dat"),
         {"Universal_CS.dat. The file could not be found.", "Universal screening needs it"},
         crossSections},
        {"Chu + Yang straggling, Yang table damaged",
         2,
         TablesMassHe4,
         0,
         ElStraggYang,
         ScreeningAndersen,
         true,
         damage(TDataFolder::Stop, "YANG_COEFF.DAT", "Stop/YANG_COEFF.DAT", 81,
                " 79   -0.3494   nan    1.4550   -0.6765"),
         {yang, "Line 81", "Chu + Yang straggling needs it"},
         passage},
        {"Chu + Yang straggling, Yang table missing",
         2,
         TablesMassHe4,
         0,
         ElStraggYang,
         ScreeningAndersen,
         true,
         missing(TDataFolder::Stop, "YANG_COEFF.DAT"),
         {"YANG_COEFF.DAT. The file could not be found.", "Chu + Yang straggling needs it"},
         passage},
        {"Chu + Yang straggling, Yang table empty",
         2,
         TablesMassHe4,
         0,
         ElStraggYang,
         ScreeningAndersen,
         true,
         replace(TDataFolder::Stop, "YANG_COEFF.DAT", ""),
         {yang, "Line 1", "the file ends before its first record", "Chu + Yang straggling needs it"},
         passage},
        {"Chu + Yang straggling, Yang table of its header only",
         2,
         TablesMassHe4,
         0,
         ElStraggYang,
         ScreeningAndersen,
         true,
         replace(TDataFolder::Stop, "YANG_COEFF.DAT", yangHeader),
         {yang, "Line 4", "the file ends before its first record", "Chu + Yang straggling needs it"},
         passage},
        {"Chu straggling, Yang table damaged",
         2,
         TablesMassHe4,
         0,
         ElStraggChu,
         ScreeningAndersen,
         true,
         damage(TDataFolder::Stop, "YANG_COEFF.DAT", "Stop/YANG_COEFF.DAT", 81, " 79 nan"),
         {},
         {}},
        {"straggling off, Yang table damaged",
         2,
         TablesMassHe4,
         0,
         ElStraggYang,
         ScreeningAndersen,
         false,
         damage(TDataFolder::Stop, "YANG_COEFF.DAT", "Stop/YANG_COEFF.DAT", 81, " 79 nan"),
         {},
         {}},
        {"7Li, Andersen-Ziegler stopping, LCORRHI.DAT damaged",
         3,
         TablesMassLi7,
         0,
         ElStraggChu,
         ScreeningAndersen,
         true,
         damage(TDataFolder::Stop, "LCORRHI.DAT", "Stop/LCORRHI.DAT", 3, "3 nan"),
         {lcorr, "Line 3", "The Andersen-Ziegler stopping of heavy ions needs it"},
         stoppingMembers},
        {"7Li, Ziegler-Biersack stopping and Chu + Yang straggling, LCORRHI.DAT damaged",
         3,
         TablesMassLi7,
         1,
         ElStraggYang,
         ScreeningAndersen,
         true,
         damage(TDataFolder::Stop, "LCORRHI.DAT", "Stop/LCORRHI.DAT", 3, "3 nan"),
         {lcorr, "Line 3", "Chu + Yang straggling of heavy ions needs it"},
         passage},
        {"7Li, Ziegler-Biersack stopping and Chu + Yang straggling, LCORRHI.DAT empty",
         3,
         TablesMassLi7,
         1,
         ElStraggYang,
         ScreeningAndersen,
         true,
         replace(TDataFolder::Stop, "LCORRHI.DAT", ""),
         {lcorr, "Line 1", "the file ends before its first record", "Chu + Yang straggling of heavy ions needs it"},
         passage},
        {"4He, Andersen-Ziegler stopping and Chu + Yang straggling, LCORRHI.DAT damaged",
         2,
         TablesMassHe4,
         0,
         ElStraggYang,
         ScreeningAndersen,
         true,
         damage(TDataFolder::Stop, "LCORRHI.DAT", "Stop/LCORRHI.DAT", 3, "3 nan"),
         {},
         {}},
        {"Andersen-Ziegler stopping, gold's line of STOPHE.DAT damaged",
         2,
         TablesMassHe4,
         0,
         ElStraggChu,
         ScreeningAndersen,
         true,
         damage(TDataFolder::Stop, "STOPHE.DAT", "Stop/STOPHE.DAT", 79,
                "Au 79  3.223  nan  232.7  2.954  1.05  4.564  -0.027  -0.1471  -0.009852"),
         {stophe, "Line 79"},
         stoppingMembers},
        {"Chu straggling, gold's line of CHU_CORR.DAT damaged",
         2,
         TablesMassHe4,
         0,
         ElStraggChu,
         ScreeningAndersen,
         true,
         damage(TDataFolder::Stop, "CHU_CORR.DAT", "Stop/CHU_CORR.DAT", 79, " 79 nan"),
         {chu, "line 79"},
         passage},
        {"cut-off above the energy",
         2,
         TablesMassHe4,
         0,
         ElStraggChu,
         ScreeningAndersen,
         true,
         cutOff(2500),
         {"The energy, 2000 keV, lies below the calculation's minimum energy of 2500 keV"},
         passage},
        {"cut-off at the energy",
         2,
         TablesMassHe4,
         0,
         ElStraggChu,
         ScreeningAndersen,
         true,
         cutOff(2000),
         {"The energy, 2000 keV, lies at the calculation's minimum energy of 2000 keV"},
         passage},
        {"cut-off reached within the layer",
         2,
         TablesMassHe4,
         0,
         ElStraggChu,
         ScreeningAndersen,
         true,
         cutOff(1995),
         {"The particle does not come through the layer", "minimum energy of 1995 keV"},
         passage},
        {"cut-off below the energy that leaves the layer",
         2,
         TablesMassHe4,
         0,
         ElStraggChu,
         ScreeningAndersen,
         true,
         cutOff(1980),
         {},
         {}},
    };

    int refusals = 0, answers = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Calc->EMin = 10;
        Calc->ElectronicStoppingModel = c.StoppingModel;
        Calc->ElectronicStragglingModel = c.StragglingModel;
        Calc->ScreeningModel = c.Screening;
        Calc->Straggling = c.Straggling;
        std::vector<double> sound(AskMemberCount);
        for (int m = 0; m < AskMemberCount; ++m) {
            sound[size_t(m)] = Ask(TMember(m), c.Z1, c.M1);
            EXPECT_TRUE(TakeMessages().empty()) << MemberNames[m];
        }
        // (a straggling is asked for where the options have one)
        EXPECT_GT(sound[AskStoppingInLayer], 0);
        EXPECT_GT(sound[AskEnergylossInLayer], 0);
        EXPECT_EQ(sound[AskStragglingInLayer] > 0, c.Straggling);
        EXPECT_GT(sound[AskRBSRutherford], 0);
        EXPECT_GT(sound[AskUniversalEMax], 0);

        c.Break();
        ReadTablesAgain();
        TakeMessages();
        for (int m = 0; m < AskMemberCount; ++m) {
            SCOPED_TRACE(MemberNames[m]);
            const double answer = Ask(TMember(m), c.Z1, c.M1);
            const std::vector<std::string> messages = TakeMessages();
            if (c.Refused.count(TMember(m))) {
                ++refusals;
                EXPECT_EQ(answer, 0) << "the sound tables give " << sound[size_t(m)];
                if (messages.empty()) {
                    ADD_FAILURE() << "no message";
                    continue;
                }
                for (const std::string& part : c.Cause)
                    EXPECT_NE(messages.back().find(part), std::string::npos) << part << " in " << Joined(messages);
            } else {
                ++answers;
                EXPECT_EQ(answer, sound[size_t(m)]);
                EXPECT_TRUE(messages.empty()) << Joined(messages);
            }
        }

        // Sound again: the refused members answer as before.
        Calc->EMin = 10;
        PutUserTable(TDataFolder::CrSec, "Universal/Universal_CS.dat",
                     testsupport::readFile(testsupport::sourceDataDir() + "/Crsec/Universal/Universal_CS.dat"));
        for (const char* name : {"YANG_COEFF.DAT", "LCORRHI.DAT", "STOPHE.DAT", "CHU_CORR.DAT"})
            PutUserTable(TDataFolder::Stop, name,
                         testsupport::readFile(testsupport::sourceDataDir() + "/Stop/" + name));
        ReadTablesAgain();
        TakeMessages();
        for (TMember m : c.Refused)
            EXPECT_EQ(Ask(m, c.Z1, c.M1), sound[size_t(m)]) << MemberNames[m];
        EXPECT_TRUE(TakeMessages().empty());
    }
    std::printf("Calculators with damaged tables and cut-offs: %zu cases, %d answers refused naming the cause, %d "
                "answered as with the sound tables; members:",
                std::size(cases), refusals, answers);
    for (const char* name : MemberNames)
        std::printf(" %s", name);
    std::printf("\n");
}
