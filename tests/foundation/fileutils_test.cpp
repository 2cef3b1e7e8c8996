/*
 * Tests the file and text helpers behind the data readers: the numeric line test, the counting of
 * header and data lines, and the two-column and one-column readers, whose reports are read from
 * MessageDlgX's last message through the fixture. One routine decides whether a path may be read,
 * refusing pipes, devices, directories, link loops and files above a size limit, and the text
 * reader, column readers and copy must all give its reason. Further tests cover number splitting,
 * substring search, file extensions, line ending conversion, copying, recursive file counts,
 * temporary files, stream reading and the element list.
 */
#include "foundation/fileutils.h"
#include "foundation/globals.h"
#include "foundation/safesave.h"
#include "foundation/streamutils.h"
#include "foundation/stringutils.h"
#include "foundation/textio.h"
#include "foundation/umisc.h"
#include "support/modelfixture.h"
#include "support/pipeguard.h"
#include "support/testsupport.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Message service with boxes off, so that readers' reports land in LastMessage.
class FileUtilsTest : public testsupport::ModelFixture {
protected:
    // Writes the content under the fixture's directory and returns the full path, so a case can
    // create its file inside an expression.
    std::string File(const std::string& name, const std::string& content)
    {
        testsupport::writeFile(path(name), content);
        return path(name);
    }
};

// With the default format each line i reads "i 10i", so Lines(2) is "1 10\n2 20\n". Any other fmt2
// gives just "i" per line.
std::string Lines(int n, const std::string& fmt2 = "two")
{
    std::string s;
    for (int i = 1; i <= n; ++i)
        s += fmt2 == "two" ? std::to_string(i) + " " + std::to_string(10 * i) + "\n" : std::to_string(i) + "\n";
    return s;
}

TEST(NumericLine, Table)
{
    struct Case {
        const char* line;
        bool needSep;
        bool numeric;
    };
    // "7" is numeric only when no separator is required. Commas, semicolons, comments, infinity, a
    // trailing carriage return and malformed exponents all fail.
    const Case cases[] = {
        {"1 2", true, true},     {"1.5e-3\t-2E+4", true, true},
        {"  7  ", true, true},   {"7", true, false},
        {"7", false, true},      {"", false, false},
        {"   ", false, false},   {"-----", false, false},
        {"e", false, false},     {"1.2.3 4", true, false},
        {"1e 2", true, false},   {"+- 1", true, false},
        {"1,2", false, false},   {"1;2", false, false},
        {"x 1", true, false},    {"1 2 # c", true, false},
        {"+Inf 1", true, false}, {"1\r", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Fileutils::IsNumericLine(c.line, c.needSep), c.numeric);
    }
}

