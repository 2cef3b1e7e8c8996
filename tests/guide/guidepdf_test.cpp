// The user's guide the build makes: its pages, title and chapter headings, a
// named destination for every help key of the destination list, and every
// Help button of the program opening the guide at one of them.

#include "desktopfixture.h"

#include "desktop/dialogs/setupcalculationform.h"
#include "desktop/mainwindow/forms.h"
#include "foundation/globals.h"
#include "foundation/help.h"
#include "foundation/tpath.h"
#include "platform/pdfviewer.h"
#include "platform/presenters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

namespace {

// Output of a poppler tool; empty (and `found` false) when it is missing.
QString Poppler(const QString& tool, const QStringList& args, bool& found)
{
    const QString exe = QStandardPaths::findExecutable(tool);
    found = !exe.isEmpty();
    if (!found)
        return {};
    QProcess p;
    p.start(exe, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The named destinations of the PDF with their pages.
std::map<std::string, int> Destinations(bool& found)
{
    std::map<std::string, int> dests;
    const QString text = Poppler("pdfinfo", {"-dests", TARVEX_GUIDE_PDF}, found);
    static const QRegularExpression line("^\\s*(\\d+)\\s+\\[.*\\]\\s+\"(.+)\"\\s*$");
    for (const QString& l : text.split('\n')) {
        const auto m = line.match(l);
        if (m.hasMatch())
            dests[m.captured(2).toStdString()] = m.captured(1).toInt();
    }
    return dests;
}

// The records of the destination list: key -> destinations in order.
std::map<std::string, std::vector<std::string>> Records()
{
    std::map<std::string, std::vector<std::string>> records;
    QFile f(TARVEX_GUIDE_DESTINATIONS);
    if (!f.open(QIODevice::ReadOnly))
        return records;
    const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
    for (qsizetype i = 0; i + 2 < lines.size(); i += 3)
        records[lines[i + 1].toStdString()].push_back(lines[i + 2].toStdString());
    return records;
}

// Chapter headings of the sources, numbered as the guide shows them.
std::vector<std::string> ChapterHeadings()
{
    std::vector<std::string> headings;
    const QDir dir(TARVEX_GUIDE_DIR);
    for (const QString& name : dir.entryList({"[0-9][0-9]-*.md"}, QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QString& l : QString::fromUtf8(f.readAll()).split('\n'))
            if (l.startsWith("# ")) {
                headings.push_back(std::to_string(headings.size() + 1) + " " + l.mid(2).trimmed().toStdString());
                break;
            }
    }
    return headings;
}

} // namespace

TEST(UsersGuide, HasTitleContentsChaptersAndADestinationForEveryHelpKey)
{
    ASSERT_TRUE(QFileInfo(TARVEX_GUIDE_PDF).size() > 10000) << TARVEX_GUIDE_PDF;
    bool found = false;
    const QString info = Poppler("pdfinfo", {TARVEX_GUIDE_PDF}, found);
    if (!found)
        GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    const auto pages = QRegularExpression("Pages:\\s+(\\d+)").match(info);
    ASSERT_TRUE(pages.hasMatch()) << info.toStdString();
    const int pageCount = pages.captured(1).toInt();
    EXPECT_GE(pageCount, 20);
    EXPECT_TRUE(info.contains("Page size:       595 x 842 pts (A4)")) << info.toStdString();

    // Title page, contents, and every chapter heading in the text (the
    // contents line and the heading itself: twice).
    QString text = Poppler("pdftotext", {"-enc", "UTF-8", TARVEX_GUIDE_PDF, "-"}, found);
    text.replace(QChar(0x2003), ' ');
    text.replace(QRegularExpression("[ \\t]+"), " ");
    EXPECT_TRUE(text.startsWith("Tarvex\nUser\u2019s Guide")) << text.left(80).toStdString();
    EXPECT_TRUE(text.contains("Contents"));
    const std::vector<std::string> chapters = ChapterHeadings();
    EXPECT_EQ(chapters.size(), 10u);
    for (const std::string& h : chapters)
        EXPECT_GE(text.count(QString::fromStdString(h)), 2) << h;
    // The footers number the pages.
    EXPECT_EQ(text.count("\u2014 User\u2019s Guide"), pageCount - 1);

    // Each chapter and section is a named destination on an existing page;
    // every key of the destination list names one of them.
    const std::map<std::string, int> dests = Destinations(found);
    ASSERT_GE(dests.size(), chapters.size());
    for (const auto& [name, page] : dests) {
        EXPECT_GE(page, 3) << name;
        EXPECT_LE(page, pageCount) << name;
    }
    EXPECT_EQ(dests.count("sec-1"), 1u);
    const auto records = Records();
    ASSERT_FALSE(records.empty());
    for (const auto& [key, list] : records)
        for (const std::string& d : list)
            EXPECT_EQ(dests.count(d), 1u) << key << " -> " << d;
    // The calculation options: one destination per page of the dialog.
    ASSERT_EQ(records.count("SetupCalculationForm"), 1u);
    EXPECT_EQ(records.at("SetupCalculationForm").size(), 5u);

    // The page table beside the guide (for viewers told only a page) gives
    // every destination the page the PDF itself gives it.
    const QString table = Pdfviewer::PageTableOf(TARVEX_GUIDE_PDF);
    ASSERT_TRUE(QFileInfo::exists(table)) << table.toStdString();
    for (const auto& [name, page] : dests)
        EXPECT_EQ(Pdfviewer::DestinationPage(table, QString::fromStdString(name)), page) << name;
    EXPECT_EQ(Pdfviewer::DestinationPage(table, "no-such-section"), 0);
}

class GuideHelpTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        Path->ManualPath = std::string(TARVEX_BUILD_DATA_DIR) + "/";
        SetPdfOpener([this](const std::string& file, int page, const std::string& dest, std::string&) {
            opened.emplace_back(file, page, dest);
            return true;
        });
    }
    void TearDown() override
    {
        SetPdfOpener(nullptr);
        DesktopTest::TearDown();
    }
    std::vector<std::tuple<std::string, int, std::string>> opened;
};

