/*
 * Makes the stopping tables of one projectile/target pair as files in the writable stopping data
 * directory. Ziegler-Biersack and KKK tables are computed here: each grid energy gets one line of
 * E, electronic stopping and nuclear stopping. SRIM tables come from an external module in four
 * steps that must run in order: write its input file, run it in its directory, turn the locale's
 * decimal separator into '.', then check the row count and copy the result over. All tables share
 * the name pattern Prefix + Z1_RoundedMass_Z2.dat and the energy grid of StoppingTableEnergies.
 * Each failure shows its own message and gives false.
 */
#include "physics/stopgen.h"

#include "foundation/textio.h"
#include "physics/element.h"
#include "physics/physicsio.h"
#include "physics/stopdata.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStorageInfo>
#include <QString>

#include <cerrno>
#include <cmath>
#include <sstream>

namespace {

// Example: prefix "ZB_", Z1 2, M1 4.0026, Z2 14 gives "ZB_2_4_14.dat". RoundMass is also used in
// the cache key, so masses that round alike share one file.
std::string TableName(const char* Prefix, int Z1, double M1, int Z2)
{
    return std::string(Prefix) + std::to_string(Z1) + "_" + std::to_string(RoundMass(M1)) + "_" + std::to_string(Z2) +
           ".dat";
}

QString Q(const std::string& s) { return QString::fromStdString(s); }

// An empty directory name counts as missing without asking the file system.
bool DirExists(const std::string& Dir) { return !Dir.empty() && QFileInfo(Q(Dir)).isDir(); }

// Free bytes on the file system that holds Dir; -1 when unknown.
qint64 FreeBytes(const std::string& Dir)
{
    // An invalid storage info gives -1, which callers treat as unknown free space and do not
    // refuse for.
    QStorageInfo info(Q(Dir));
    if (!info.isValid())
        return -1;
    return info.bytesAvailable();
}

// Checks that a file can be created in Dir; reports as the generators do.
// DirHint is the extra line for a missing directory (may be empty).
bool CheckWritableDir(const std::string& Title, const std::string& Dir, const std::string& Path,
                      const std::string& DirHint)
{
    const std::string head = "Unable to write to file " + Path + ".\r\n";
    if (!DirExists(Dir)) {
        std::string msg = head + "Directory " + Dir + " does not exist.";
        if (!DirHint.empty())
            msg += "\r\n" + DirHint;
        physicsio::ShowError(Title, msg);
        return false;
    }
    const qint64 freeBytes = FreeBytes(Dir);
    // Only a known free space under 1000 bytes refuses; an unknown one (-1) lets the write go
    // ahead.
    if (freeBytes >= 0 && freeBytes < 1000) {
        physicsio::ShowError(Title, head + "Disk is full.");
        return false;
    }
    return true;
}

const char* const ZBTitle = "Unable to create Ziegler-Biersack stopping power data file";
const char* const KKKTitle = "Unable to create KKKNS stopping power data file";
const char* const StopDirHint = "Please check the stopping power data directory in Options:Preferences:Directories.";

// Writes one generated table (E, Se, Sn per grid energy) through a temporary
// file that replaces the target only when it is complete.
template <class SeFunc>
bool WriteTable(const std::string& Title, const std::string& Name, int Z1, double M1, const TElement& Element,
                SeFunc Se)
{
    // The file name is appended straight to the directory string, and that path is also what the
    // messages name.
    const std::string dir = physicsio::WritableStopDataDir();
    const std::string path = dir + Name;
    if (!CheckWritableDir(Title, dir, path, StopDirHint))
        return false;
    TTextWriter w;
    // The rows follow the same grid as the SRIM input, so tables of every model share their
    // energies.
    for (double e : StoppingTableEnergies(Z1)) {
        w.Write(FloatToExp23(e)).Write(" ");
        w.Write(FloatToExp23(Se(e))).Write(" ");
        // The nuclear column comes from the element alone, whatever function gives the electronic
        // column.
        w.Write(FloatToExp23(Element.Stopping_Nuclear(e, Z1, M1)));
        w.Writeln();
    }
    if (!w.SaveToFile(path)) {
        physicsio::ShowError(Title, SaveFailureText(path));
        return false;
    }
    return true;
}

} // namespace

