// Builds the user's guide: the chapters docs/guide/NN-*.md become one A4 PDF
// (title page, contents with page numbers, numbered chapters and sections,
// page numbers in the footer) with a named destination and a bookmark for
// every chapter and section, and the destination list that the program's Help
// buttons read.
//
//   guidebuild --guide <folder> --pdf <file> --destinations <file>
//              --pages <file> --version <text> [--scan <folder>]...
//
// The page table (--pages) names the page of every destination, a line
// "<destination> <page>" each (pages from 1), for viewers that can be told
// only a page.
//
// A heading is followed by an optional marker line naming the windows whose
// Help opens there; a window with pages names its page after a colon:
//   ## The calculation options
//   <!-- help: SetupCalculationForm:2 -->
// The folders given with --scan are searched for the help keys the program
// uses (window names "...Form" and the names given to ShowHelp); a key with
// no section stops the build with a message naming it.
//
// Qt writes the PDF; the named destinations and bookmarks are appended as an
// incremental update of the file (its page objects found through the page
// tree), which every viewer reads.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QImageReader>
#include <QMap>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QAbstractTextDocumentLayout>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Prints the message on standard error after the tool's name and ends the process with status 1;
// every check of the build ends here, so a failure never reaches the renames at the end of main
// and the finished files keep their earlier contents.
[[noreturn]] void Fail(const QString& text)
{
    std::fprintf(stderr, "guidebuild: %s\n", qPrintable(text));
    std::exit(1);
}

// One heading line of the chapters outside code fences, in reading order: ReadChapters fills all
// fields but Page, later marker lines add to Keys, and FillContents sets Page once both documents
// are laid out.
struct THeading {
    int Level = 0;      // 1 chapter, 2 section, 3 subsection
    QString Number;     // "2", "2.3"; empty for subsections
    QString Title;      // without the number
    QString Dest;       // named destination
    QString File;       // chapter file, for messages
    // Counts the title and contents pages too, so it is the page number a viewer shows.
    int Page = 0;       // 1-based page of the printed file
    QStringList Keys;   // help keys, "Key" or "Key:N"
};

// Lower-cases the title, keeps ASCII letters and digits, turns each run of other characters into
// one dash (never a leading one) and chops trailing dashes: "Fit, then plot!" gives
// "fit-then-plot"; a title with no ASCII letter or digit gives an empty slug.
QString Slug(const QString& title)
{
    QString s;
    bool dash = false;
    for (const QChar c : title.toLower()) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            s += c;
            dash = false;
        } else if (!dash && !s.isEmpty()) {
            s += '-';
            dash = true;
        }
    }
    while (s.endsWith('-'))
        s.chop(1);
    return s;
}

