// What a document does not hold travels with its simulated spectrum: the
// separate target of outgoing particles and the shift of outgoing particles
// the spectrum was calculated with are in the record of its model, so that
// after a save and an open (in a program whose model holds what a new one
// holds, or what a script set before the open) a command that adds to the
// spectrum answers as it did before the save: made, or refused naming the
// difference.
#include "automationfixture.h"

#include "automation/target.h"
#include "desktop/chart/rbschart.h"
#include "desktop/mainwindow/mainform.h"
#include "engine/modelobjects.h"
#include "physics/target.h"
#include "support/testsupport.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// 10e15 Au/cm², 2 MeV 4He at 165°, alpha 0, NdO 1e12, Au Rutherford chosen.
const char* const RecordThinFilm = TARVEX_TEST_DATA_DIR "/automation/thinfilm.xtvd";

} // namespace

class RecordOpenTest : public AutomationObjectsTest {
public:
    void SetUp() override
    {
        AutomationObjectsTest::SetUp();
        targetOut = std::make_unique<uOleAuto::TTargetOut>();
        TakeMessages();
    }
    void TearDown() override
    {
        ::DestroyTargetOut();
        targetOut.reset();
        AutomationObjectsTest::TearDown();
    }

    void OpenThinFilm()
    {
        ::DestroyTargetOut();
        const QString doc = QString::fromStdString(path("thinfilm.xtvd"));
        QFile::remove(doc);
        ASSERT_TRUE(QFile::copy(RecordThinFilm, doc));
        ASSERT_TRUE(app->Open(doc, -1)) << app->get_LastMessage().toStdString();
        app->put_ShowMessages(false);
    }

    // The model of a new program: no separate target, no shift.
    void NewProgram()
    {
        ::DestroyTargetOut();
        targetOut->put_Shift(0);
    }

    // The background's answer and its message.
    std::pair<bool, std::string> Background()
    {
        (void)app->get_LastMessage();
        const bool made = app->CalculateDualScatteringBackground(true);
        return {made, app->get_LastMessage().toStdString()};
    }

    // The thin film calculated after Before; then the model of a program
    // that opens it, a new one changed by After (before the open or after
    // it), without a save, and with the document saved and opened: the
    // background's answers.
    struct TAnswers {
        std::pair<bool, std::string> Unsaved, Reopened;
    };
    TAnswers Sequence(const std::function<void()>& Before, const std::function<void()>& After, bool AfterBeforeOpen,
                      bool Xml)
    {
        TAnswers r;
        OpenThinFilm();
        Before();
        EXPECT_TRUE(app->CalculateSpectrum()) << app->get_LastMessage().toStdString();
        NewProgram();
        After();
        r.Unsaved = Background();

        OpenThinFilm();
        Before();
        EXPECT_TRUE(app->CalculateSpectrum()) << app->get_LastMessage().toStdString();
        const double calculated = desktoptest::SumOf(form->RBSChart()->SimSeries);
        const QString saved = QString::fromStdString(path(Xml ? "saved.xml" : "saved.xtvd"));
        QFile::remove(saved);
        EXPECT_TRUE(app->SaveAs(saved, Xml ? 2 : 0)) << app->get_LastMessage().toStdString();
        NewProgram();
        if (AfterBeforeOpen)
            After();
        EXPECT_TRUE(app->OpenAs(saved, -1)) << app->get_LastMessage().toStdString();
        app->put_ShowMessages(false);
        if (!AfterBeforeOpen)
            After();
        EXPECT_NEAR(desktoptest::SumOf(form->RBSChart()->SimSeries), calculated, 1e-9 * calculated);
        r.Reopened = Background();
        return r;
    }

    std::unique_ptr<uOleAuto::TTargetOut> targetOut;
};