TEST_F(FileUtilsTest, HeaderAndDataCounting)
{
    struct Case {
        const char* name;
        std::string content;
        bool twoColumns;
        int header, data;
    };
    // In case b counting stops at the first text line after data, so only the first three data
    // lines count. In case c the one-number lines fail the two-column test and all count as
    // header.
    const Case cases[] = {
        {"a", "Title\nx y\ncomment\n\n" + Lines(10), true, 4, 10},
        {"b", "Title\n" + Lines(3) + "text\n" + Lines(5), true, 1, 3},
        {"c", Lines(4, "one"), true, 4, 0},      // single numbers fail the two-column test
        {"d", Lines(4, "one"), false, 0, 4},
        {"e", "-----\n" + Lines(2) + "-----\n", true, 1, 2}, // dashed lines are text
        {"f", "x\r\ny\r\n1 2\r\n3 4\r\n", true, 2, 2},
        {"g", "", true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int h = -1, d = -1;
        Fileutils::AnalyseASCIIFileXY(File(c.name, c.content), h, d, c.twoColumns);
        EXPECT_EQ(h, c.header);
        EXPECT_EQ(d, c.data);
    }
    int h = -1, d = -1;
    Fileutils::AnalyseASCIIFileXY(path("missing"), h, d, true);
    // A missing file gives zero header and zero data lines without writing any message.
    EXPECT_EQ(h, 0);
    EXPECT_EQ(d, 0);
    EXPECT_EQ(MessageDlgX->Get_LastMessage(), "");
}

TEST_F(FileUtilsTest, TwoColumnReader)
{
    std::vector<double> x(8193), y(8193);
    int n = -1;
    // Three text lines and a blank come before ten data lines. Reading stops at "end", so the
    // later "1 1" is not read.
    ASSERT_TRUE(Fileutils::ReadASCIIFileXY(File("a", "a\nb\nc\n\n" + Lines(10) + "end\n1 1\n"), x, y, n));
    EXPECT_EQ(n, 10);
    EXPECT_EQ(x[0], 1);
    EXPECT_EQ(y[9], 100);
    EXPECT_EQ(MessageDlgX->Get_LastMessage(), "");

    // Extra columns are ignored; exponents accepted.
    ASSERT_TRUE(Fileutils::ReadASCIIFileXY(File("b", "1.5e2\t2.5 9 9\n"), x, y, n));
    EXPECT_EQ(n, 1);
    EXPECT_EQ(x[0], 150);
    EXPECT_EQ(y[0], 2.5);

    // No data lines: N 0, still true.
    ASSERT_TRUE(Fileutils::ReadASCIIFileXY(File("c", Lines(5, "one")), x, y, n));
    EXPECT_EQ(n, 0);
}

TEST_F(FileUtilsTest, ReadersReportMissingCorruptAndTooLongFiles)
{
    std::vector<double> x(5), y(5);
    int n = -1;
    // The expected message is the caption "Unable to read file" followed by the problem text,
    // which itself begins with "File".
    EXPECT_FALSE(Fileutils::ReadASCIIFileXY(path("nofile.dat"), x, y, n));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(MessageDlgX->Get_LastMessage(),
              "Unable to read file File " + path("nofile.dat") + " could not be found.");

    // A data line holding one number and a trailing blank passes the line
    // test but cannot give two numbers.
    EXPECT_FALSE(Fileutils::ReadASCIIFileXY(File("bad", "1 2\n3 \n5 6\n"), x, y, n));
    // n counts the one line read before the corrupt line.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(MessageDlgX->Get_LastMessage(),
              "Unable to read file Unable to read file " + path("bad") + ".\r\nThe file is corrupt.");

    // Seven lines into vectors of size 5 still return true, with n at 5 and a too-many-points
    // warning.
    EXPECT_TRUE(Fileutils::ReadASCIIFileXY(File("long", Lines(7)), x, y, n));
    EXPECT_EQ(n, 5);
    EXPECT_EQ(x[4], 5);
    EXPECT_EQ(MessageDlgX->Get_LastMessage(), "File contains too many data points File " + path("long") +
                                                  " contains too many data points.\r\nPoints > 4 are ignored.");
}

// Devices and named pipes are never read (one never ends, the other blocks
// the open); data files named by documents are also bounded in size.
TEST_F(FileUtilsTest, OnlyRegularFilesAreRead)
{
    const std::string pipe = path("pipe");
    // mkfifo makes a named pipe with no writer, which is refused like the device and the
    // directory.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::vector<double> x(5), y(5);
    int n = -1;
    for (const std::string& name : {std::string("/dev/zero"), pipe, dir()}) {
        SCOPED_TRACE(name);
        TTextReader reader;
        EXPECT_FALSE(reader.OpenFile(name));
        EXPECT_FALSE(Fileutils::ReadASCIIFileXY(name, x, y, n));
        EXPECT_EQ(Fileutils::NamedDataFileProblem(name), "File " + name + " is not a regular file.");
    }
    EXPECT_EQ(Fileutils::NamedDataFileProblem(File("small", Lines(3))), "");
    EXPECT_EQ(Fileutils::NamedDataFileProblem(path("nofile.dat")),
              "File " + path("nofile.dat") + " could not be found.");
    const std::string big = File("big", "");
    // One byte above MaxNamedDataFileSize, whose message names the limit as 64 MB.
    std::filesystem::resize_file(big, Fileutils::MaxNamedDataFileSize + 1); // sparse: no disk used
    EXPECT_EQ(Fileutils::NamedDataFileProblem(big), "File " + big + " is larger than 64 MB.");
}