// The grid has 1000 energies in keV, starting at exactly 1 and growing by a factor of 1.013 per
// step, so the last is 1.013^999, about 4e5 keV. This count equals TStopData::MaxXY and is the row
// count MoveSRIM2003File expects. Z1 is not used.
std::vector<double> StoppingTableEnergies(int /*Z1*/)
{
    std::vector<double> grid;
    grid.reserve(1000);
    double e = 1.0;
    for (int i = 1; i <= 1000; ++i) {
        if (i > 1)
            e *= 1.013;
        grid.push_back(e);
    }
    return grid;
}

// ---------------------------------------------------------------------------
// Ziegler-Biersack and KKK tables
// ---------------------------------------------------------------------------

std::string Zb::ZBStoppingFileName(int Z1, double M1, int Z2) { return TableName("ZB_", Z1, M1, Z2); }

bool Zb::CreateZBStopping(int Z1, double M1, int Z2)
{
    // A particle with Z1 or M1 of 0 or less gets no table.
    if (Z1 <= 0 || M1 <= 0) {
        physicsio::ShowError(ZBTitle, "No stopping table is made for a particle without charge or mass.");
        return false;
    }
    TStopData set;
    set.Z1 = Z1;
    set.M1 = M1;
    set.Z2 = Z2;
    // On failure ReadCoeff_ZB has already shown its message, so this only gives false.
    if (!set.ReadCoeff_ZB())
        return false;
    TElement element;
    // Without a list of elements the name "XX" is looked up. The Z check that follows catches any
    // lookup that did not give element Z2.
    element.GetAtomData(ListOfElements ? ListOfElements->ElementName(Z2) : TElementName("XX"), true);
    if (element.Z != Z2) {
        physicsio::ShowError(ZBTitle, "No atom data for atomic number " + std::to_string(Z2) + ".");
        return false;
    }
    return WriteTable(ZBTitle, ZBStoppingFileName(Z1, M1, Z2), Z1, M1, element,
                      [&](double e) { return element.Stopping_ZB(set, e); });
}

std::string Kkkns::KKKNSStoppingFileName(int Z1, double M1, int Z2) { return TableName("KKKNS_", Z1, M1, Z2); }

bool Kkkns::CreateKKKNSStopping(int Z1, double M1, int Z2)
{
    // Only the four pairs of KKKNS_Coefficients give a nonzero index.
    if (KKKNS_Pair(Z1, Z2) == 0) {
        physicsio::ShowError(KKKTitle, "KKK stopping exists for hydrogen and helium in carbon and "
                                       "silicon only.");
        return false;
    }
    TStopData set;
    set.Z1 = Z1;
    set.M1 = M1;
    set.Z2 = Z2;
    // This read gives no result; the pair was already checked above.
    set.ReadCoeff_KKKNS();
    TElement element;
    element.GetAtomData(Z2, true);
    if (element.Z != Z2) {
        physicsio::ShowError(KKKTitle, "No atom data for atomic number " + std::to_string(Z2) + ".");
        return false;
    }
    return WriteTable(KKKTitle, KKKNSStoppingFileName(Z1, M1, Z2), Z1, M1, element,
                      [&](double e) { return element.Stopping_H_He_KKKNS(set, e, M1); });
}

// ---------------------------------------------------------------------------
// SRIM tables
// ---------------------------------------------------------------------------

namespace {

const char* const SRIMRunTitle = "Unable to run SRIM module";
const char* const SRIMCopyTitle = "Unable to create the SRIM stopping power data file";

std::string ModuleDir() { return physicsio::SRIMModuleDir(); }

void ReportRunFailure(int Code)
{
    physicsio::ShowError(SRIMRunTitle, "Error code: " + std::to_string(Code) + ".\r\n" + "Please make sure that\r\n" +
                                           "1. SRIM 2003 or later is installed on your computer.\r\n" +
                                           "2. The SRIM directory is correctly registered in "
                                           "Options:Preferences:Directories.");
}

void ReportCopyFailure(int Code, const std::string& Name, const std::string& Reason)
{
    physicsio::ShowError(SRIMCopyTitle, "Error code: " + std::to_string(Code) + ".\r\n" + "Unable to write to file " +
                                            Name + ".\r\n" + Reason);
}

// Number of data rows (three numbers each) after the 4 header lines; -1 when
// a row is malformed or the file cannot be read.
int CountSRIMRows(const std::string& FileName)
{
    // The first four lines are skipped unread. A row must start with three numbers; Readln drops
    // whatever else it holds.
    TTextReader r;
    if (!r.OpenFile(FileName))
        return -1;
    for (int i = 0; i < 4; ++i)
        r.Readln();
    int rows = 0;
    while (!r.SeekEof()) {
        double e, se, sn;
        if (!r.Read(e) || !r.Read(se) || !r.Read(sn))
            return -1;
        r.Readln();
        ++rows;
    }
    return rows;
}

} // namespace