// Reads the chapters: the Markdown text of the whole guide with numbered
// headings, and the headings in order.
QString ReadChapters(const QString& guideDir, std::vector<THeading>& headings)
{
    QDir dir(guideDir);
    // Chapter files are two digits, a dash and ".md", taken in name order, so the file prefixes
    // decide the chapter numbers.
    const QStringList files = dir.entryList({"[0-9][0-9]-*.md"}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        Fail("no chapters in " + guideDir);
    // One to three hashes and whitespace; "#### x" does not match, because after any number of
    // hashes the next character must be whitespace, so it passes through as ordinary text.
    static const QRegularExpression headingRe("^(#{1,3})\\s+(.+?)\\s*$");
    // Captures everything between "help:" and "-->", trimmed; the list is split into keys below.
    static const QRegularExpression markerRe("^<!--\\s*help:\\s*(.*?)\\s*-->\\s*$");
    QString markdown;
    int chapter = 0, section = 0;
    QSet<QString> dests;
    for (const QString& name : files) {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            Fail("cannot read " + f.fileName());
        const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        // The fence state is reset for every file. The opening fence line flips it before the test
        // and so is copied as text; the closing line flips it back and falls through to the
        // heading test, which it fails. Markers and headings inside code are therefore kept as
        // plain text.
        bool fence = false;
        for (const QString& line : lines) {
            if (line.startsWith("```"))
                fence = !fence;
            if (fence) {
                markdown += line + '\n';
                continue;
            }
            const auto marker = markerRe.match(line);
            if (marker.hasMatch()) {
                // Only a marker ahead of every heading fails; one at the top of a later file joins
                // the last heading of the file before.
                if (headings.empty())
                    Fail(name + ": help marker before the first heading");
                // Keys are split on whitespace or commas, so "A, B:2" gives "A" and "B:2"; the
                // marker line itself is left out of the Markdown.
                headings.back().Keys += marker.captured(1).split(QRegularExpression("[\\s,]+"), Qt::SkipEmptyParts);
                continue;
            }
            const auto m = headingRe.match(line);
            if (!m.hasMatch()) {
                markdown += line + '\n';
                continue;
            }
            THeading h;
            // The level is the number of hashes, 1 to 3.
            h.Level = int(m.captured(1).size());
            h.Title = m.captured(2);
            h.File = name;
            // Chapter numbers run on across files; each chapter restarts its section count, and
            // subsections keep an empty Number.
            if (h.Level == 1) {
                ++chapter;
                section = 0;
                h.Number = QString::number(chapter);
            } else if (h.Level == 2) {
                if (chapter == 0)
                    Fail(name + ": a section before the first chapter heading");
                h.Number = QString("%1.%2").arg(chapter).arg(++section);
            }
            // Chapters and sections are named by number, "sec-2" and "sec-2.3"; a subsection is
            // then renamed from the nearest numbered heading above it, so "### Energy loss" under
            // 2.3 becomes "sec-2.3-energy-loss".
            h.Dest = h.Level <= 2 ? "sec-" + h.Number : "sec-" + headings.back().Number + "-" + Slug(h.Title);
            if (h.Level == 3) {
                // Subsections hang from the last numbered heading.
                for (auto it = headings.rbegin(); it != headings.rend(); ++it)
                    if (it->Level <= 2) {
                        h.Dest = it->Dest + "-" + Slug(h.Title);
                        break;
                    }
            }
            // Every destination name must be unique, which fails two subsections whose titles give
            // the same slug under one heading.
            if (dests.contains(h.Dest))
                Fail(name + ": two headings named \"" + h.Title + "\" in one section");
            dests.insert(h.Dest);
            // The number and title are joined by an em space, so the printed heading carries its
            // number; subsections show the bare title.
            const QString shown = h.Number.isEmpty() ? h.Title : h.Number + "\u2003" + h.Title;
            markdown += m.captured(1) + ' ' + shown + '\n';
            headings.push_back(h);
        }
        // A blank line between files keeps the last paragraph of one chapter from running into the
        // first line of the next.
        markdown += '\n';
    }
    return markdown;
}

// The help keys the program uses, with the file where each was found.
QMap<QString, QString> ScanHelpKeys(const QStringList& folders)
{
    // A form key is any quoted literal that starts with a capital and ends in "Form"; a ShowHelp
    // key is the first string argument of a ShowHelp call.
    static const QRegularExpression formRe("\"([A-Z][A-Za-z0-9]*Form)\"");
    static const QRegularExpression showRe("ShowHelp\\(\\s*\"([^\"]+)\"");
    QMap<QString, QString> keys;
    for (const QString& folder : folders) {
        // Searches every subfolder for .cpp and .h files.
        QDirIterator it(folder, {"*.cpp", "*.h"}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            if (!f.open(QIODevice::ReadOnly))
                Fail("cannot read " + path);
            const QString text = QString::fromUtf8(f.readAll());
            for (const auto* re : {&formRe, &showRe}) {
                auto matches = re->globalMatch(text);
                while (matches.hasNext()) {
                    const QString key = matches.next().captured(1);
                    // The first file found for a key is kept, only to be named in the failure
                    // message.
                    if (!keys.contains(key))
                        keys.insert(key, path);
                }
            }
        }
    }
    return keys;
}

// One entry of the destination list: the heading's number and title as a comment line, the help
// key, and the named destination.
struct TRecord {
    QString Comment, Key, Dest;
};

// The destination list: a record per help key (and per page of a window with
// pages). Fails when a key has no section or a look-up would find another
// window's record first.
std::vector<TRecord> MakeRecords(const std::vector<THeading>& headings, const QMap<QString, QString>& used)
{
    // Key, then page, then heading; both maps are sorted, so records come out in key order with
    // pages ascending.
    QMap<QString, QMap<int, const THeading*>> byKey;
    for (const THeading& h : headings)
        for (const QString& k : h.Keys) {
            const QStringList parts = k.split(':');
            // A key without a colon means page 1. "Key:x" gives toInt 0 and "A:1:2" has three
            // parts, and both fail as bad markers.
            const int n = parts.size() > 1 ? parts[1].toInt() : 1;
            if (n < 1 || parts.size() > 2)
                Fail(h.File + ": bad help marker \"" + k + "\"");
            // A key and page may be given to only one heading.
            if (byKey[parts[0]].contains(n))
                Fail(h.File + ": the help key " + k + " is given to two sections");
            byKey[parts[0]][n] = &h;
        }
    QStringList missing;
    // Every key found in the program needs a marker; a marker whose key the scan did not find is
    // still written as a record.
    for (auto it = used.begin(); it != used.end(); ++it)
        if (!byKey.contains(it.key()))
            missing += "  " + it.key() + " (" + it.value() + ")";
    if (!missing.isEmpty())
        Fail("these help keys of the program have no section in the guide:\n" + missing.join('\n') +
             "\nname each in a marker line \"<!-- help: Key -->\" below the heading of its section in docs/guide/.");

    std::vector<TRecord> records;
    for (auto it = byKey.begin(); it != byKey.end(); ++it) {
        int expected = 1;
        // Pages must run 1, 2, 3 with no gap: with pages 1 and 3, the second step expects 2, finds
        // 3 and fails naming page 2.
        for (auto page = it.value().begin(); page != it.value().end(); ++page, ++expected) {
            if (page.key() != expected)
                Fail("the help key " + it.key() + " has no section for page " + QString::number(expected));
            const THeading* h = page.value();
            // Plain space here, not the em space of the printed heading; a subsection gives its
            // title alone.
            records.push_back({h->Number.isEmpty() ? h->Title : h->Number + " " + h->Title, it.key(), h->Dest});
        }
    }
    // The look-up takes the first record whose key line contains the key: a
    // shorter key must not be found inside a longer one.
    for (auto it = byKey.begin(); it != byKey.end(); ++it)
        for (const TRecord& r : records)
            if (r.Key != it.key() && r.Key.contains(it.key()))
                Fail("the help key " + it.key() + " is part of the key " + r.Key);
    // Reached only when no key is found inside another key, for example "Setup" inside
    // "SetupForm".
    return records;
}

// --- layout and printing ---------------------------------------------------

constexpr int kDpi = 300;
// Device pixels per millimetre at 300 dpi, about 11.81, so the page is about 2480 by 3508 pixels.
constexpr double kMm = kDpi / 25.4;
const QSizeF kA4(210 * kMm, 297 * kMm);
// Left, top, right, bottom: 22, 20, 22 and 24 mm.
const QMarginsF kMargins(22 * kMm, 20 * kMm, 22 * kMm, 24 * kMm);

QSizeF ContentSize()
{
    // 166 by 253 mm, about 1961 by 2988 device pixels; both documents are paged at this size.
    return QSizeF(kA4.width() - kMargins.left() - kMargins.right(), kA4.height() - kMargins.top() - kMargins.bottom());
}

// Page (1-based) on which a block starts.
int PageOf(QTextDocument& doc, const QTextBlock& block)
{
    // The layout stacks pages of pageSize height one after another, so the top of a block divided
    // by that height gives the page: a top of 6000 over 2988 is 2.008, which becomes page 3.
    // Asking for the rectangle lays the document out.
    const QRectF r = doc.documentLayout()->blockBoundingRect(block);
    return int(r.top() / doc.pageSize().height()) + 1;
}

// Two documents printed one after the other: Front first, then Doc, whose page numbers are offset
// by Front's page count.
struct TGuide {
    QTextDocument Front; // title page and contents
    QTextDocument Doc;   // the chapters
    // HeadingBlocks[i] is the block of headings[i]; this holds only while the Markdown import
    // yields heading blocks in the order ReadChapters read them, and BuildChapters checks that the
    // counts match.
    std::vector<QTextBlock> HeadingBlocks; // parallel to the headings
    // Points into Front; filled by BuildFront and rewritten by FillContents.
    QTextTable* Contents = nullptr;
    std::vector<int> ContentsRows; // heading index of each row
};

// Lays the text out with the writer's 300 dpi metrics. The document margin is 0 and the page size
// is the content box, because DrawPages places each page inside the paper margins itself.
void PrepareDocument(QTextDocument& doc, QPaintDevice* device)
{
    doc.documentLayout()->setPaintDevice(device);
    QFont body("DejaVu Sans");
    body.setPointSizeF(10);
    doc.setDefaultFont(body);
    doc.setDocumentMargin(0);
    doc.setPageSize(ContentSize());
}

void BuildChapters(TGuide& g, const QString& markdown, std::vector<THeading>& headings, const QString& guideDir,
                   QPaintDevice* device)
{
    QTextDocument& doc = g.Doc;
    PrepareDocument(doc, device);
    // Relative picture names in the Markdown resolve against the guide folder.
    doc.setBaseUrl(QUrl::fromLocalFile(QDir(guideDir).absolutePath() + '/'));
    doc.setMarkdown(markdown, QTextDocument::MarkdownDialectGitHub);

    // About 4.17; block margins and borders are given in device pixels, so point values are
    // multiplied by this.
    const double pt = kDpi / 72.0; // device pixels per point
    const QFont mono("DejaVu Sans Mono");

    // Headings: chapters on a new page; all in the sans face, in colour.
    bool firstChapter = true;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        const int level = b.blockFormat().headingLevel();
        if (level >= 1 && level <= 3) {
            // Checked before adding, so a surplus heading block fails instead of growing past the
            // headings.
            if (g.HeadingBlocks.size() >= headings.size())
                Fail("more headings in the document than in the chapters");
            g.HeadingBlocks.push_back(b);
            QTextCursor c(b);
            QTextBlockFormat bf = b.blockFormat();
            // Above: 0, 14 or 9 points for levels 1, 2 and 3; below: 18 points for chapters and 5
            // for the rest.
            bf.setTopMargin((level == 1 ? 0 : level == 2 ? 14 : 9) * pt);
            bf.setBottomMargin((level == 1 ? 18 : 5) * pt);
            // Every chapter but the first starts a new page; firstChapter stays true until a
            // level-1 heading has been passed.
            bf.setPageBreakPolicy(level == 1 && !firstChapter ? QTextFormat::PageBreak_AlwaysBefore
                                                              : QTextFormat::PageBreak_Auto);
            firstChapter = firstChapter && level != 1;
            c.setBlockFormat(bf);
            // Selects the whole heading text so the character format is merged over all of it.
            c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            QTextCharFormat cf;
            cf.setFontPointSize(level == 1 ? 20 : level == 2 ? 13.5 : 11);
            cf.setFontWeight(QFont::Bold);
            cf.setForeground(QColor(0x1d, 0x3f, 0x72));
            c.mergeCharFormat(cf);
        } else if (b.blockFormat().nonBreakableLines()) {
            // Code block.
            QTextCursor c(b);
            QTextBlockFormat bf = b.blockFormat();
            bf.setBackground(QColor(0xf2, 0xf2, 0xf2));
            bf.setLeftMargin(4 * pt);
            c.setBlockFormat(bf);
            c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
            QTextCharFormat cf;
            cf.setFont(mono);
            // Code is set in the monospace face at 8.5 points on a grey band indented 4 points.
            cf.setFontPointSize(8.5);
            c.mergeCharFormat(cf);
        } else {
            QTextCursor c(b);
            QTextBlockFormat bf = b.blockFormat();
            // Body paragraphs keep any larger bottom margin from the import, get at least 4
            // points, and take 112% line spacing.
            bf.setBottomMargin(std::max(bf.bottomMargin(), 4 * pt));
            bf.setLineHeight(112, QTextBlockFormat::ProportionalHeight);
            c.setBlockFormat(bf);
        }
    }
    if (g.HeadingBlocks.size() != headings.size())
        Fail("fewer headings in the document than in the chapters");

    // Pictures: at most the text width, about 120 pixels per inch.
    const double width = ContentSize().width();
    // A second pass, made after the block formats are set.
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.charFormat().isImageFormat())
                continue;
            QTextImageFormat img = frag.charFormat().toImageFormat();
            const QString file = QDir(guideDir).filePath(img.name());
            const QSize size = QImageReader(file).size();
            if (!size.isValid())
                Fail("cannot read the picture " + file);
            // The picture is sized as if printed at 120 pixels per inch: 600 pixels give 1500
            // device pixels, under the 1961 of the text width, then times 96/300 gives 480; 1200
            // pixels give 3000, cut to 1961, then about 627.
            double w = size.width() * kDpi / 120.0;
            if (w > width)
                w = width;
            // The text layout scales a picture's size by the device's
            // resolution over 96 dots per inch.
            w *= 96.0 / kDpi;
            img.setWidth(w);
            // The height keeps the picture's aspect ratio.
            img.setHeight(w * size.height() / size.width());
            // The name becomes a file URL of the path resolved against the guide folder.
            img.setName(QUrl::fromLocalFile(file).toString());
            QTextCursor c(&doc);
            c.setPosition(frag.position());
            c.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
            // The cursor spans exactly this fragment, so only the picture's format is replaced.
            c.setCharFormat(img);
            QTextBlockFormat bf = b.blockFormat();
            bf.setAlignment(Qt::AlignHCenter);
            c.setBlockFormat(bf);
        }

    // Tables from the Markdown: thin rules, some padding, bold header row.
    for (QTextFrame* f : doc.rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f)) {
            QTextTableFormat tf = t->format();
            tf.setBorder(0.6 * pt);
            tf.setBorderBrush(QColor(0x99, 0x99, 0x99));
            tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
            tf.setCellSpacing(0);
            tf.setCellPadding(3 * pt);
            tf.setBorderCollapse(true);
            tf.setBottomMargin(6 * pt);
            // Tables take the full text width.
            tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
            t->setFormat(tf);
            // The first row is treated as the header and made bold.
            for (int col = 0; col < t->columns(); ++col) {
                QTextCursor c = t->cellAt(0, col).firstCursorPosition();
                c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
                QTextCharFormat cf;
                cf.setFontWeight(QFont::Bold);
                c.mergeCharFormat(cf);
            }
        }
}