TEST_F(RecordOpenTest, TheSeparateTargetOfOutgoingParticlesAndTheShiftAnswerAfterAnOpenAsBeforeTheSave)
{
    const struct {
        const char* Name;
        std::function<void(RecordOpenTest&)> Before, After;
        bool AfterBeforeOpen;
        // Refused naming this, or made ("").
        std::string Names;
    } cases[] = {
        {"an empty separate target, none when opened", [](RecordOpenTest& t) { t.targetOut->CreateTargetOut(); },
         [](RecordOpenTest&) {}, true, "Target of outgoing particles substrate roughness 0 (now none)"},
        {"an empty separate target, created again before the open",
         [](RecordOpenTest& t) { t.targetOut->CreateTargetOut(); },
         [](RecordOpenTest& t) { t.targetOut->CreateTargetOut(); }, true, ""},
        {"a separate target of one layer, another thickness when opened",
         [](RecordOpenTest& t) {
             t.targetOut->CreateTargetOut();
             ASSERT_TRUE(t.targetOut->AddLayer());
             ASSERT_TRUE(t.targetOut->AddElement(1));
             t.targetOut->put_ElementName(1, 1, "Si");
             t.targetOut->put_LayerThickness(1, 50);
         },
         [](RecordOpenTest& t) {
             t.targetOut->CreateTargetOut();
             ASSERT_TRUE(t.targetOut->AddLayer());
             ASSERT_TRUE(t.targetOut->AddElement(1));
             t.targetOut->put_ElementName(1, 1, "Si");
             t.targetOut->put_LayerThickness(1, 60);
         },
         true, "Target of outgoing particles layer 1 thickness 50 (now 60)"},
        {"a separate target of one layer, the same when opened",
         [](RecordOpenTest& t) {
             t.targetOut->CreateTargetOut();
             ASSERT_TRUE(t.targetOut->AddLayer());
             ASSERT_TRUE(t.targetOut->AddElement(1));
             t.targetOut->put_ElementName(1, 1, "Si");
             t.targetOut->put_LayerThickness(1, 50);
         },
         [](RecordOpenTest& t) {
             t.targetOut->CreateTargetOut();
             ASSERT_TRUE(t.targetOut->AddLayer());
             ASSERT_TRUE(t.targetOut->AddElement(1));
             t.targetOut->put_ElementName(1, 1, "Si");
             t.targetOut->put_LayerThickness(1, 50);
         },
         false, ""},
        {"a shift of 200, 0 when opened", [](RecordOpenTest& t) { t.targetOut->put_Shift(200); },
         [](RecordOpenTest&) {}, true, "Target shift of outgoing particles 200 (now 0)"},
        // (an open puts the target's shift to 0: put again after it)
        {"a shift of 200, put again after the open", [](RecordOpenTest& t) { t.targetOut->put_Shift(200); },
         [](RecordOpenTest& t) { t.targetOut->put_Shift(200); }, false, ""},
        {"no separate target, one created before the open", [](RecordOpenTest&) {},
         [](RecordOpenTest& t) { t.targetOut->CreateTargetOut(); }, true,
         "Target of outgoing particles substrate roughness none (now 0)"},
        {"no separate target, none when opened", [](RecordOpenTest&) {}, [](RecordOpenTest&) {}, true, ""},
    };
    for (const bool xml : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (xml ? ", .xml" : ", .xtvd"));
            const TAnswers a = Sequence([&] { c.Before(*this); }, [&] { c.After(*this); }, c.AfterBeforeOpen, xml);
            EXPECT_EQ(a.Unsaved.first, c.Names.empty()) << a.Unsaved.second;
            EXPECT_EQ(a.Reopened.first, c.Names.empty()) << a.Reopened.second;
            EXPECT_EQ(a.Reopened.second, a.Unsaved.second);
            if (!c.Names.empty()) {
                EXPECT_NE(a.Reopened.second.find(c.Names), std::string::npos) << a.Reopened.second;
            }
        }
}

// A document that records no model (of an older version, or whose record
// cannot be read) holds a spectrum of its own model, which has no separate
// target of outgoing particles: one created before the open is named as it
// is when created after it, as a change since the calculation.
TEST_F(RecordOpenTest, ASpectrumWithoutARecordIsOfTheDocumentsModelWithoutASeparateTarget)
{
    // The thin film calculated, saved, and its record taken out.
    ASSERT_NO_FATAL_FAILURE(OpenThinFilm());
    ASSERT_TRUE(app->CalculateSpectrum()) << app->get_LastMessage().toStdString();
    const QString doc = QString::fromStdString(path("norecord.xtvd"));
    ASSERT_TRUE(app->SaveAs(doc, 0)) << app->get_LastMessage().toStdString();
    {
        std::string text = testsupport::readFile(doc.toStdString());
        const size_t from = text.find("<tarvex:spectrumorigin>");
        const std::string end = "</tarvex:spectrumorigin>";
        const size_t to = text.find(end);
        ASSERT_NE(from, std::string::npos);
        ASSERT_NE(to, std::string::npos);
        text.erase(from, to + end.size() - from);
        testsupport::writeFile(doc.toStdString(), text);
    }
    const std::string named = "Target of outgoing particles substrate roughness none (now 0)";
    for (const bool createdBeforeOpen : {true, false}) {
        SCOPED_TRACE(createdBeforeOpen ? "created before the open" : "created after the open");
        NewProgram();
        if (createdBeforeOpen)
            targetOut->CreateTargetOut();
        ASSERT_TRUE(app->Open(doc, -1)) << app->get_LastMessage().toStdString();
        app->put_ShowMessages(false);
        if (!createdBeforeOpen)
            targetOut->CreateTargetOut();
        ASSERT_GT(desktoptest::SumOf(form->RBSChart()->SimSeries), 0);
        const auto [made, said] = Background();
        EXPECT_FALSE(made);
        EXPECT_NE(said.find(named), std::string::npos) << said;
    }
    // Without the separate target the background is made.
    NewProgram();
    ASSERT_TRUE(app->Open(doc, -1)) << app->get_LastMessage().toStdString();
    app->put_ShowMessages(false);
    const auto [made, said] = Background();
    EXPECT_TRUE(made) << said;
}