// Every Help button of the main window's dialogs (each page of the calculation
// options) asks the viewer for the built guide at a destination it holds.
TEST_F(GuideHelpTest, EveryHelpButtonOpensTheGuideAtItsSection)
{
    bool found = false;
    const std::map<std::string, int> dests = Destinations(found);
    if (!found)
        GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
    const std::string guide = Path->ManualPath + "TARVEX-Users-Guide.pdf";
    ASSERT_TRUE(QFileInfo::exists(QString::fromStdString(guide)));

    std::set<std::string> seen;
    int buttons = 0;
    for (const std::string& name : FormNames()) {
        SCOPED_TRACE(name);
        QWidget* w = form->findChild<QWidget*>(QString::fromStdString(name), Qt::FindDirectChildrenOnly);
        ASSERT_NE(w, nullptr);
        QPushButton* help = nullptr;
        for (QPushButton* b : w->findChildren<QPushButton*>())
            if (b->text().remove('&') == "Help")
                help = b;
        if (!help)
            continue;
        auto* pages = name == "SetupCalculationForm" ? w->findChild<QTabWidget*>() : nullptr;
        const int count = pages ? pages->count() : 1;
        for (int i = 0; i < count; ++i) {
            if (pages)
                pages->setCurrentIndex(i);
            opened.clear();
            help->click();
            ++buttons;
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(std::get<0>(opened[0]), guide);
            const std::string dest = std::get<2>(opened[0]);
            EXPECT_EQ(dests.count(dest), 1u) << "page " << i << ": \"" << dest << "\"";
            seen.insert(dest);
            // F1 in the dialog, from the widget with the focus, opens the same place.
            QWidget* focus = w->focusWidget() ? w->focusWidget() : w;
            QTest::keyClick(focus, Qt::Key_F1);
            ASSERT_EQ(opened.size(), 2u);
            EXPECT_EQ(opened[1], opened[0]);
        }
    }
    EXPECT_GE(buttons, 20);
    // The five pages of the calculation options open five places.
    EXPECT_GE(seen.size(), 5u);
    EXPECT_TRUE(TakeMessages().empty());

    // The stock dialogs outside the main window as well.
    for (const char* key : {"RebinForm", "ResizeForm", "PreferencesForm"}) {
        opened.clear();
        Uhelp::ShowHelp(key);
        ASSERT_EQ(opened.size(), 1u) << key;
        EXPECT_EQ(dests.count(std::get<2>(opened[0])), 1u) << key;
    }
}