// The top margin is taken in device pixels as given, the bottom one in points. With first set, the
// document's empty opening block is reused, so no empty paragraph comes before the title.
void AddLine(QTextCursor& c, bool first, const QString& text, double pointSize, bool bold, double top, double bottom,
             bool breakBefore = false)
{
    const double pt = kDpi / 72.0;
    QTextBlockFormat b;
    b.setTopMargin(top);
    b.setBottomMargin(bottom * pt);
    if (breakBefore)
        b.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
    QTextCharFormat f;
    f.setFontPointSize(pointSize);
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    if (first)
        c.setBlockFormat(b);
    else
        c.insertBlock(b);
    c.insertText(text, f);
}

// Title page and contents (page numbers filled in later).
void BuildFront(TGuide& g, const std::vector<THeading>& headings, const QString& version, QPaintDevice* device)
{
    QTextDocument& doc = g.Front;
    PrepareDocument(doc, device);
    const double pt = kDpi / 72.0;
    QTextCursor c(&doc);
    // The title starts 70 mm down the first page.
    AddLine(c, true, "Tarvex", 40, true, 70 * kMm, 6);
    AddLine(c, false, "User\u2019s Guide", 22, false, 0, 20);
    AddLine(c, false, "Simulation and fitting of ion-beam analysis spectra: RBS, ERD and NRA", 12, false, 0, 6);
    AddLine(c, false, "Version " + version, 12, false, 0, 0);
    // The contents heading opens a new page.
    AddLine(c, false, "Contents", 20, true, 0, 18, true);
    QTextTableFormat tf;
    tf.setBorder(0);
    tf.setCellPadding(1.2 * pt);
    tf.setCellSpacing(0);
    tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    tf.setColumnWidthConstraints(
        {QTextLength(QTextLength::PercentageLength, 90), QTextLength(QTextLength::PercentageLength, 10)});
    // One row for each chapter and section, the bool counting as 1.
    int rows = 0;
    for (const THeading& h : headings)
        rows += h.Level <= 2;
    // A fresh block after the contents heading, so the table is inserted below it.
    c.insertBlock(QTextBlockFormat());
    g.Contents = c.insertTable(rows, 2, tf);
    int row = 0;
    for (size_t i = 0; i < headings.size(); ++i) {
        const THeading& h = headings[i];
        if (h.Level > 2)
            continue;
        QTextCharFormat cf;
        cf.setFontPointSize(h.Level == 1 ? 10.5 : 10);
        cf.setFontWeight(h.Level == 1 ? QFont::Bold : QFont::Normal);
        QTextBlockFormat bf;
        bf.setLeftMargin(h.Level == 1 ? 0 : 16 * pt);
        bf.setTopMargin(h.Level == 1 ? 6 * pt : 0);
        QTextCursor cell = g.Contents->cellAt(row, 0).firstCursorPosition();
        cell.setBlockFormat(bf);
        // The same number, em space and title as the heading; the page column holds "0" until
        // FillContents writes the real number.
        cell.insertText(h.Number + "\u2003" + h.Title, cf);
        bf.setLeftMargin(0);
        bf.setAlignment(Qt::AlignRight);
        QTextCursor page = g.Contents->cellAt(row, 1).firstCursorPosition();
        page.setBlockFormat(bf);
        page.insertText("0", cf);
        // ContentsRows[row] is the index in headings of that row's heading.
        g.ContentsRows.push_back(int(i));
        ++row;
    }
}

