// A script's model and its saved document over a private bus, with the real
// program: one Tarvex is driven through a seeded random walk of edits
// (projectile, energy, angles, layers added, inserted, repeated and
// deleted, elements, concentrations, thicknesses, stopping factors,
// roughness, calculation options, cross-section choice, calibration,
// particles*sr, accuracy, isotope abundances and masses, a straggling model
// chosen while straggling is off); at every checkpoint it calculates and saves its
// document, and a fresh Tarvex that opens the document must calculate the
// same spectrum, every channel within 1e-9 of the peak.
//
// The values the walk puts are the ones a saved document holds exactly:
// whole or short decimal numbers (the document's number form keeps 15
// digits), concentrations in sixteenths that sum to 1 exactly, and the
// conversions of the bus and of the document reader are the same
// (degrees, roughness FWHM), so that the fresh Tarvex starts from the same
// model and any difference is a stale or lost state. A value rounded in its
// last bit is enough to move single channels of the spectrum by about 1e-9
// of the peak (a resolution tail cut one channel further, a step taken a
// little shorter): the walk therefore puts no value the document cannot
// hold to the last bit, and holds no layer with an element twice (saved
// with a warning, and read merged with a remark).

#include "siblings.h"

#include <QDBusMessage>
#include <QDir>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

// The seed of the walk; TARVEX_WALK_SEED replays another one.
constexpr unsigned WalkSeed = 20261215;
#ifdef TARVEX_SANITIZED
// The sanitizers make each calculation and each start of Tarvex several
// times slower: the check mode walks the first edits only.
constexpr int WalkEdits = 102;
#else
constexpr int WalkEdits = 204;
#endif
constexpr int WalkCheckpointEvery = 17;

const char* const WalkElements[] = {"C", "N", "O", "Si", "Ni", "Ag", "Au"};
const int WalkElementZ[] = {6, 7, 8, 14, 28, 47, 79};

// The kinds of edit (the cases below). Left out: the isotopes option off
// (an element without isotopes is saved as the isotope of its rounded mean
// mass) and the beam spread (the bus and the setup dialog take it with a
// factor whose product with the document's is not 1) do not reopen exactly
// by design of the document; SRIM and user stopping tables and SigmaCalc
// need programs and data a test does not have.
const int WalkKinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
constexpr int WalkKindCount = 25;

} // namespace

class DocumentWalkBusTest : public testsupport::TarvexSiblingsTest {
protected:
    // A call to `member` of `o` that must succeed; its first answer.
    QVariant must(const Automation::TAutomationObject& o, const char* cls, const char* member,
                  const QVariantList& arguments = {})
    {
        const QDBusMessage reply = callOn(*client, o, cls, member, arguments);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage)
            << cls << "." << member << ": " << reply.errorMessage().toStdString() << " (" << trail << ")";
        return reply.arguments().value(0);
    }
    static QDBusMessage callOn(Automation::TAutomationClient& c, const Automation::TAutomationObject& o,
                               const char* cls, const char* member, const QVariantList& arguments)
    {
        QDBusMessage m = QDBusMessage::createMethodCall(o.service, o.path.path(),
                                                        QStringLiteral("org.orlavik.Tarvex.I") + QLatin1String(cls),
                                                        QLatin1String(member));
        m.setArguments(arguments);
        // A calculation of many layers may take long under the sanitizers.
        return c.connection().call(m, QDBus::Block, INT_MAX);
    }
    static std::vector<double> spectrumOf(const QDBusMessage& reply)
    {
        const QList<double> a = qdbus_cast<QList<double>>(reply.arguments().value(0));
        return {a.begin(), a.end()};
    }

    std::string trail; // the last edits, for the failure messages
};

