/*
 * Keeps the program's arguments and executable name for later queries. Arguments handed over by
 * main() are stored as given. If none were handed over, the first query reads the process's own
 * command line once. Switch lookups scan that one list, and the registration and automation
 * queries are switch lookups by fixed words.
 */
#include "foundation/cmdline.h"
#include "foundation/stringutils.h"

#include <QFileInfo>
#include <QString>

#include <fstream>
#include <sstream>

namespace Ucmdlineutils {

namespace {

bool commandLineSet = false;
std::vector<std::string>& Args()
{
    static std::vector<std::string> args;
    return args;
}
std::string& ProgramOverride()
{
    static std::string name;
    return name;
}

std::vector<std::string> ProcessCommandLine()
{
    std::vector<std::string> args;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    // Arguments in that file are separated by NUL bytes; a file that cannot be read gives an empty
    // list.
    while (std::getline(in, arg, '\0'))
        args.push_back(arg);
    return args;
}

} // namespace

void SetCommandLine(int argc, char** argv)
{
    std::vector<std::string> args;
    // A null argv entry becomes an empty string, so the later arguments keep their positions.
    for (int i = 0; i < argc; ++i)
        args.emplace_back(argv[i] ? argv[i] : "");
    SetCommandLine(std::move(args));
}

void SetCommandLine(std::vector<std::string> args)
{
    Args() = std::move(args);
    commandLineSet = true;
}

const std::vector<std::string>& CommandLine()
{
    if (!commandLineSet) {
        Args() = ProcessCommandLine();
        commandLineSet = true;
    }
    return Args();
}

std::string ProgramFileName()
{
    if (!ProgramOverride().empty())
        return ProgramOverride();
    // Without an override the name comes from resolving the link of the running executable;
    // canonicalFilePath gives an empty string when that fails.
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    return exe.toStdString();
}

void SetProgramFileName(const std::string& fileName) { ProgramOverride() = fileName; }

bool FindSwitch(const std::string& word)
{
    const std::string w = Stringutils::UpperCase(word);
    const auto& args = CommandLine();
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Comparing lengths first rejects longer words before the upper-case copy is made.
        if (a.size() == w.size() + 1 && (a[0] == '/' || a[0] == '-') && Stringutils::UpperCase(a.substr(1)) == w)
            return true;
    }
    return false;
}

bool DoRegister() { return FindSwitch("REGISTER"); }
bool DoUnregister() { return FindSwitch("UNREGISTER"); }
bool DoRegServer() { return FindSwitch("REGSERVER"); }
bool DoUnregServer() { return FindSwitch("UNREGSERVER"); }
// REGISTER alone does not suppress settings writes.
bool SettingsWritesSuppressed() { return DoUnregServer() || DoRegServer() || DoUnregister(); }

bool IsTARVEX()
{
    std::string name = ProgramFileName();
    const auto slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    name = Stringutils::UpperCase(name);
    return name == "TARVEX" || name == "TARVEX.EXE";
}

} // namespace Ucmdlineutils

namespace Oleutils {
bool RunningAsOLEServer() { return Ucmdlineutils::FindSwitch("EMBEDDING") || Ucmdlineutils::FindSwitch("AUTOMATION"); }
} // namespace Oleutils