// The page of every heading, and the page numbers in the contents.
void FillContents(TGuide& g, std::vector<THeading>& headings)
{
    // Chapter pages follow the front pages: a heading on page 3 of Doc with 2 front pages is page
    // 5 of the PDF.
    const int front = g.Front.pageCount();
    for (size_t i = 0; i < headings.size(); ++i)
        headings[i].Page = front + PageOf(g.Doc, g.HeadingBlocks[i]);
    for (size_t row = 0; row < g.ContentsRows.size(); ++row) {
        const THeading& h = headings[size_t(g.ContentsRows[row])];
        QTextTableCell cell = g.Contents->cellAt(int(row), 1);
        QTextCursor c = cell.firstCursorPosition();
        // Selects the whole cell and replaces the placeholder, keeping the format of its first
        // character, bold for chapters.
        c.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        QTextCharFormat cf = cell.firstCursorPosition().charFormat();
        c.insertText(QString::number(h.Page), cf);
    }
    // If the longer numbers pushed the contents onto another page, every page just computed would
    // be off by that amount, so the build stops.
    if (g.Front.pageCount() != front)
        Fail("the page numbers of the contents moved its pages");
}

// Page i of a document is the slice of its continuous layout from i content heights down; the
// translation moves that slice into the margin box and the clip keeps its neighbours off the page.
// firstPage is the PDF page number of the document's first page.
void DrawPages(QPdfWriter& writer, QPainter& p, QTextDocument& doc, int firstPage, bool footers, const QString& version)
{
    const QSizeF content = ContentSize();
    QFont foot("DejaVu Sans");
    foot.setPointSizeF(8.5);
    for (int i = 0; i < doc.pageCount(); ++i) {
        const int page = firstPage + i;
        // The writer starts with one page open, so a new page is needed before every page except
        // the first of the file.
        if (page > 1)
            writer.newPage();
        p.save();
        p.translate(kMargins.left(), kMargins.top() - i * content.height());
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = QRectF(0, i * content.height(), content.width(), content.height());
        p.setClipRect(ctx.clip);
        doc.documentLayout()->draw(&p, ctx);
        p.restore();
        // The title page, page 1, gets no footer.
        if (!footers || page == 1)
            continue;
        // y is 10 mm below the bottom margin, 283 mm down the 297 mm sheet; the rule lies 4 mm
        // above it, and the text band spans 3 mm on either side.
        const double y = kA4.height() - kMargins.bottom() + 10 * kMm;
        // A 0.5 point pen, in device pixels.
        p.setPen(QPen(QColor(0x99, 0x99, 0x99), 0.5 * kDpi / 72.0));
        p.drawLine(QPointF(kMargins.left(), y - 4 * kMm), QPointF(kA4.width() - kMargins.right(), y - 4 * kMm));
        p.setPen(QColor(0x44, 0x44, 0x44));
        p.setFont(foot);
        const QRectF band(kMargins.left(), y - 3 * kMm, content.width(), 6 * kMm);
        p.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, "Tarvex " + version + " \u2014 User\u2019s Guide");
        // The title sits on the left and the page number on the right of the same band.
        p.drawText(band, Qt::AlignRight | Qt::AlignVCenter, QString::number(page));
    }
}

