// The fit, spectrum, stopping, cross-section and forms objects over a
// private bus, with the real program: the five introspected interfaces
// against their member tables (name, slot order, DispId, argument types),
// the errors and arrays a script sees, and how long DataArray of 8193
// channels takes over the bus.

#include "siblings.h"

#include <QDBusMetaType>
#include <QElapsedTimer>

#include <cstdio>
#include <iterator>

namespace {

using testsupport::TMember;

// Methods, then get_X/put_X for a property X, in the interface's order.
const TMember FitMembers[] = {
    {"get_EnergyCalibration", 2, "", "b"}, {"put_EnergyCalibration", 2, "b", ""}, {"get_ParticlesSr", 3, "", "b"},
    {"put_ParticlesSr", 3, "b", ""},       {"get_LayerThickness", 4, "", "b"},    {"put_LayerThickness", 4, "b", ""},
    {"get_LayerComposition", 5, "", "b"},  {"put_LayerComposition", 5, "b", ""},  {"get_LayerNr", 6, "", "i"},
    {"put_LayerNr", 6, "i", ""},           {"get_NumberOfRegions", 7, "", "i"},   {"put_NumberOfRegions", 7, "i", ""},
    {"get_RegionMinChannel", 8, "i", "i"}, {"put_RegionMinChannel", 8, "ii", ""}, {"get_RegionMaxChannel", 9, "i", "i"},
    {"put_RegionMaxChannel", 9, "ii", ""}, {"get_MaxIterations", 10, "", "i"},    {"put_MaxIterations", 10, "i", ""},
    {"get_Accuracy", 11, "", "d"},         {"put_Accuracy", 11, "d", ""},         {"Chi2", 1, "", "d"},
    {"get_LayerRoughness", 12, "", "b"},   {"put_LayerRoughness", 12, "b", ""},   {"get_Chi2Evaluation", 13, "", "i"},
    {"put_Chi2Evaluation", 13, "i", ""},
};
// Each entry lists a member's name, its DispId, the D-Bus signature of its arguments and that of
// its answer ("i" int, "d" double, "b" boolean, "s" string, "ad" array of doubles). A property's
// get_ and put_ share one DispId, as get_AutoScale and put_AutoScale share 4, so these 19 entries
// cover 14 DispIds: 8 from 1 to 8 and 6 from 201 to 206.
const TMember SpectrumMembers[] = {
    {"Integrate", 1, "iii", "d"},
    {"Data", 2, "ii", "d"},
    {"get_NumberOfChannels", 3, "i", "i"},
    {"get_AutoScale", 4, "", "b"},
    {"put_AutoScale", 4, "b", ""},
    {"get_BottomAxisMin", 5, "", "d"},
    {"put_BottomAxisMin", 5, "d", ""},
    {"get_BottomAxisMax", 6, "", "d"},
    {"put_BottomAxisMax", 6, "d", ""},
    {"get_LeftAxisMin", 7, "", "d"},
    {"put_LeftAxisMin", 7, "d", ""},
    {"get_LeftAxisMax", 8, "", "d"},
    {"put_LeftAxisMax", 8, "d", ""},
    {"DataArray", 201, "i", "ad"},
    {"get_StartAcquisition", 202, "", "d"},
    {"get_EndAcquisition", 203, "", "d"},
    {"Delete", 204, "i", ""},
    {"IDOfElement", 205, "i", "i"},
    {"IDOfIsotope", 206, "id", "i"},
};
// The table keeps the interface's slot order, not DispId order: StragglingInLayer (4) comes before
// EnergylossInLayer (3), and the order is part of what is compared.
const TMember StoppingMembers[] = {
    {"StoppingInElement", 1, "iddi", "d"},
    {"StoppingInLayer", 2, "iddii", "d"},
    {"StragglingInLayer", 4, "iddii", "d"},
    {"EnergylossInLayer", 3, "iddii", "d"},
};
// Four properties (Choose, Emin, EMax, ReactionsChoosen) each give a get_ and a put_ under one
// DispId, so 26 entries hold 26 - 4 = 22 DispIds: 1 to 3 and 201 to 219.
const TMember CrossSecMembers[] = {
    {"RBSRutherford", 1, "ididdd", "d"},
    {"UniversalEMax", 2, "idid", "d"},
    {"ERDRutherford", 3, "ididdd", "d"},
    {"SelectRutherford", 201, "i", ""},
    {"SelectRutherfordAll", 202, "", ""},
    {"UnselectRutherford", 203, "i", ""},
    {"UnselectRutherfordAll", 204, "", ""},
    {"get_Count", 205, "", "i"},
    {"get_Title", 206, "i", "s"},
    {"get_FileName", 207, "i", "s"},
    {"get_Choose", 208, "i", "b"},
    {"put_Choose", 208, "ib", ""},
    {"get_Info", 209, "i", "s"},
    {"get_Emin", 210, "i", "d"},
    {"put_Emin", 210, "id", ""},
    {"get_EMax", 211, "i", "d"},
    {"put_EMax", 211, "id", ""},
    {"SelectSigmaCalc", 212, "i", ""},
    {"SelectSigmaCalcAll", 213, "", ""},
    {"UnselectSigmaCalc", 214, "i", ""},
    {"UnselectSigmaCalcAll", 215, "", ""},
    {"Unselect", 216, "i", ""},
    {"UnselectAll", 217, "", ""},
    {"get_ReactionsChoosen", 218, "", "b"},
    {"put_ReactionsChoosen", 218, "b", ""},
    {"SelectReactions", 219, "", ""},
};
// Methods only, without arguments or answers, so 13 entries hold 13 DispIds, 201 to 213.
const TMember FormsMembers[] = {
    {"ShowSetupExperiment", 201, "", ""},      {"ShowSetupCalculation", 202, "", ""},
    {"ShowSetupGeometry", 203, "", ""},        {"ShowSetupDetector", 204, "", ""},
    {"ShowSetupPileup", 205, "", ""},          {"ShowReactions", 206, "", ""},
    {"ShowTargetFoil", 207, "", ""},           {"ShowTargetWindow", 208, "", ""},
    {"ShowToolsDataReader", 209, "", ""},      {"ShowToolsIntegrateSpectrum", 210, "", ""},
    {"ShowToolsNearestElements", 211, "", ""}, {"ShowToolsSmoothed", 212, "", ""},
    {"ShowTargetTarget", 213, "", ""},
};
// These counts are checked when the file compiles, so a row added to or dropped from a table stops
// the build instead of quietly changing the member counts the interface test expects.
static_assert(std::size(FitMembers) == 25);
static_assert(std::size(SpectrumMembers) == 19);
static_assert(std::size(StoppingMembers) == 4);
static_assert(std::size(CrossSecMembers) == 26);
static_assert(std::size(FormsMembers) == 13);

} // namespace

