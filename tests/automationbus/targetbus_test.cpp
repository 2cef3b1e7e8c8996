// The target family over a private bus, with the real program: the four
// introspected interfaces against their member tables (name, slot order,
// DispId, argument types), the errors a script sees, and how long a script
// needs to build a target of 100 layers of 5 elements.

#include "siblings.h"

#include "target_interface.h"
#include "targetout_interface.h"

#include "platform/dbus/client.h"

#include <QDBusMessage>
#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <iterator>
#include <set>
#include <vector>

namespace {

using testsupport::TMember;

// Methods, then get_X/put_X for a property X, in the interface's order.
const TMember TargetMembers[] = {
    {"get_LayerThickness", 1, "i", "d"},
    {"put_LayerThickness", 1, "id", ""},
    {"get_NumberOfLayers", 2, "", "i"},
    {"get_LayerRoughness", 3, "i", "d"},
    {"put_LayerRoughness", 3, "id", ""},
    {"get_HasLayerRoughness", 4, "i", "b"},
    {"put_HasLayerRoughness", 4, "ib", ""},
    {"get_SubstrateRoughness", 5, "", "d"},
    {"put_SubstrateRoughness", 5, "d", ""},
    {"get_HasSubstrateRoughness", 6, "", "b"},
    {"put_HasSubstrateRoughness", 6, "b", ""},
    {"get_NumberOfElements", 7, "i", "i"},
    {"get_ElementConcentration", 9, "ii", "d"},
    {"put_ElementConcentration", 9, "iid", ""},
    {"AddLayer", 10, "", "b"},
    {"InsertLayer", 11, "i", "b"},
    {"DeleteLayer", 12, "i", "b"},
    {"AddElement", 13, "i", "b"},
    {"DeleteElement", 14, "ii", "b"},
    {"get_ElementName", 15, "ii", "s"},
    {"put_ElementName", 15, "iis", ""},
    {"get_SubstrateRoughnessDistribution", 8, "", "i"},
    {"put_SubstrateRoughnessDistribution", 8, "i", ""},
    {"get_ElementAmount", 16, "ii", "d"},
    {"put_ElementAmount", 16, "iid", ""},
    {"ReadLayer", 17, "si", ""},
    {"SaveLayerAs", 18, "si", ""},
    {"ReadTarget", 19, "s", ""},
    {"SaveTargetAs", 20, "s", ""},
    {"get_HasLayerPorosity", 201, "i", "b"},
    {"put_HasLayerPorosity", 201, "ib", ""},
    {"get_PorosityFraction", 202, "i", "d"},
    {"put_PorosityFraction", 202, "id", ""},
    {"get_PoreDiameter", 203, "i", "d"},
    {"put_PoreDiameter", 203, "id", ""},
    {"get_TotalNumberOfElements", 204, "", "i"},
    {"DeleteAllLayer", 205, "", "b"},
    {"get_Thickness", 206, "", "d"},
    {"get_StoppingFactor", 207, "ii", "d"},
    {"put_StoppingFactor", 207, "iid", ""},
    {"get_NumberOfIsotopes", 208, "ii", "i"},
    {"get_IsotopeConcentration", 209, "iii", "d"},
    {"put_IsotopeConcentration", 209, "iiid", ""},
    {"get_IsotopeMass", 210, "iii", "d"},
    {"put_IsotopeMass", 210, "iiid", ""},
    {"AddIsotope", 211, "ii", "b"},
    {"DeleteIsotope", 212, "iii", "b"},
    {"get_ElementZ", 213, "ii", "i"},
    {"put_ElementZ", 213, "iii", ""},
    {"AddLayers", 214, "i", "b"},
    {"AddElements", 215, "ii", "b"},
    {"get_ElementZArray", 216, "i", "ai"},
    {"put_ElementZArray", 216, "iai", ""},
    {"get_ElementConcentrationArray", 217, "i", "ad"},
    {"put_ElementConcentrationArray", 217, "iad", ""},
    {"AddElementProperties", 218, "iaiad", "b"},
};
// Same names as the first half of the Target table, but without substrate roughness, isotopes or
// array members, and with ReadFoil/SaveFoilAs. DispIds run 1 to 17, then 201 to 207: 17 plus 7
// gives the 24 distinct ids expected for Foil in the interface test.
const TMember FoilMembers[] = {
    {"get_LayerThickness", 1, "i", "d"},
    {"put_LayerThickness", 1, "id", ""},
    {"get_NumberOfLayers", 2, "", "i"},
    {"get_LayerRoughness", 3, "i", "d"},
    {"put_LayerRoughness", 3, "id", ""},
    {"get_HasLayerRoughness", 4, "i", "b"},
    {"put_HasLayerRoughness", 4, "ib", ""},
    {"get_NumberOfElements", 5, "i", "i"},
    {"get_ElementConcentration", 6, "ii", "d"},
    {"put_ElementConcentration", 6, "iid", ""},
    {"AddLayer", 7, "", "b"},
    {"InsertLayer", 8, "i", "b"},
    {"DeleteLayer", 9, "i", "b"},
    {"AddElement", 10, "i", "b"},
    {"DeleteElement", 11, "ii", "b"},
    {"get_ElementName", 12, "ii", "s"},
    {"put_ElementName", 12, "iis", ""},
    {"get_ElementAmount", 13, "ii", "d"},
    {"put_ElementAmount", 13, "iid", ""},
    {"ReadLayer", 14, "si", ""},
    {"SaveLayerAs", 15, "si", ""},
    {"ReadFoil", 16, "s", ""},
    {"SaveFoilAs", 17, "s", ""},
    {"get_HasLayerPorosity", 201, "i", "b"},
    {"put_HasLayerPorosity", 201, "ib", ""},
    {"get_PorosityFraction", 202, "i", "d"},
    {"put_PorosityFraction", 202, "id", ""},
    {"get_PoreDiameter", 203, "i", "d"},
    {"put_PoreDiameter", 203, "id", ""},
    {"get_Thickness", 204, "", "d"},
    {"DeleteAllLayer", 205, "", "b"},
    {"get_StoppingFactor", 206, "ii", "d"},
    {"put_StoppingFactor", 206, "iid", ""},
    {"get_ElementZ", 207, "ii", "i"},
    {"put_ElementZ", 207, "iii", ""},
};
// The same 35 names as Foil, with ReadWindow/SaveWindowAs in place of the foil pair, but every
// DispId sits in one unbroken run from 201 to 224. That gives 24 distinct ids, the same as Foil.
const TMember WindowMembers[] = {
    {"get_LayerThickness", 201, "i", "d"},
    {"put_LayerThickness", 201, "id", ""},
    {"get_NumberOfLayers", 202, "", "i"},
    {"get_LayerRoughness", 203, "i", "d"},
    {"put_LayerRoughness", 203, "id", ""},
    {"get_HasLayerRoughness", 204, "i", "b"},
    {"put_HasLayerRoughness", 204, "ib", ""},
    {"get_NumberOfElements", 205, "i", "i"},
    {"get_ElementConcentration", 206, "ii", "d"},
    {"put_ElementConcentration", 206, "iid", ""},
    {"AddLayer", 207, "", "b"},
    {"InsertLayer", 208, "i", "b"},
    {"DeleteLayer", 209, "i", "b"},
    {"AddElement", 210, "i", "b"},
    {"DeleteElement", 211, "ii", "b"},
    {"get_ElementName", 212, "ii", "s"},
    {"put_ElementName", 212, "iis", ""},
    {"get_ElementAmount", 213, "ii", "d"},
    {"put_ElementAmount", 213, "iid", ""},
    {"ReadLayer", 214, "si", ""},
    {"SaveLayerAs", 215, "si", ""},
    {"ReadWindow", 216, "s", ""},
    {"SaveWindowAs", 217, "s", ""},
    {"get_HasLayerPorosity", 218, "i", "b"},
    {"put_HasLayerPorosity", 218, "ib", ""},
    {"get_PorosityFraction", 219, "i", "d"},
    {"put_PorosityFraction", 219, "id", ""},
    {"get_PoreDiameter", 220, "i", "d"},
    {"put_PoreDiameter", 220, "id", ""},
    {"get_Thickness", 221, "", "d"},
    {"DeleteAllLayer", 222, "", "b"},
    {"get_StoppingFactor", 223, "ii", "d"},
    {"put_StoppingFactor", 223, "iid", ""},
    {"get_ElementZ", 224, "ii", "i"},
    {"put_ElementZ", 224, "iii", ""},
};
// No roughness, porosity or stopping-factor members. It adds CreateTargetOut, DestroyTargetOut and
// the Shift property, plus the same bulk-build members as Target. DispIds 201 to 221 give 21
// distinct ids.
const TMember TargetOutMembers[] = {
    {"get_LayerThickness", 201, "i", "d"},
    {"put_LayerThickness", 201, "id", ""},
    {"get_NumberOfLayers", 202, "", "i"},
    {"get_NumberOfElements", 203, "i", "i"},
    {"get_ElementConcentration", 204, "ii", "d"},
    {"put_ElementConcentration", 204, "iid", ""},
    {"AddLayer", 205, "", "b"},
    {"InsertLayer", 206, "i", "b"},
    {"DeleteLayer", 207, "i", "b"},
    {"AddElement", 208, "i", "b"},
    {"DeleteElement", 209, "ii", "b"},
    {"get_ElementName", 210, "ii", "s"},
    {"put_ElementName", 210, "iis", ""},
    {"CreateTargetOut", 211, "", ""},
    {"DestroyTargetOut", 212, "", ""},
    {"get_Shift", 213, "", "d"},
    {"put_Shift", 213, "d", ""},
    {"get_Thickness", 214, "", "d"},
    {"DeleteAllLayer", 215, "", "b"},
    {"get_ElementZ", 216, "ii", "i"},
    {"put_ElementZ", 216, "iii", ""},
    {"AddLayers", 217, "i", "b"},
    {"AddElements", 218, "ii", "b"},
    {"get_ElementZArray", 219, "i", "ai"},
    {"put_ElementZArray", 219, "iai", ""},
    {"get_ElementConcentrationArray", 220, "i", "ad"},
    {"put_ElementConcentrationArray", 220, "iad", ""},
    {"AddElementProperties", 221, "iaiad", "b"},
};
// Each interface test takes its count from std::size, so adding or dropping a row would silently
// change what is checked. These asserts make such a change fail the build instead.
static_assert(std::size(TargetMembers) == 56);
static_assert(std::size(FoilMembers) == 35);
static_assert(std::size(WindowMembers) == 35);
static_assert(std::size(TargetOutMembers) == 28);

} // namespace