void Print(TGuide& g, QPdfWriter& writer, const QString& version)
{
    // The painter starts on the writer; if it is not active the PDF cannot be written.
    QPainter p(&writer);
    if (!p.isActive())
        Fail("cannot write the PDF");
    DrawPages(writer, p, g.Front, 1, true, version);
    // Chapters start on the page after the last front page.
    DrawPages(writer, p, g.Doc, g.Front.pageCount() + 1, true, version);
    p.end();
}

// --- named destinations and bookmarks ----------------------------------------

QByteArray PdfString(const QString& s)
{
    // UTF-16BE with byte-order mark, as a hex string.
    QByteArray bytes("\xfe\xff", 2);
    // Each UTF-16 code unit gives its high byte, then its low byte, so "A" adds 00 41; characters
    // outside the basic plane pass as their two surrogate units.
    for (const QChar c : s) {
        bytes += char(c.unicode() >> 8);
        bytes += char(c.unicode() & 0xff);
    }
    return '<' + bytes.toHex() + '>';
}

// The body "<< ... >>" of object `num` in a Qt-written file.
QByteArray ObjectBody(const QByteArray& pdf, int num)
{
    // The newline keeps "12 0 obj" from matching inside "112 0 obj", and the last match is taken
    // so that a later definition of the object wins. The body runs to the next "endobj", trimmed.
    const QByteArray head = "\n" + QByteArray::number(num) + " 0 obj";
    const qsizetype at = pdf.lastIndexOf(head);
    if (at < 0)
        Fail("object " + QString::number(num) + " not found in the PDF");
    const qsizetype start = at + head.size();
    const qsizetype end = pdf.indexOf("endobj", start);
    return pdf.mid(start, end - start).trimmed();
}