using ChartObjectsBusTest = testsupport::TarvexSiblingsTest;

TEST_F(ChartObjectsBusTest, TheFiveIntrospectedInterfacesHaveEveryMemberInOrder)
{
    // count is a table's length and dispIds the number of distinct DispIds in it; Fit's 12
    // properties give 24 get/put entries plus Chi2, which makes 25 members over 13 DispIds.
    struct TInterface {
        const char* cls;
        const TMember* members;
        size_t count;
        size_t dispIds;
    };
    const TInterface interfaces[] = {
        {"Fit", FitMembers, std::size(FitMembers), 13},
        {"Spectrum", SpectrumMembers, std::size(SpectrumMembers), 14},
        {"Stopping", StoppingMembers, std::size(StoppingMembers), 4},
        {"CrossSec", CrossSecMembers, std::size(CrossSecMembers), 22},
        {"Forms", FormsMembers, std::size(FormsMembers), 13},
    };
    for (const TInterface& i : interfaces)
        expectInterface(i.cls, i.members, i.count, i.dispIds);
}

TEST_F(ChartObjectsBusTest, AScriptSeesNumbersArraysAndErrorsByName)
{
    const Automation::TAutomationObject fit = sibling("Fit");
    const Automation::TAutomationObject spectrum = sibling("Spectrum");
    const Automation::TAutomationObject stopping = sibling("Stopping");
    ASSERT_TRUE(fit && spectrum && stopping);

    // A region that does not exist is an error by name; a put past the
    // limit is kept within it.
    const QDBusMessage missing = call(fit, "Fit", "get_RegionMinChannel", {21});
    // Index 21 is one past the 20 that put_NumberOfRegions is held to below, so it is out of range
    // whatever the current count.
    EXPECT_EQ(missing.errorName().toStdString(), "org.orlavik.Automation.Error.InvalidIndex");
    call(fit, "Fit", "put_NumberOfRegions", {25});
    EXPECT_EQ(call(fit, "Fit", "get_NumberOfRegions").arguments().value(0).toInt(), 20);

    // An empty chart gives an empty array of doubles.
    const QDBusMessage empty = call(spectrum, "Spectrum", "DataArray", {2});
    // The reply type is checked first so that an error reply fails here with its message, not
    // later as a wrong signature; an empty array still carries the signature "ad".
    ASSERT_EQ(empty.type(), QDBusMessage::ReplyMessage) << empty.errorMessage().toStdString();
    EXPECT_EQ(empty.signature(), QStringLiteral("ad"));
    // A single Data read on the empty chart answers 0.0, not an error.
    EXPECT_EQ(call(spectrum, "Spectrum", "Data", {46, 0}).arguments().value(0).toDouble(), 0.0);

    // Stopping of 2 MeV 4He in Si with the shipped coefficients, without
    // nuclear stopping; an atomic number beyond 100 is refused.
    const Automation::TAutomationObject calc = sibling("Calc");
    // The answer of StoppingInElement depends on these models of the same program, so they are put
    // before the call instead of being left at whatever was set before.
    call(calc, "Calc", "put_StoppingModel", {0});
    call(calc, "Calc", "put_NuclearStoppingModel", {0});
    // The arguments follow the signature "iddi": projectile Z 2, mass 4.0026, energy 2000, target
    // Z 14; the answer may differ by 0.5 %, about 0.00024.
    const QDBusMessage s = call(stopping, "Stopping", "StoppingInElement", {2, 4.0026, 2000.0, 14});
    EXPECT_NEAR(s.arguments().value(0).toDouble(), 0.04787, 0.005 * 0.04787);
    // The same call with target Z 101 is refused with the same error name as an index out of
    // range.
    const QDBusMessage refused = call(stopping, "Stopping", "StoppingInElement", {2, 4.0026, 2000.0, 101});
    EXPECT_EQ(refused.errorName().toStdString(), "org.orlavik.Automation.Error.InvalidIndex");
}