using TargetBusTest = testsupport::TarvexSiblingsTest;

// Each of the four interfaces is checked against its table, its member count and its number of
// distinct DispIds. This is done on the sibling objects the fixture provides.
TEST_F(TargetBusTest, TheFourIntrospectedInterfacesHaveEveryMemberInOrder)
{
    // Pairs a class name with its table, so one loop covers all four interfaces.
    struct TInterface {
        const char* cls;
        const TMember* members;
        size_t count;
        // The number of distinct DispIds, smaller than count because a get_X/put_X pair shares one
        // id. For Target, ids 1 to 20 and 201 to 218 give 20 plus 18, which is 38 for 56 members.
        size_t dispIds;
    };
    const TInterface interfaces[] = {
        {"Target", TargetMembers, std::size(TargetMembers), 38},
        {"Foil", FoilMembers, std::size(FoilMembers), 24},
        {"Window", WindowMembers, std::size(WindowMembers), 24},
        {"TargetOut", TargetOutMembers, std::size(TargetOutMembers), 21},
    };
    // Every interface is checked even after an earlier one fails, because expectInterface is
    // called for each entry in turn.
    for (const TInterface& i : interfaces)
        expectInterface(i.cls, i.members, i.count, i.dispIds);
}

// Builds a large target over typed proxies, checks the counts and sums it reports, then shows how
// a bad index and a badly typed array reach the script.
TEST_F(TargetBusTest, AScriptBuildsATargetAndSeesTheErrorsByName)
{
    const Automation::TAutomationObject t = sibling("Target");
    const Automation::TAutomationObject o = sibling("TargetOut");
    // Both objects must exist before proxies are made on their service and path.
    ASSERT_TRUE(t && o);
    // The typed proxies send each member with the argument types of its table row, for example
    // AddElementProperties as "iaiad".
    auto target = client->proxy<OrgOrlavikTarvexITargetInterface>(t);
    auto targetOut = client->proxy<OrgOrlavikTarvexITargetOutInterface>(o);

    // 100 layers of 5 elements, as a script would build them, on the
    // default document's target emptied first.
    ASSERT_TRUE(target->DeleteAllLayer().value());
    // Five elements shared by every layer. Their concentrations add to 1.0: 0.1 + 0.2 + 0.3 + 0.25
    // + 0.15.
    const QList<int> z{6, 8, 14, 26, 79};
    const QList<double> c{0.1, 0.2, 0.3, 0.25, 0.15};
    // Only the building calls are timed, from AddLayers through the last AddElementProperties.
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(target->AddLayers(100).value());
    // Layers are numbered from 1, so 100 is the last valid index and 101 is out of range below.
    for (int lay = 1; lay <= 100; ++lay) {
        // waitForFinished makes the void put_ complete before the next call. Ten per layer gives
        // 100 × 10 = 1000 total thickness.
        target->put_LayerThickness(lay, 10).waitForFinished();
        // One call sets all five Z values and concentrations of a layer. The layer number is
        // streamed on failure.
        ASSERT_TRUE(target->AddElementProperties(lay, z, c).value()) << lay;
    }
    const qint64 ms = clock.elapsed();
    std::printf("Building 100 layers of 5 elements over the bus: %lld ms\n", static_cast<long long>(ms));
    // The reads below sample the last layer and a middle one, not every layer.
    EXPECT_EQ(target->get_NumberOfLayers().value(), 100);
    EXPECT_EQ(target->get_ElementZArray(100).value(), z);
    EXPECT_EQ(target->get_ElementConcentrationArray(37).value(), c);
    // Five, not 500: with the same elements in every layer, the expected total counts each element
    // once.
    EXPECT_EQ(target->get_TotalNumberOfElements().value(), 5);
    // A tolerance allows for rounding in a sum of 100 doubles.
    EXPECT_NEAR(target->get_Thickness().value(), 1000, 1e-9);
    // TargetOut is the target itself until a separate one is made.
    EXPECT_EQ(targetOut->get_NumberOfLayers().value(), 100);
    // Once a separate TargetOut is made it starts empty, so it no longer mirrors the 100-layer
    // target.
    targetOut->CreateTargetOut().waitForFinished();
    EXPECT_EQ(targetOut->get_NumberOfLayers().value(), 0);
    // Shift is settable only on the separate object, and is read back before it is destroyed.
    targetOut->put_Shift(100).waitForFinished();
    EXPECT_EQ(targetOut->get_Shift().value(), 100);
    // Destroying it makes TargetOut report the target again, with its 100 layers and a Shift back
    // at 0.
    targetOut->DestroyTargetOut().waitForFinished();
    EXPECT_EQ(targetOut->get_NumberOfLayers().value(), 100);
    EXPECT_EQ(targetOut->get_Shift().value(), 0);

    // A missing layer is an error by name; an array of the wrong element
    // type never reaches the object.
    const QDBusReply<double> missing = target->get_LayerThickness(101);
    // The script sees the error by its D-Bus name, not only as a failed reply.
    EXPECT_EQ(missing.error().name().toStdString(), "org.orlavik.Automation.Error.InvalidIndex");
    QDBusMessage wrong =
        QDBusMessage::createMethodCall(t.service, t.path.path(), QStringLiteral("org.orlavik.Tarvex.ITarget"),
                                       QStringLiteral("put_ElementConcentrationArray"));
    // put_ElementConcentrationArray takes "iad". Building the message by hand lets an integer
    // array be sent where doubles belong, which the typed proxy would not allow.
    wrong << 1 << QVariant::fromValue(QList<int>{1, 0});
    const QDBusMessage refused = client->connection().call(wrong);
    EXPECT_EQ(refused.type(), QDBusMessage::ErrorMessage);
    // Layer 1 still holds its original concentrations, so the wrongly typed call changed nothing.
    EXPECT_EQ(target->get_ElementConcentrationArray(1).value(), c);
}
