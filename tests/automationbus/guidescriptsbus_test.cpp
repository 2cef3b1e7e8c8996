// The scripts the user's guide prints in its chapter on scripting, and the
// README's target fragment, run as printed against a hidden Tarvex on a
// private bus: each runs to its end and prints what the page says it prints,
// and the numbers agree with the physics the page claims for them.

#include "tarvexbus.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cmath>
#include <numbers>

namespace {

QString pageText(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

struct TPrintedScript {
    QString code;
    QStringList printed; // the lines the page says it prints
};

// The fenced blocks of a page that are whole scripts ("import dbus" first)
// followed by what they print (the next block, when the text between says
// "prints:").
std::vector<TPrintedScript> printedScripts(const QString& page)
{
    const QStringList parts = page.split(QStringLiteral("```"));
    std::vector<TPrintedScript> scripts;
    // Odd parts are the blocks' contents (after their opening fence).
    for (qsizetype i = 1; i < parts.size(); i += 2) {
        const QString code = parts[i].mid(parts[i].indexOf(QLatin1Char('\n')) + 1);
        if (!code.startsWith(QLatin1String("import dbus")))
            continue;
        // (The core of examples/thinfilm.py, shown without its paths,
        // prints nothing; the README's test runs that script whole.)
        if (i + 2 < parts.size() && parts[i + 1].contains(QLatin1String("prints:")))
            scripts.push_back({code, parts[i + 2].trimmed().split(QLatin1Char('\n'))});
    }
    return scripts;
}

// The numbers of a line, and the line with each number replaced by "#".
QString wordsOf(const QString& line, std::vector<double>* numbers)
{
    static const QRegularExpression number(QStringLiteral("-?\\d+(\\.\\d+)?"));
    QString words = line;
    for (auto it = number.globalMatch(line); it.hasNext();)
        numbers->push_back(it.next().captured(0).toDouble());
    return words.replace(number, QStringLiteral("#"));
}

// Unscreened Rutherford cross section in the laboratory, closed formula, up
// to the factor that the ratio of two angles does not need.
double RutherfordLabShape(double M1, double M2, double theta)
{
    const double s = std::sin(theta), c = std::cos(theta);
    const double root = std::sqrt(1 - std::pow(M1 / M2 * s, 2));
    return std::pow(root + c, 2) / (std::pow(s, 4) * root);
}

} // namespace

class GuideScriptsBusTest : public testsupport::TarvexBusTest {
protected:
    // Runs a script with the example document; its standard output.
    QString run(const QString& code, const QString& name, int* exitCode)
    {
        const QString file = dir() + QLatin1Char('/') + name;
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(code.toUtf8());
        f.close();
        QProcess* script =
            startProcess(QStringLiteral("/usr/bin/python3"),
                         {file, QStringLiteral(TARVEX_BUILD_DIR "/share/tarvex/Examples/Au-on-Si.xtvd")});
        EXPECT_TRUE(script->waitForFinished(600000)) << name.toStdString();
        *exitCode = script->exitStatus() == QProcess::NormalExit ? script->exitCode() : -1;
        return QString::fromUtf8(script->readAllStandardOutput());
    }
};

TEST_F(GuideScriptsBusTest, TheScriptingChaptersScriptsPrintWhatThePageSays)
{
    const std::vector<TPrintedScript> scripts =
        printedScripts(pageText(QStringLiteral(TARVEX_SOURCE_DIR "/docs/guide/07-scripting.md")));
    // The series over angle and thickness, and the fit.
    ASSERT_EQ(scripts.size(), 2u);
    std::vector<std::vector<double>> outputs;
    for (size_t k = 0; k < scripts.size(); ++k) {
        SCOPED_TRACE("script " + std::to_string(k + 1));
        const TPrintedScript& s = scripts[k];
        int exitCode = -1;
        const QString out = run(s.code, QStringLiteral("script%1.py").arg(k + 1), &exitCode);
        EXPECT_EQ(exitCode, 0) << out.toStdString();
        const QStringList lines = out.trimmed().split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), s.printed.size()) << out.toStdString();
        std::vector<double> all;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            std::vector<double> got, page;
            EXPECT_EQ(wordsOf(lines[i], &got), wordsOf(s.printed[i], &page)) << lines[i].toStdString();
            ASSERT_EQ(got.size(), page.size());
            // The page's numbers, to their last printed digit (a count of
            // 100000 to a few parts in 1e5).
            for (size_t j = 0; j < got.size(); ++j)
                EXPECT_NEAR(got[j], page[j], std::max(0.05, 3e-5 * std::fabs(page[j]))) << lines[i].toStdString();
            all.insert(all.end(), got.begin(), got.end());
        }
        outputs.push_back(all);
    }

    // The series: "θ <angle>°  Au <amount>  counts <n>" for 150° and 165°,
    // 50 and 100 nm. The angles change the counts as the Rutherford cross
    // section does; doubling the gold a little more than doubles them.
    const std::vector<double>& series = outputs[0];
    ASSERT_EQ(series.size(), 12u);
    const double ratio = RutherfordLabShape(4.0026, 196.9666, 150 * std::numbers::pi / 180) /
                         RutherfordLabShape(4.0026, 196.9666, 165 * std::numbers::pi / 180);
    EXPECT_NEAR(series[2] / series[8], ratio, 0.005 * ratio);
    EXPECT_NEAR(series[5] / series[11], ratio, 0.005 * ratio);
    EXPECT_GT(series[5] / series[2], 2.0);
    EXPECT_LT(series[5] / series[2], 2.1);

    // The fit: converged, the gold back at the document's 590.7, the
    // simulated peak at the measured one.
    const std::vector<double>& fit = outputs[1];
    ASSERT_EQ(fit.size(), 5u);
    EXPECT_NEAR(fit[1], 590.7, 0.01 * 590.7);
    EXPECT_NEAR(fit[3], fit[4], 0.02 * fit[4]);
}