TEST_F(DocumentWalkBusTest, EveryCheckpointsSpectrumIsTheSpectrumOfItsSavedDocument)
{
    const unsigned seed = qEnvironmentVariableIsSet("TARVEX_WALK_SEED")
                              ? unsigned(qEnvironmentVariableIntValue("TARVEX_WALK_SEED"))
                              : WalkSeed;
    std::printf("Document walk seed %u, %d edits (replay with TARVEX_WALK_SEED=%u)\n", seed, WalkEdits, seed);
    std::mt19937 gen(seed);
    auto pick = [&gen](int n) { return int(gen() % unsigned(n)); };
    auto chance = [&gen](int percent) { return int(gen() % 100u) < percent; };

    const Automation::TAutomationObject setup = sibling("Setup");
    const Automation::TAutomationObject calc = sibling("Calc");
    const Automation::TAutomationObject projectile = sibling("Projectile");
    const Automation::TAutomationObject target = sibling("Target");
    const Automation::TAutomationObject crossSec = sibling("CrossSec");
    const Automation::TAutomationObject spectrum = sibling("Spectrum");
    ASSERT_TRUE(setup && calc && projectile && target && crossSec && spectrum);

    // 2 MeV 4He at 165°, 100 Au on 5000 Si.
    must(app, "App", "Reset");
    must(projectile, "Projectile", "put_Name", {QStringLiteral("He")});
    must(projectile, "Projectile", "put_Mass", {4.0});
    must(setup, "Setup", "put_Energy", {2000.0});
    must(setup, "Setup", "put_Theta", {165.0});
    must(setup, "Setup", "put_Alpha", {0.0});
    // (15° as a number: the standard geometry's own beta, calculated from the
    // other two angles, is 15° within a rounding that the document's 15 digits
    // do not keep)
    must(setup, "Setup", "put_Beta", {15.0});
    must(setup, "Setup", "put_ParticlesSr", {1e12});
    must(setup, "Setup", "put_CalibrationLinear", {2.0});
    must(setup, "Setup", "put_CalibrationOffset", {20.0});
    must(setup, "Setup", "put_DetectorResolution", {15.0});
    must(target, "Target", "DeleteAllLayer");
    auto layers = [&] { return must(target, "Target", "get_NumberOfLayers").toInt(); };
    auto elements = [&](int lay) { return must(target, "Target", "get_NumberOfElements", {lay}).toInt(); };
    // Concentrations of sixteenths that sum to 1 exactly.
    auto spread = [&](int lay) {
        const int n = elements(lay);
        int left = 16;
        for (int el = 1; el <= n; ++el) {
            const int share = el == n ? left : 1 + pick(std::max(1, left - (n - el)));
            left -= share;
            must(target, "Target", "put_ElementConcentration", {lay, el, share / 16.0});
        }
    };
    // The name of an element that layer `lay` does not hold besides its
    // element `el` (0: none). A layer that holds an element twice is saved
    // with a warning and read merged, with a remark; the walk keeps to
    // documents that reopen without one.
    auto another = [&](int lay, int el) {
        std::vector<int> held;
        for (int other = 1; other <= elements(lay); ++other)
            if (other != el)
                held.push_back(must(target, "Target", "get_ElementZ", {lay, other}).toInt());
        for (;;) {
            const int k = pick(7);
            if (std::find(held.begin(), held.end(), WalkElementZ[k]) == held.end())
                return QString::fromLatin1(WalkElements[k]);
        }
    };
    // A layer of one to three elements at position `lay` (after a new one was inserted there).
    auto fill = [&](int lay) {
        const int n = 1 + pick(3);
        for (int el = 1; el <= n; ++el) {
            must(target, "Target", "AddElement", {lay});
            must(target, "Target", "put_ElementName", {lay, el, another(lay, el)});
        }
        spread(lay);
        const double thicknesses[] = {20, 50, 100, 250, 500, 1000, 2000};
        must(target, "Target", "put_LayerThickness", {lay, thicknesses[pick(7)]});
    };
    must(target, "Target", "AddLayer");
    must(target, "Target", "AddElement", {1});
    must(target, "Target", "put_ElementName", {1, 1, QStringLiteral("Au")});
    must(target, "Target", "put_ElementConcentration", {1, 1, 1.0});
    must(target, "Target", "put_LayerThickness", {1, 100.0});
    must(target, "Target", "AddLayer");
    must(target, "Target", "AddElement", {2});
    must(target, "Target", "put_ElementName", {2, 1, QStringLiteral("Si")});
    must(target, "Target", "put_ElementConcentration", {2, 1, 1.0});
    must(target, "Target", "put_LayerThickness", {2, 5000.0});
    must(crossSec, "CrossSec", "SelectRutherfordAll");

    const QString folder = dir() + QStringLiteral("/walk");
    ASSERT_TRUE(QDir().mkpath(folder));
    double largest = 0; // of the differences, relative to the peak
    int checkpoints = 0;
    std::vector<int> used(WalkKindCount, 0);
    std::string kindsSince;

    for (int edit = 1; edit <= WalkEdits && !HasFailure(); ++edit) {
        const int kind = WalkKinds[pick(int(std::size(WalkKinds)))];
        ++used[size_t(kind)];
        const int nl = layers();
        const int lay = 1 + pick(std::max(nl, 1));
        kindsSince += " " + std::to_string(kind);
        trail = "edit " + std::to_string(edit) + " kind " + std::to_string(kind);
        switch (kind) {
        case 0: { // projectile and its isotope
            static const char* const names[] = {"H", "He", "Li"};
            static const double masses[][2] = {{1, 2}, {3, 4}, {6, 7}};
            const int p = pick(3);
            must(projectile, "Projectile", "put_Name", {QString::fromLatin1(names[p])});
            if (chance(50))
                must(projectile, "Projectile", "put_Mass", {masses[p][pick(2)]});
            break;
        }
        case 1: {
            const double e[] = {1000, 1200, 1500, 1800, 2000, 2500, 3000};
            must(setup, "Setup", "put_Energy", {e[pick(7)]});
            break;
        }
        case 2: {
            const double t[] = {140, 150, 160, 165, 170};
            must(setup, "Setup", "put_Theta", {t[pick(5)]});
            break;
        }
        case 3: {
            const double a[] = {0, 5, 10, 20, 30};
            must(setup, "Setup", "put_Alpha", {a[pick(5)]});
            break;
        }
        case 4: {
            const double b[] = {5, 10, 15, 25, 40};
            must(setup, "Setup", "put_Beta", {b[pick(5)]});
            break;
        }
        case 5: // a new layer, appended or inserted
            if (nl >= 8)
                break;
            if (chance(50)) {
                must(target, "Target", "AddLayer");
                fill(nl + 1);
            } else {
                must(target, "Target", "InsertLayer", {lay});
                fill(lay);
            }
            break;
        case 6:
            if (nl > 1)
                must(target, "Target", "DeleteLayer", {lay});
            break;
        case 7: { // another element in place of one
            const int el = 1 + pick(elements(lay));
            must(target, "Target", "put_ElementName", {lay, el, another(lay, el)});
            break;
        }
        case 8: // one element more or less
            if (elements(lay) < 3 && chance(60)) {
                must(target, "Target", "AddElement", {lay});
                must(target, "Target", "put_ElementName", {lay, elements(lay), another(lay, elements(lay))});
            } else if (elements(lay) > 1) {
                must(target, "Target", "DeleteElement", {lay, 1 + pick(elements(lay))});
            }
            spread(lay);
            break;
        case 9: spread(lay); break;
        case 10: {
            const double d[] = {20, 50, 100, 250, 500, 1000, 2000, 4000};
            must(target, "Target", "put_LayerThickness", {lay, d[pick(8)]});
            break;
        }
        case 11: { // a stopping factor for the projectile's element
            const double f[] = {0.9, 0.95, 1, 1.05, 1.1};
            const int Z = must(projectile, "Projectile", "get_Charge").toInt();
            must(target, "Target", "put_StoppingFactor", {lay, Z, f[pick(5)]});
            break;
        }
        case 12: {
            const double w[] = {5, 10, 20, 37.5, 60};
            must(target, "Target", "put_LayerRoughness", {lay, w[pick(5)]});
            must(target, "Target", "put_HasLayerRoughness", {lay, chance(60)});
            break;
        }
        case 13: { // porosity (fractions the document's vol% hold exactly)
            const double f[] = {0, 0.125, 0.25, 0.5};
            const double d[] = {20, 100, 500};
            must(target, "Target", "put_PorosityFraction", {lay, f[pick(4)]});
            must(target, "Target", "put_PoreDiameter", {lay, d[pick(3)]});
            must(target, "Target", "put_HasLayerPorosity", {lay, chance(60)});
            break;
        }
        case 17: { // a run of 2 to 12 equal layers, inserted at one place
            if (nl >= 8)
                break;
            const int runLength = 2 + pick(11);
            std::vector<int> picked;
            const int n = 1 + pick(2);
            while (int(picked.size()) < n) {
                const int k = pick(7);
                if (std::find(picked.begin(), picked.end(), k) == picked.end())
                    picked.push_back(k);
            }
            const int first = n == 1 ? 16 : 1 + pick(15);
            const double d[] = {20, 50, 100};
            const double thickness = d[pick(3)];
            for (int r = 0; r < runLength; ++r) {
                must(target, "Target", "InsertLayer", {lay});
                for (int el = 1; el <= n; ++el) {
                    must(target, "Target", "AddElement", {lay});
                    must(target, "Target", "put_ElementName",
                         {lay, el, QString::fromLatin1(WalkElements[picked[size_t(el - 1)]])});
                    must(target, "Target", "put_ElementConcentration",
                         {lay, el, (el == 1 ? first : 16 - first) / 16.0});
                }
                must(target, "Target", "put_LayerThickness", {lay, thickness});
            }
            break;
        }
        case 14: // stopping models (the shipped ones: no SRIM program, no user tables)
            switch (pick(4)) {
            case 0: must(calc, "Calc", "put_StoppingModel", {pick(3)}); break;
            case 1: must(calc, "Calc", "put_ZBStopping", {chance(50)}); break;
            case 2: must(calc, "Calc", "put_NuclearStoppingModel", {pick(2)}); break;
            default: must(calc, "Calc", "put_HighEnergyStopping", {chance(50)}); break;
            }
            break;
        case 15: // straggling and screening
            switch (pick(5)) {
            case 0: must(calc, "Calc", "put_StragglingModel", {pick(4)}); break;
            case 1: must(calc, "Calc", "put_Straggling", {chance(70)}); break;
            case 2: must(calc, "Calc", "put_StragglingShape", {pick(2)}); break;
            case 3: must(calc, "Calc", "put_CrossSecStraggling", {1 + pick(2)}); break;
            default: must(calc, "Calc", "put_ScreeningModel", {pick(4)}); break;
            }
            break;
        case 16: { // the cross-section choice of one element
            const int Z = must(target, "Target", "get_ElementZ", {lay, 1 + pick(elements(lay))}).toInt();
            if (chance(30))
                must(crossSec, "CrossSec", "UnselectRutherford", {Z});
            else if (chance(50))
                must(crossSec, "CrossSec", "SelectRutherford", {Z});
            else
                must(crossSec, "CrossSec", "SelectRutherfordAll");
            break;
        }
        case 18: // fewer layers again
            while (layers() > 4)
                must(target, "Target", "DeleteLayer", {layers()});
            break;
        case 19: {
            const double a[] = {1.5, 2, 2.5, 3};
            const double b[] = {0, 20, 50};
            const double r[] = {10, 15, 20};
            must(setup, "Setup", "put_CalibrationLinear", {a[pick(4)]});
            must(setup, "Setup", "put_CalibrationOffset", {b[pick(3)]});
            must(setup, "Setup", "put_DetectorResolution", {r[pick(3)]});
            break;
        }
        case 20: // step widths
            if (chance(50)) {
                must(calc, "Calc", "put_AutoStepwidthIn", {chance(50)});
                must(calc, "Calc", "put_dEin", {double(5 + 5 * pick(4))});
            } else {
                must(calc, "Calc", "put_AutoStepwidthOut", {chance(50)});
                must(calc, "Calc", "put_dEout", {double(50 + 50 * pick(4))});
            }
            break;
        case 22: { // isotope abundances: a mix of sixteenths
            // (a natural mix moved a little reopens within the document's 15
            // digits only: its entries are amounts times abundances, rounded)
            const int el = 1 + pick(elements(lay));
            const int n = must(target, "Target", "get_NumberOfIsotopes", {lay, el}).toInt();
            if (n < 2)
                break;
            int left = 16;
            for (int iso = 1; iso <= n; ++iso) {
                const int share = iso == n ? left : pick(left + 1);
                left -= share;
                must(target, "Target", "put_IsotopeConcentration", {lay, el, iso, share / 16.0});
            }
            break;
        }
        case 23: { // an isotope's mass, put as its mass number
            const int el = 1 + pick(elements(lay));
            const int n = must(target, "Target", "get_NumberOfIsotopes", {lay, el}).toInt();
            const int iso = 1 + pick(std::max(n, 1));
            // (in an element the layer holds once: a document merges the
            // entries of one element, and one mass number then takes one mass)
            const int Z = must(target, "Target", "get_ElementZ", {lay, el}).toInt();
            int entries = 0;
            for (int other = 1; other <= elements(lay); ++other)
                entries += must(target, "Target", "get_ElementZ", {lay, other}).toInt() == Z ? 1 : 0;
            if (n < 1 || entries > 1)
                break;
            const double m = must(target, "Target", "get_IsotopeMass", {lay, el, iso}).toDouble();
            must(target, "Target", "put_IsotopeMass", {lay, el, iso, std::round(m)});
            // and a mix of sixteenths: a natural mix beside a mass of its own
            // is saved isotope by isotope as amounts times abundances, which
            // the document's 15 digits round
            int left = 16;
            for (int other = 1; other <= n; ++other) {
                const int share = other == n ? left : pick(left + 1);
                left -= share;
                must(target, "Target", "put_IsotopeConcentration", {lay, el, other, share / 16.0});
            }
            break;
        }
        case 24: // a straggling model chosen, and straggling switched off
            must(calc, "Calc", "put_StragglingModel", {pick(4)});
            must(calc, "Calc", "put_Straggling", {false});
            break;
        default: { // particles*sr (the beam spread is left out: the bus and the
                   // setup dialog take it with a factor whose product with the
                   // document's is not 1, so that a saved spread reopens a few
                   // parts in 1e13 off)
            const double ndo[] = {1e12, 2e12, 5e11};
            must(setup, "Setup", "put_ParticlesSr", {ndo[pick(3)]});
            break;
        }
        }

        if (edit % WalkCheckpointEvery != 0 || HasFailure())
            continue;
        // The checkpoint: as a script would, the reactions are chosen again
        // where an edit dropped the choice; then calculate, save, and let a
        // fresh Tarvex calculate the saved document.
        ++checkpoints;
        trail = "checkpoint " + std::to_string(checkpoints) + " after edit " + std::to_string(edit) +
                " (kinds since the last:" + kindsSince + ")";
        kindsSince.clear();
        if (!must(crossSec, "CrossSec", "get_ReactionsChoosen").toBool())
            must(crossSec, "CrossSec", "SelectRutherfordAll");
        const char* calculate = chance(70) ? "CalculateSpectrum" : "CalculateSpectrumFast";
        const bool ok = must(app, "App", calculate).toBool();
        const std::vector<double> walked = spectrumOf(callOn(*client, spectrum, "Spectrum", "DataArray", {2}));
        const QString file = folder + QStringLiteral("/checkpoint%1.xtvd").arg(checkpoints);
        ASSERT_TRUE(must(app, "App", "SaveAs", {file, 0}).toBool()) << trail;

        Automation::TAutomationClient fresh(newClient());
        const Automation::TAutomationObject freshApp = fresh.create(QStringLiteral("Tarvex.App"));
        ASSERT_TRUE(freshApp) << freshApp.error.message().toStdString();
        const Automation::TAutomationObject freshSpectrum = fresh.create(QStringLiteral("Tarvex.Spectrum"));
        ASSERT_TRUE(freshSpectrum);
        ASSERT_NE(freshApp.service, app.service);
        const Automation::TAutomationObject freshCalc = fresh.create(QStringLiteral("Tarvex.Calc"));
        ASSERT_TRUE(freshCalc);
        const qint64 freshPid = serverPid(freshApp.service);
        EXPECT_TRUE(callOn(fresh, freshApp, "App", "Open", {file, 0}).arguments().value(0).toBool()) << trail;
        const bool freshOk = callOn(fresh, freshApp, "App", calculate, {}).arguments().value(0).toBool();
        const std::vector<double> reopened = spectrumOf(callOn(fresh, freshSpectrum, "Spectrum", "DataArray", {2}));
        // The straggling model reopens whatever the straggling switch: switched on
        // again it gives the same calculation.
        EXPECT_EQ(callOn(fresh, freshCalc, "Calc", "get_StragglingModel", {}).arguments().value(0).toInt(),
                  must(calc, "Calc", "get_StragglingModel").toInt())
            << trail;
        fresh.release(freshCalc);
        fresh.release(freshSpectrum);
        fresh.release(freshApp);
        EXPECT_TRUE(waitForExit(freshPid));

        EXPECT_EQ(freshOk, ok) << trail;
        if (!ok || !freshOk)
            continue;
        ASSERT_EQ(reopened.size(), walked.size()) << trail;
        const double peak = *std::max_element(walked.begin(), walked.end());
        ASSERT_GT(peak, 0) << trail;
        for (size_t ch = 0; ch < walked.size(); ++ch) {
            const double d = std::fabs(reopened[ch] - walked[ch]) / peak;
            largest = std::max(largest, d);
            ASSERT_LE(d, 1e-9) << trail << ", channel " << ch << ": " << walked[ch] << " walked, " << reopened[ch]
                               << " reopened, peak " << peak;
        }
    }
    std::printf("Document walk: %d checkpoints, largest difference %.3g of the peak; edits per kind:", checkpoints,
                largest);
    for (int n : used)
        std::printf(" %d", n);
    std::printf("\n");
}