// The one reading routine behind every reader: what is no regular file is
// refused with its reason before anything is read, a named pipe without a
// writer included (it would hold the open), and so is a file above the limit.
TEST_F(FileUtilsTest, ReadRegularFileRefusesWhatIsNoRegularFileAndWhatIsTooLarge)
{
    const std::string pipe = path("pipe");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string text = File("text.dat", "1 2\r\n3 4\r\n");
    const std::string big = File("big.dat", "");
    std::filesystem::resize_file(big, 3 * 1024 * 1024 + 1); // sparse: no disk used
    const std::string linkToPipe = path("link-to-pipe"), linkToText = path("link-to-text");
    // The links cover a link to the pipe, a link to the text, a dangling link and a loop of two
    // links.
    ASSERT_EQ(symlink(pipe.c_str(), linkToPipe.c_str()), 0);
    ASSERT_EQ(symlink(text.c_str(), linkToText.c_str()), 0);
    const std::string missing = path("missing.dat"), dangling = path("dangling");
    ASSERT_EQ(symlink(missing.c_str(), dangling.c_str()), 0);
    const std::string loop = path("loop-a");
    ASSERT_EQ(symlink(path("loop-b").c_str(), loop.c_str()), 0);
    ASSERT_EQ(symlink(loop.c_str(), path("loop-b").c_str()), 0);
    struct Case {
        std::string name;
        unsigned long long limit;
        std::string problem; // empty: read
    };
    // The text file is 10 bytes long, so a limit of 10 reads it and a limit of 9 refuses it. A
    // path below a regular file counts as not found.
    const Case cases[] = {
        {text, Fileutils::NoFileSizeLimit, ""},
        {linkToText, 10, ""}, // exactly the size
        {pipe, Fileutils::NoFileSizeLimit, "File " + pipe + " is not a regular file."},
        {linkToPipe, Fileutils::NoFileSizeLimit, "File " + linkToPipe + " is not a regular file."},
        {"/dev/zero", Fileutils::NoFileSizeLimit, "File /dev/zero is not a regular file."},
        {"/dev/null", Fileutils::NoFileSizeLimit, "File /dev/null is not a regular file."},
        {dir(), Fileutils::NoFileSizeLimit, "File " + dir() + " is not a regular file."},
        {text, 9, "File " + text + " is larger than 9 bytes."},
        {big, 3 * 1024 * 1024, "File " + big + " is larger than 3 MB."},
        {missing, Fileutils::NoFileSizeLimit, "File " + missing + " could not be found."},
        {dangling, Fileutils::NoFileSizeLimit, "File " + dangling + " could not be found."},
        // a loop of links is there, but leads nowhere: not "could not be found"
        {loop, Fileutils::NoFileSizeLimit, "File " + loop + " could not be read: Too many levels of symbolic links."},
        {text + "/below", Fileutils::NoFileSizeLimit, "File " + text + "/below could not be found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + " limit " + std::to_string(c.limit));
        // Content starts as "left over" to show that a refused read leaves it empty.
        std::string content = "left over", problem;
        // The call runs inside returnsWithoutWaitingOnPipe, and the test asserts that it returns
        // true, so a call that waits on the pipe fails the case.
        ASSERT_TRUE(testsupport::returnsWithoutWaitingOnPipe(
            pipe, [&] { problem = Fileutils::ReadRegularFile(c.name, content, c.limit); }));
        EXPECT_EQ(problem, c.problem);
        EXPECT_EQ(content, c.problem.empty() ? "1 2\r\n3 4\r\n" : "");
        EXPECT_EQ(Fileutils::RegularFileProblem(c.name, c.limit), c.problem);
        // IsFileMissing must be true exactly for the "could not be found" reasons, which include
        // the dangling link and the path below a file.
        EXPECT_EQ(Fileutils::IsFileMissing(c.name, problem), c.problem.find("could not be found") != std::string::npos);
        // The text reader and the column readers say the same.
        TTextReader reader;
        std::string opened = "not run";
        bool plainOpen = false, columns = true;
        std::vector<double> x(5), y(5);
        int n = 0;
        ASSERT_TRUE(testsupport::returnsWithoutWaitingOnPipe(pipe, [&] {
            opened = Fileutils::OpenTextFile(reader, c.name, c.limit);
            // The plain open and the column reader take no size limit, so they are run only in the
            // unlimited cases.
            if (c.limit == Fileutils::NoFileSizeLimit) {
                TTextReader plain;
                plainOpen = plain.OpenFile(c.name);
                columns = Fileutils::ReadASCIIFileXY(c.name, x, y, n);
            }
        }));
        EXPECT_EQ(opened, c.problem);
        EXPECT_EQ(reader.IsOpen(), c.problem.empty());
        if (c.limit == Fileutils::NoFileSizeLimit) {
            EXPECT_EQ(plainOpen, c.problem.empty());
        }
        if (c.limit == Fileutils::NoFileSizeLimit && !c.problem.empty()) {
            EXPECT_FALSE(columns);
            // The column reader reports the same reason that ReadRegularFile gives, after the
            // caption.
            EXPECT_EQ(MessageDlgX->Get_LastMessage(), "Unable to read file " + c.problem);
        }
    }
    // A file of the kernel's that tells no size is still read whole.
    std::string content;
    EXPECT_EQ(Fileutils::ReadRegularFile("/proc/self/status", content), "");
    // The content is shown to be read by finding its SigIgn line.
    EXPECT_NE(content.find("SigIgn:"), std::string::npos);
    // A copy from a pipe: refused with the reason, nothing written.
    EXPECT_FALSE(Fileutils::CopyFile(pipe, path("copy.dat")));
    EXPECT_EQ(LastSaveError(), "File " + pipe + " is not a regular file");
    EXPECT_FALSE(std::filesystem::exists(path("copy.dat")));
}

TEST_F(FileUtilsTest, OneColumnReaderCapsAt8193)
{
    std::vector<double> y(8193);
    int n = -1;
    // 9000 single numbers under one header line: the reader keeps 8193 values, and the last one
    // kept is 8193.
    ASSERT_TRUE(Fileutils::ReadASCIIFileY(File("big", "counts\n" + Lines(9000, "one")), y, n));
    EXPECT_EQ(n, 8193);
    EXPECT_EQ(y[8192], 8193);
    const std::string msg = MessageDlgX->Get_LastMessage();
    EXPECT_NE(msg.find("contains too many data points."), std::string::npos);
    EXPECT_EQ(msg.substr(msg.size() - 26), "Points > 8192 are ignored.");
}

TEST(StrToVal, Table)
{
    struct Case {
        const char* line;
        int result, n;
        double v[5];
    };
    // Separators are semicolons, commas, tabs and blanks, and at most five values are taken, so
    // the sixth is ignored with result 0. On a bad token the result is -1, and n counts the values
    // read before it.
    const Case cases[] = {
        {"1;2,3\t4 5   6", 0, 5, {1, 2, 3, 4, 5}}, {" 1.5e2 -2 ", 0, 2, {150, -2, 0, 0, 0}},
        {"1 x 3", -1, 1, {1, 0, 0, 0, 0}},         {"", -1, 0, {0, 0, 0, 0, 0}},
        {"   ", -1, 0, {0, 0, 0, 0, 0}},           {"1e", -1, 0, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        double v[5] = {9, 9, 9, 9, 9};
        int n = -1;
        EXPECT_EQ(Stringutils::StrToVal(c.line, v[0], v[1], v[2], v[3], v[4], n), c.result);
        EXPECT_EQ(n, c.n);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(v[i], c.v[i]) << i;
    }
}

TEST(StringHelpers, SmallRoutines)
{
    // Semicolons, commas, tabs, CR and LF all become blanks, which leaves two trailing blanks.
    // DeleteNumericChar then removes the digits 1 and 2.
    std::string s = "12C;a,b\tc\r\n";
    Stringutils::SeparatorToBlank(s);
    EXPECT_EQ(s, "12C a b c  ");
    Stringutils::DeleteNumericChar(s);
    EXPECT_EQ(s, "C a b c  ");
    Stringutils::ReplaceChar(s, ' ', '_');
    EXPECT_EQ(s, "C_a_b_c__");
    struct Case {
        const char* sub;
        const char* text;
        int count, pos;
    };
    // PosX gives the 1-based position of the count-th match, or the last match when there are
    // fewer, as count 5 gives 8. It gives 0 when nothing matches. "aa" in "aaaa" at count 2 is 2,
    // so matches may overlap.
    const Case cases[] = {{"ab", "xabyabzab", 1, 2}, {"ab", "xabyabzab", 2, 5}, {"ab", "xabyabzab", 3, 8},
                          {"ab", "xabyabzab", 5, 8}, {"q", "xab", 1, 0},        {"aa", "aaaa", 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.count));
        EXPECT_EQ(Stringutils::PosX(c.sub, c.text, c.count), c.pos);
    }
}

TEST(FileNames, IncludeFileExtension)
{
    struct Case {
        const char* name;
        const char* ext;
        const char* result;
    };
    // The extension is added unless the name already ends in it, ignoring case. A trailing dot is
    // reused, and a dot in a folder name does not count.
    const Case cases[] = {{"a.", "xsetup", "a.xsetup"},      {"a", "xsetup", "a.xsetup"},
                          {"a.txt", "xml", "a.txt.xml"},     {"a.XML", "xml", "a.XML"},
                          {"dir.x/a", "xml", "dir.x/a.xml"}, {"a.xsetup", "xsetup", "a.xsetup"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Fileutils::IncludeFileExtension(c.name, c.ext), c.result);
    }
}

TEST_F(FileUtilsTest, CopyConvertCountAndTempFiles)
{
    const std::string src = File("src.txt", "a\nb\r\n\nc");
    // Each bare LF becomes CRLF, an existing CRLF is kept, and no line end is added after the
    // final "c".
    ASSERT_TRUE(Fileutils::Unix2DOS(src, path("dos.txt")));
    EXPECT_EQ(testsupport::readFile(path("dos.txt")), "a\r\nb\r\n\r\nc");
    EXPECT_FALSE(Fileutils::Unix2DOS(path("none"), path("x.txt")));
    EXPECT_FALSE(Fileutils::Unix2DOS(src, path("no/dir/x.txt")));

    // The old content is longer than the source, so the exact result proves that the copy
    // truncates.
    File("dest.txt", "old content that is longer");
    ASSERT_TRUE(Fileutils::CopyFile(src, path("dest.txt")));
    EXPECT_EQ(testsupport::readFile(path("dest.txt")), "a\nb\r\n\nc");
    EXPECT_FALSE(Fileutils::CopyFile(path("none"), path("dest2.txt")));

    File("tree/a.r33", "");
    File("tree/sub/b.R33", "");
    File("tree/sub/deeper/c.r33", "");
    File("tree/sub/c.txt", "");
    // Counting descends into subfolders and ignores the case of the extension, but skips the .txt
    // file.
    EXPECT_EQ(Fileutils::NumberOfFilesX(path("tree/"), "r33"), 3);
    EXPECT_EQ(Fileutils::NumberOfFilesX(path("nothere"), "r33"), 0);

    const std::string t1 = Fileutils::CreateTempFileName();
    const std::string t2 = Fileutils::CreateTempFileName();
    EXPECT_NE(t1, t2);
    EXPECT_TRUE(QFileInfo(QString::fromStdString(t1)).isFile()); // created, empty
    EXPECT_EQ(QFileInfo(QString::fromStdString(t1)).size(), 0);
    // Each temporary name begins with CreateTempPath, and the file already exists, empty.
    EXPECT_EQ(t1.rfind(Fileutils::CreateTempPath(), 0), 0u);
    std::remove(t1.c_str());
    std::remove(t2.c_str());
}

TEST(TempFiles, FailureRaisesTheSystemError)
{
    // TMPDIR is saved and restored, or unset again, so the missing folder does not leak into later
    // tests.
    const char* old = std::getenv("TMPDIR");
    const std::string saved = old ? old : "";
    setenv("TMPDIR", "/nonexistent-folder-for-tarvex-tests", 1);
    EXPECT_THROW(Fileutils::CreateTempFileName(), std::system_error);
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

TEST(Streams, WholeStreamFromItsStartAsUtf8)
{
    std::istringstream in("f\xC3\xBCr \xFF end");
    // One character is consumed first, so the result shows that StreamToString reads from the
    // stream's start.
    in.get(); // the position is not where reading starts
    std::string s = "junk";
    ASSERT_TRUE(Streamutils::StreamToString(in, s));
    EXPECT_EQ(s, "f\xC3\xBCr \xEF\xBF\xBD end"); // invalid byte -> U+FFFD
    std::istringstream empty("");
    ASSERT_TRUE(Streamutils::StreamToString(empty, s));
    EXPECT_EQ(s, "");
}

TEST(ElementZList, AddKeepsDistinctValues)
{
    TElementZList list{};
    int num = 0;
    // Repeated values are dropped, and with the flag false the order of first appearance is kept.
    for (int z : {14, 8, 14, 79, 8})
        Umisc::AddToElementZList(list, num, z, false);
    ASSERT_EQ(num, 3);
    EXPECT_EQ(list[0], 14);
    EXPECT_EQ(list[1], 8);
    EXPECT_EQ(list[2], 79);
    Umisc::AddToElementZList(list, num, 8, true); // present: nothing changes, not even the order
    EXPECT_EQ(num, 3);
    EXPECT_EQ(list[0], 14);
    // With the flag true a new value leaves the list sorted, so 1 goes first.
    Umisc::AddToElementZList(list, num, 1, true);
    ASSERT_EQ(num, 4);
    EXPECT_EQ((std::vector<int>(list.begin(), list.begin() + 4)), (std::vector<int>{1, 8, 14, 79}));

    TElementZList full{};
    int n = 0;
    for (int z = 1; z <= 100; ++z)
        Umisc::AddToElementZList(full, n, z, false);
    // After 100 values the list takes no more, and n stays 100.
    Umisc::AddToElementZList(full, n, 101, true); // full: taken no more
    EXPECT_EQ(n, 100);
    EXPECT_EQ(full[99], 100);
}

} // namespace