// DataArray of a measurement of 8193 channels: one call over the bus.
TEST_F(ChartObjectsBusTest, DataArrayOf8193ChannelsOverTheBus)
{
    const Automation::TAutomationObject spectrum = sibling("Spectrum");
    ASSERT_TRUE(spectrum);
    // Each line is a channel and its counts, c % 1000, so channel 999 holds 999 and channel 8192
    // holds 8192 - 8000 = 192, the two values checked at the end.
    QString counts;
    for (int c = 0; c <= 8192; ++c)
        counts += QStringLiteral("%1 %2\n").arg(c).arg(c % 1000);
    const QString file = dir() + QStringLiteral("/long.dat");
    testsupport::writeFile(file.toStdString(), counts.toStdString());
    // The read is sent as a plain method call on the client's connection; the 1 after the file is
    // the number that DataArray is asked for below.
    QDBusMessage read = QDBusMessage::createMethodCall(
        app.service, app.path.path(), QStringLiteral("org.orlavik.Tarvex.IApp"), QStringLiteral("ReadSpectrumData"));
    read << file << 1;
    ASSERT_TRUE(client->connection().call(read).arguments().value(0).toBool());

    // Only the DataArray round trip is timed, after the file was read; nanoseconds / 1000 gives
    // microseconds, which are printed and not checked.
    QElapsedTimer clock;
    clock.start();
    const QDBusMessage reply = call(spectrum, "Spectrum", "DataArray", {1});
    const qint64 us = clock.nsecsElapsed() / 1000;
    std::printf("DataArray of 8193 channels over the bus: %lld us\n", static_cast<long long>(us));
    const QList<double> array = qdbus_cast<QList<double>>(reply.arguments().value(0));
    // Channels 0 to 8192 make 8193 values.
    ASSERT_EQ(array.size(), 8193);
    EXPECT_EQ(array[999], 999);
    EXPECT_EQ(array[8192], 192);
}
