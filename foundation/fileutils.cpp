#include "foundation/fileutils.h"

#include "foundation/globals.h"
#include "foundation/stringutils.h"
#include "foundation/textio.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <unistd.h>

namespace Fileutils {

namespace {

bool ReadWholeFile(const std::string& name, std::string& content)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    content = ss.str();
    return !in.bad();
}

void ReportError(const std::string& title, const std::string& text)
{
    if (MessageDlgX)
        MessageDlgX->ShowError(title, text);
}

void ReportWarning(const std::string& title, const std::string& text)
{
    if (MessageDlgX)
        MessageDlgX->ShowWarning(title, text);
}

// Reads `columns` numbers of each data line into the first `columns` vectors.
bool ReadColumns(const std::string& FileName, std::vector<double>* X, std::vector<double>* Y, int& N)
{
    const bool twoColumns = X != nullptr;
    N = 0;
    int header = 0, data = 0;
    AnalyseASCIIFileXY(FileName, header, data, twoColumns);

    TTextReader reader;
    if (!reader.OpenFile(FileName)) {
        ReportError("Unable to read file", "File " + FileName + " could not be found.");
        return false;
    }
    for (int i = 0; i < header; ++i)
        reader.Readln();

    const std::size_t capacity = twoColumns ? std::min(X->size(), Y->size()) : Y->size();
    const int toRead = std::min<long long>(data, static_cast<long long>(capacity));
    for (int i = 0; i < toRead; ++i) {
        double v1, v2, v3, v4, v5;
        int n = 0;
        Stringutils::StrToVal(reader.ReadLine(), v1, v2, v3, v4, v5, n);
        if (n < (twoColumns ? 2 : 1)) {
            ReportError("Unable to read file", "Unable to read file " + FileName + ".\r\nThe file is corrupt.");
            return false;
        }
        if (twoColumns) {
            (*X)[std::size_t(i)] = v1;
            (*Y)[std::size_t(i)] = v2;
        } else {
            (*Y)[std::size_t(i)] = v1;
        }
        ++N;
    }
    if (static_cast<std::size_t>(data) > capacity) {
        ReportWarning("File contains too many data points",
                      "File " + FileName + " contains too many data points.\r\nPoints > " +
                          std::to_string(static_cast<long long>(capacity) - 1) + " are ignored.");
    }
    return true;
}

} // namespace

bool CopyFile(const std::string& Source, const std::string& Dest)
{
    std::string content;
    if (!ReadWholeFile(Source, content)) {
        SetLastSaveError("The file " + Source + " could not be read");
        return false;
    }
    return SaveFileReplacing(Dest, content);
}