// The README's fragment that builds a target, run as printed between the
// lines its example acquires the Tarvex with and a calculation: the
// calculation runs on the fragment's target.
TEST_F(GuideScriptsBusTest, TheReadmesTargetFragmentLeavesADocumentThatCalculates)
{
    const QString readme = pageText(QStringLiteral(TARVEX_SOURCE_DIR "/README.md"));
    const qsizetype from = readme.indexOf(
        QLatin1String("    path = bus.get_object(unique, \"/org/orlavik/Tarvex\").CreateObject(\n        \"Target\""));
    ASSERT_NE(from, -1);
    const qsizetype to = readme.indexOf(QLatin1String("\n\n"), from);
    QString fragment;
    for (const QString& line : readme.mid(from, to - from).split(QLatin1Char('\n')))
        fragment += line.mid(4) + QLatin1Char('\n');
    ASSERT_TRUE(fragment.contains(QLatin1String("SelectRutherfordAll()"))) << fragment.toStdString();
    const QString code = QStringLiteral(R"(import dbus, os, sys
bus = dbus.SessionBus()
factory = bus.get_object("org.orlavik.Tarvex", "/org/orlavik/Tarvex")
unique, app_path = factory.Acquire("App", dbus_interface="org.orlavik.Automation.Factory")
app = dbus.Interface(bus.get_object(unique, app_path), "org.orlavik.Tarvex.IApp")
)") + fragment + QStringLiteral(R"(
# The second layer of the same elements: the choice still covers them.
target.AddElementProperties(2, [6, 8], [0.5, 0.5])
target.put_LayerThickness(2, 2000.0)
print(bool(app.CalculateSpectrum(timeout=600)), int(target.get_NumberOfLayers()), str(app.get_LastMessage()).strip())
)");
    int exitCode = -1;
    const QString out = run(code, QStringLiteral("readme-target.py"), &exitCode);
    EXPECT_EQ(exitCode, 0) << out.toStdString();
    EXPECT_TRUE(out.startsWith(QLatin1String("True 2"))) << out.toStdString();
}