std::string Srim2003::SRIM2003StoppingFileName(int Z1, double M1, int Z2) { return TableName("SRIM2003_", Z1, M1, Z2); }

std::vector<std::string> Srim2003::Launcher()
{
    std::vector<std::string> words;
    // The setting is split at whitespace, so a single launcher word that contains spaces cannot be
    // given.
    std::istringstream in(physicsio::SRIMLauncherSetting());
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

bool Srim2003::CreateSRIM2003InputFile(int Z1, double M1, int Z2)
{
    const std::string dir = ModuleDir();
    const std::string path = dir + "SR.IN";
    const std::string title = "Unable to create SRIM Module input file";
    if (!CheckWritableDir(title, dir, path, ""))
        return false;
    // Z2 is checked against the list's range before Element[Z2] is indexed.
    if (!ListOfElements || Z2 < 0 || Z2 > ListOfElements->HighestElement() || !ListOfElements->Element[Z2]) {
        physicsio::ShowError(title, "No atom data for atomic number " + std::to_string(Z2) + ".");
        return false;
    }
    const TElement& el = *ListOfElements->Element[Z2];
    TTextWriter w;
    w.Writeln("---Stopping/Range Input Data (Number-format: Period = Decimal Point)");
    w.Writeln("---Output File Name");
    // The output name is the table name itself, so the module writes it in its working directory,
    // where the later steps look for it.
    w.Writeln("\"" + SRIM2003StoppingFileName(Z1, M1, Z2) + "\"");
    w.Writeln("---Ion(Z), Ion Mass(u)");
    w.Writeln(std::to_string(Z1) + "   " + FloatToExp23(M1));
    w.Writeln("---Target Data: (Solid=0,Gas=1), Density(g/cm3), Compound Corr.");
    w.Writeln("0   " + FloatToExp23(el.Rho) + "   1");
    w.Writeln("---Number of Target Elements");
    w.Writeln("1");
    w.Writeln("---Target Elements: (Z), Target name, Stoich, Target Mass(u)");
    w.Writeln(std::to_string(Z2) + "   \"" + el.Name + "\"   1   " + FloatToExp23(el.M));
    w.Writeln("---Output Stopping Units (1-8)");
    w.Writeln("7");
    w.Writeln("---Ion Energy : E-Min(keV), E-Max(keV)");
    w.Writeln("0    0");
    // The grid energies follow one per line and end with 0. This ties the output rows to the grid,
    // which MoveSRIM2003File checks.
    for (double e : StoppingTableEnergies(Z1))
        w.Writeln(FloatToExp23(e));
    w.Writeln("0");
    if (!w.SaveToFile(path)) {
        physicsio::ShowError(title, SaveFailureText(path));
        return false;
    }
    return true;
}

bool Srim2003::RunSRIM2003Module()
{
    const std::string dir = ModuleDir();
    const std::string module = dir + "SRModule.exe";
    // A missing module is reported as ENOENT without trying to start it.
    if (!QFileInfo::exists(Q(module))) {
        ReportRunFailure(ENOENT);
        return false;
    }
    std::vector<std::string> launcher = Launcher();
    QString program;
    QStringList args;
    // With no launcher the module runs directly. Otherwise the launcher's first word is the
    // program, its other words come next, and the module path is the last argument.
    if (launcher.empty()) {
        program = Q(module);
    } else {
        program = Q(launcher.front());
        for (std::size_t i = 1; i < launcher.size(); ++i)
            args << Q(launcher[i]);
        args << Q(module);
    }
    QProcess proc;
    // The module runs in its own directory, since SR.IN and its output file are there.
    proc.setWorkingDirectory(Q(dir));
    proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc.setStandardOutputFile(QProcess::nullDevice());
    // With a null input the module cannot wait for keyboard input; its output is discarded and its
    // error output forwarded.
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.start(program, args);
    // A wait of -1 has no time limit. FailedToStart gives EACCES when the module was run directly
    // and is not executable, else ENOENT. Any other error gives 1000 plus Qt's error code.
    if (!proc.waitForStarted(-1)) {
        int code = 1000 + int(proc.error());
        if (proc.error() == QProcess::FailedToStart)
            code = (launcher.empty() && !QFileInfo(Q(module)).isExecutable()) ? EACCES : ENOENT;
        ReportRunFailure(code);
        return false;
    }
    proc.waitForFinished(-1);
    // A crash or a nonzero exit code means no table was made, even if an output file exists.
    if (proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        physicsio::ShowError(SRIMRunTitle, "The SRIM module ended with " +
                                               std::string(proc.exitStatus() == QProcess::NormalExit
                                                               ? "exit code " + std::to_string(proc.exitCode())
                                                               : "a crash") +
                                               ".\r\nNo stopping power data file was made.");
        return false;
    }
    return true;
}

bool Srim2003::RepairSRIM2003File(int Z1, double M1, int Z2)
{
    // With '.' as the locale's decimal point the file is left as it is. With ',' every ',' in the
    // output becomes '.'.
    const QChar sep = QLocale().decimalPoint().front();
    if (sep == QLatin1Char('.'))
        return true;
    const std::string path = ModuleDir() + SRIM2003StoppingFileName(Z1, M1, Z2);
    QFile f(Q(path));
    if (!f.open(QIODevice::ReadOnly)) {
        ReportCopyFailure(ENOENT, SRIM2003StoppingFileName(Z1, M1, Z2),
                          "The SRIM module did not write its output file.");
        return false;
    }
    QByteArray content = f.readAll();
    f.close();
    const char c = sep.toLatin1();
    // A separator outside Latin-1 gives 0 from toLatin1, and then the content is saved unchanged.
    if (c != 0 && c != '.')
        content.replace(c, '.');
    if (!SaveFileReplacing(path, std::string_view(content.constData(), content.size()))) {
        ReportCopyFailure(EACCES, SRIM2003StoppingFileName(Z1, M1, Z2),
                          "The directory does not exist or the privileges are insufficient or the "
                          "disk is full.");
        return false;
    }
    return true;
}

bool Srim2003::MoveSRIM2003File(int Z1, double M1, int Z2)
{
    const std::string name = SRIM2003StoppingFileName(Z1, M1, Z2);
    const std::string source = ModuleDir() + name;
    const std::string targetDir = physicsio::WritableStopDataDir();
    const std::string target = targetDir + name;
    const std::string reason = "The directory does not exist or the privileges are insufficient or the disk is full.";

    QFile src(Q(source));
    if (!src.exists()) {
        ReportCopyFailure(ENOENT, name, "The SRIM module did not write its output file.");
        return false;
    }
    const int expected = static_cast<int>(StoppingTableEnergies(Z1).size());
    const int rows = CountSRIMRows(source);
    // A row count of -1 (unreadable or damaged file) is reported as 0 of 1000 rows.
    if (rows != expected) {
        physicsio::ShowError(SRIMCopyTitle, "The output file " + name + " of the SRIM module is incomplete (" +
                                                std::to_string(rows < 0 ? 0 : rows) + " of " +
                                                std::to_string(expected) + " rows).");
        return false;
    }
    if (!DirExists(targetDir)) {
        ReportCopyFailure(ENOENT, name, reason);
        return false;
    }
    const qint64 freeBytes = FreeBytes(targetDir);
    // When free space is known, the copy needs its size plus 1000 bytes.
    if (freeBytes >= 0 && freeBytes < src.size() + 1000) {
        ReportCopyFailure(ENOSPC, name, reason);
        return false;
    }
    // The table appears only when complete; an older one stays until then.
    if (!src.open(QIODevice::ReadOnly)) {
        ReportCopyFailure(EACCES, name, "The output file of the SRIM module cannot be read.");
        return false;
    }
    const QByteArray content = src.readAll();
    src.close();
    if (!SaveFileReplacing(target, std::string_view(content.constData(), std::size_t(content.size())))) {
        ReportCopyFailure(EACCES, name, LastSaveError() + ".");
        return false;
    }
    // The module's file is removed only after the copy is saved; the result of the removal is not
    // checked.
    QFile::remove(Q(source));
    return true;
}

bool Srim2003::CreateSRIM2003Stopping(int Z1, double M1, int Z2)
{
    // The steps short-circuit, so each runs only after the one before succeeded, and the first
    // failure has already shown its message.
    return CreateSRIM2003InputFile(Z1, M1, Z2) && RunSRIM2003Module() && RepairSRIM2003File(Z1, M1, Z2) &&
           MoveSRIM2003File(Z1, M1, Z2);
}