int RefAfter(const QByteArray& text, const QByteArray& name)
{
    // Looks only at the 40 bytes after the first occurrence of the name for "N 0 R": "/Root 1 0 R"
    // gives 1; otherwise -1.
    static const QRegularExpression ref("^\\s*(\\d+)\\s+0\\s+R");
    const qsizetype at = text.indexOf(name);
    if (at < 0)
        return -1;
    const auto m = ref.match(QString::fromLatin1(text.mid(at + name.size(), 40)));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The page objects in page order, through the page tree.
void CollectPages(const QByteArray& pdf, int node, std::vector<int>& pages)
{
    const QByteArray body = ObjectBody(pdf, node);
    // Any node that is not a /Pages node, written with or without the space, is taken as a page.
    if (!body.contains("/Type /Pages") && !body.contains("/Type/Pages")) {
        pages.push_back(node);
        return;
    }
    // The /Kids references are followed in array order, depth first, which yields the pages in
    // reading order.
    const qsizetype kids = body.indexOf("/Kids");
    const qsizetype open = body.indexOf('[', kids), close = body.indexOf(']', open);
    static const QRegularExpression ref("(\\d+)\\s+0\\s+R");
    auto it = ref.globalMatch(QString::fromLatin1(body.mid(open + 1, close - open - 1)));
    while (it.hasNext())
        CollectPages(pdf, it.next().captured(1).toInt(), pages);
}

void AddDestinations(const QString& pdfFile, const std::vector<THeading>& headings)
{
    QFile f(pdfFile);
    if (!f.open(QIODevice::ReadOnly))
        Fail("cannot read " + pdfFile);
    // The whole file is read and closed; it is reopened below for appending.
    const QByteArray pdf = f.readAll();
    f.close();

    // The last trailer and startxref of the file.
    const qsizetype trailerAt = pdf.lastIndexOf("trailer");
    const qsizetype startxrefAt = pdf.lastIndexOf("startxref");
    if (trailerAt < 0 || startxrefAt < 0)
        Fail("the PDF has no trailer");
    const QByteArray trailer = pdf.mid(trailerAt, startxrefAt - trailerAt);
    const int root = RefAfter(trailer, "/Root");
    static const QRegularExpression sizeRe("/Size\\s+(\\d+)");
    const auto sizeMatch = sizeRe.match(QString::fromLatin1(trailer));
    // The number after "startxref" (9 characters) is the offset of the existing cross-reference
    // table; it becomes /Prev in the new trailer, so readers chain back to the first table.
    const long prevXref = pdf.mid(startxrefAt + 9).trimmed().split('\n').value(0).trimmed().toLong();
    if (root < 0 || !sizeMatch.hasMatch())
        Fail("the PDF trailer lacks /Root or /Size");
    // /Size is one more than the highest object number, so new objects are numbered from here.
    int size = sizeMatch.captured(1).toInt();
    const int infoRef = RefAfter(trailer, "/Info");

    QByteArray catalog = ObjectBody(pdf, root);
    std::vector<int> pages;
    CollectPages(pdf, RefAfter(catalog, "/Pages"), pages);
    // Headings are in document order, so the last one has the highest page.
    if (int(pages.size()) < headings.back().Page)
        Fail("the PDF has fewer pages than the contents name");

    // Objects: the destination dictionary, the outline root and one outline
    // item per chapter and section.
    const int destsObj = size++;
    // With /Size 40: destinations 40, outline root 41, outline items 42 onwards; size ends one
    // past the last and goes into the new trailer.
    const int outlinesObj = size++;
    std::vector<int> items, parents;
    std::vector<size_t> itemHeading;
    for (size_t i = 0; i < headings.size(); ++i)
        if (headings[i].Level <= 2) {
            items.push_back(size++);
            itemHeading.push_back(i);
        }
    // Parent, siblings and children of each item.
    const size_t n = items.size();
    // Chapters hang from the outline root and sections from their chapter; -1 means no such link,
    // and first, last and count are set only for chapters.
    std::vector<int> parent(n, outlinesObj), prev(n, -1), next(n, -1), first(n, -1), last(n, -1), count(n, 0);
    int lastChapter = -1;
    std::vector<int> chapters;
    // Each chapter is linked to the previous chapter; each section is linked to the previous
    // section of its chapter through last. lastChapter is set by then, because ReadChapters fails
    // a section before the first chapter.
    for (size_t k = 0; k < n; ++k) {
        const THeading& h = headings[itemHeading[k]];
        if (h.Level == 1) {
            if (lastChapter >= 0) {
                next[size_t(lastChapter)] = items[k];
                prev[k] = items[size_t(lastChapter)];
            }
            lastChapter = int(k);
            chapters.push_back(int(k));
        } else {
            const size_t c = size_t(lastChapter);
            parent[k] = items[c];
            if (last[c] >= 0) {
                // The index of the previous sibling, whose Next must point at this item.
                const size_t before = size_t(std::find(items.begin(), items.end(), last[c]) - items.begin());
                next[before] = items[k];
                prev[k] = last[c];
            } else {
                first[c] = items[k];
            }
            last[c] = items[k];
            ++count[c];
        }
    }

    std::vector<std::pair<int, QByteArray>> objects;
    const auto dest = [&](const THeading& h) {
        // The page object of the heading's page, fitted whole in the window.
        return "[" + QByteArray::number(pages[size_t(h.Page - 1)]) + " 0 R /Fit]";
    };
    QByteArray dests = "<<\n";
    QStringList names;
    for (const THeading& h : headings)
        dests += "/" + h.Dest.toLatin1() + " " + dest(h) + "\n";
    dests += ">>";
    objects.emplace_back(destsObj, dests);
    // /Count is the number of chapters, the items shown at the top level.
    objects.emplace_back(outlinesObj, "<< /Type /Outlines /First " +
                                          QByteArray::number(items[size_t(chapters.front())]) + " 0 R /Last " +
                                          QByteArray::number(items[size_t(chapters.back())]) + " 0 R /Count " +
                                          QByteArray::number(int(chapters.size())) + " >>");
    for (size_t k = 0; k < n; ++k) {
        const THeading& h = headings[itemHeading[k]];
        // A plain space between number and title in the bookmark.
        QByteArray item = "<< /Title " + PdfString(h.Number + " " + h.Title) + " /Parent " +
                          QByteArray::number(parent[k]) + " 0 R /Dest /" + h.Dest.toLatin1();
        if (prev[k] >= 0)
            item += " /Prev " + QByteArray::number(prev[k]) + " 0 R";
        if (next[k] >= 0)
            item += " /Next " + QByteArray::number(next[k]) + " 0 R";
        // A negative count shows a chapter closed, hiding its sections; its size is the number of
        // sections.
        if (first[k] >= 0)
            item += " /First " + QByteArray::number(first[k]) + " 0 R /Last " + QByteArray::number(last[k]) +
                    " 0 R /Count -" + QByteArray::number(count[k]);
        objects.emplace_back(items[k], item + " >>");
    }
    // The catalogue again, now naming the destinations and the bookmarks.
    if (!catalog.endsWith(">>"))
        Fail("unexpected catalogue in the PDF");
    // The closing ">>" is dropped, the new keys are added and the dictionary is closed again; the
    // object keeps its number, so the new cross-reference entry replaces the old catalogue, and
    // /UseOutlines opens the bookmark pane.
    catalog.chop(2);
    catalog += " /Dests " + QByteArray::number(destsObj) + " 0 R /Outlines " + QByteArray::number(outlinesObj) +
               " 0 R /PageMode /UseOutlines >>";
    objects.emplace_back(root, catalog);

    QByteArray update;
    std::vector<std::pair<int, qsizetype>> offsets;
    qsizetype pos = pdf.size();
    // Makes sure the first new object starts on a line of its own.
    QByteArray tail = pdf.endsWith('\n') ? QByteArray() : QByteArray("\n");
    update += tail;
    for (const auto& [num, body] : objects) {
        // The offset of each object is the old file size plus the bytes of the update before it.
        offsets.emplace_back(num, pos + update.size());
        update += QByteArray::number(num) + " 0 obj\n" + body + "\nendobj\n";
    }
    // Entries in object number order, each as its own one-entry subsection "N 1", so numbers need
    // not be contiguous; each entry is a 10-digit offset, generation 00000, "n", then space and
    // newline.
    std::sort(offsets.begin(), offsets.end());
    const qsizetype xrefAt = pos + update.size();
    update += "xref\n";
    for (const auto& [num, off] : offsets) {
        update += QByteArray::number(num) + " 1\n";
        update += QByteArray::number(off).rightJustified(10, '0') + " 00000 n \n";
    }
    // /Info is carried over when the old trailer had it.
    update += "trailer\n<< /Size " + QByteArray::number(size) + " /Root " + QByteArray::number(root) + " 0 R";
    if (infoRef >= 0)
        update += " /Info " + QByteArray::number(infoRef) + " 0 R";
    update += " /Prev " + QByteArray::number(qlonglong(prevXref)) + " >>\nstartxref\n" + QByteArray::number(xrefAt) +
              "\n%%EOF\n";
    // Appending leaves the original bytes in place, so the old offsets and /Prev still hold.
    if (!f.open(QIODevice::Append) || f.write(update) != update.size())
        Fail("cannot write " + pdfFile);
}

// One line per heading, subsections included, such as "sec-2.3 17".
void WritePages(const QString& file, const std::vector<THeading>& headings)
{
    QByteArray text;
    for (const THeading& h : headings)
        text += h.Dest.toUtf8() + ' ' + QByteArray::number(h.Page) + '\n';
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        Fail("cannot write " + file);
}

// Three lines per record: comment, key and destination, in the order MakeRecords gives.
void WriteRecords(const QString& file, const std::vector<TRecord>& records)
{
    QByteArray text;
    for (const TRecord& r : records)
        text += r.Comment.toUtf8() + '\n' + r.Key.toUtf8() + '\n' + r.Dest.toUtf8() + '\n';
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text) != text.size())
        Fail("cannot write " + file);
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QString guideDir, pdfFile, destFile, pagesFile, version;
    QStringList scan;
    const QStringList args = app.arguments();
    // Arguments are read as option and value pairs.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& a = args[i];
        const QString& v = args[i + 1];
        if (a == "--guide")
            guideDir = v;
        else if (a == "--pdf")
            pdfFile = v;
        else if (a == "--destinations")
            destFile = v;
        else if (a == "--pages")
            pagesFile = v;
        else if (a == "--version")
            version = v;
        else if (a == "--scan")
            scan += v;
        else
            Fail("unknown argument " + a);
    }
    // --version and --scan may be left out; an empty scan list means no help keys are required.
    if (guideDir.isEmpty() || pdfFile.isEmpty() || destFile.isEmpty() || pagesFile.isEmpty())
        Fail("usage: guidebuild --guide <folder> --pdf <file> --destinations <file> --pages <file> --version <text> "
             "[--scan <folder>]...");

    std::vector<THeading> headings;
    // Chapters and help keys are checked before anything is laid out or written.
    const QString markdown = ReadChapters(guideDir, headings);
    const std::vector<TRecord> records = MakeRecords(headings, ScanHelpKeys(scan));

    // Written to temporary names first: a failed build leaves no half guide.
    TGuide guide;
    {
        // Resolution 300 matches kDpi and the margins are 0 because DrawPages places them; the
        // block closes the writer, finishing the file before AddDestinations reads it.
        QPdfWriter writer(pdfFile + ".part");
        writer.setResolution(kDpi);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        writer.setTitle("Tarvex User\u2019s Guide " + version);
        writer.setCreator("Tarvex");
        // The order matters: BuildFront needs the heading list checked by BuildChapters,
        // FillContents needs both layouts, and Print draws the final numbers.
        BuildChapters(guide, markdown, headings, guideDir, &writer);
        BuildFront(guide, headings, version, &writer);
        FillContents(guide, headings);
        Print(guide, writer, version);
    }
    AddDestinations(pdfFile + ".part", headings);
    WriteRecords(destFile + ".part", records);
    WritePages(pagesFile + ".part", headings);
    for (const QString& f : {pdfFile, destFile, pagesFile}) {
        // The old file is removed first, because QFile::rename does not replace an existing file.
        QFile::remove(f);
        if (!QFile::rename(f + ".part", f))
            Fail("cannot write " + f);
    }
    return 0;
}