bool IsNumericLine(const std::string& Line, bool NeedSeparator)
{
    if (Line.empty())
        return false;
    bool hasSeparator = false;
    for (char c : Line) {
        if (c == ' ' || c == '\t')
            hasSeparator = true;
        else if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e'))
            return false;
    }
    if (NeedSeparator && !hasSeparator)
        return false;
    // Every token must be a number.
    std::size_t i = 0, tokens = 0;
    while (i < Line.size()) {
        while (i < Line.size() && (Line[i] == ' ' || Line[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < Line.size() && Line[i] != ' ' && Line[i] != '\t')
            ++i;
        if (i > start) {
            double v = 0;
            if (!TryStrToFloat(std::string_view(Line).substr(start, i - start), v))
                return false;
            ++tokens;
        }
    }
    return tokens > 0;
}

void AnalyseASCIIFileXY(const std::string& FileName, int& NumHeaderLines, int& NumDataLines, bool NeedSeparator)
{
    NumHeaderLines = 0;
    NumDataLines = 0;
    TTextReader reader;
    if (!reader.OpenFile(FileName))
        return;
    bool found = false;
    while (!reader.Eof()) {
        if (IsNumericLine(reader.ReadLine(), NeedSeparator)) {
            found = true;
            break;
        }
        ++NumHeaderLines;
    }
    if (!found)
        return;
    NumDataLines = 1;
    while (!reader.Eof() && IsNumericLine(reader.ReadLine(), NeedSeparator))
        ++NumDataLines;
}

bool ReadASCIIFileXY(const std::string& FileName, std::vector<double>& X, std::vector<double>& Y, int& N)
{
    return ReadColumns(FileName, &X, &Y, N);
}

bool ReadASCIIFileY(const std::string& FileName, std::vector<double>& Y, int& N)
{
    return ReadColumns(FileName, nullptr, &Y, N);
}

std::string NamedDataFileProblem(const std::string& FileName)
{
    std::error_code ec;
    const std::filesystem::file_status st = std::filesystem::status(FileName, ec);
    if (ec || !std::filesystem::exists(st))
        return "File " + FileName + " could not be found.";
    if (!std::filesystem::is_regular_file(st))
        return "File " + FileName + " is not a regular file.";
    const std::uintmax_t size = std::filesystem::file_size(FileName, ec);
    if (ec)
        return "File " + FileName + " could not be found.";
    if (size > MaxNamedDataFileSize)
        return "File " + FileName + " is larger than " + std::to_string(MaxNamedDataFileSize / (1024 * 1024)) + " MB.";
    return {};
}

std::string CreateTempPath()
{
    const char* env = std::getenv("TMPDIR");
    std::string dir = (env && *env) ? env : "/tmp";
    if (dir.back() != '/')
        dir.push_back('/');
    return dir;
}

std::string CreateTempFileName()
{
    std::string pattern = CreateTempPath() + "tvxXXXXXX";
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    const int fd = mkstemp(buf.data());
    if (fd < 0)
        throw std::system_error(errno, std::generic_category(), "Unable to create a temporary file");
    ::close(fd);
    return std::string(buf.data());
}

TTempFile::TTempFile()
{
    try {
        name_ = CreateTempFileName();
    } catch (const std::system_error&) {
        name_.clear();
    }
}

TTempFile::~TTempFile()
{
    if (!name_.empty())
        std::remove(name_.c_str());
}

bool Unix2DOS(const std::string& Source, const std::string& Dest)
{
    std::ifstream in(Source, std::ios::binary);
    if (!in)
        return false;
    std::ofstream out(Dest, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    std::string converted;
    converted.reserve(text.size() + text.size() / 16);
    char previous = ' ';
    for (char c : text) {
        if (c == '\n' && previous != '\r')
            converted.push_back('\r');
        converted.push_back(c);
        previous = c;
    }
    out << converted;
    out.close();
    return !out.fail();
}

std::string ExtractFileExt(const std::string& FileName)
{
    const std::size_t dot = FileName.find_last_of('.');
    const std::size_t slash = FileName.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return FileName.substr(dot);
}

std::string BackupFileName(const std::string& FileName)
{
    const std::string ext = ExtractFileExt(FileName);
    return FileName.substr(0, FileName.size() - ext.size()) + ".bak" + ext;
}

std::string IncludeFileExtension(const std::string& FileName, const std::string& Ext)
{
    std::string result = FileName;
    if (ExtractFileExt(result) == ".")
        result += Ext;
    if (ExtractFileExt(result).empty())
        result += "." + Ext;
    if (!Stringutils::SameText(ExtractFileExt(result), "." + Ext))
        result += "." + Ext;
    return result;
}

int NumberOfFilesX(const std::string& Dir, const std::string& Ext)
{
    std::string dir = Dir;
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    const QString qdir = QString::fromStdString(dir);
    if (dir.empty() || !QFileInfo(qdir).isDir())
        return 0;
    const QString suffix = "." + QString::fromStdString(Ext);
    int count = 0;
    QDirIterator it(qdir, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().endsWith(suffix, Qt::CaseInsensitive))
            ++count;
    }
    return count;
}

} // namespace Fileutils
