/*
 * Wraps an outside cross-section program. InitSigmaCalc reads the program's version number and its
 * catalogue of computable reactions from the cross-section data folder into two globals, and
 * DoneSigmaCalc frees them. RunMissingSigmaCalcCrSecs walks that catalogue and keeps the reactions
 * that fit the projectile, target and scattering angle but lack current data. For each one it
 * builds the three arguments (angle, reaction text, output name), runs the program through
 * QProcess and copies the result file into the user's cross-section folder. After any successful
 * run, the cross-section list is rewritten and rebuilt.
 */
#include "physics/sigmacalc.h"

#include "foundation/fileutils.h"
#include "foundation/globals.h"
#include "foundation/textio.h"
#include "foundation/units.h"
#include "foundation/uregistry.h"
#include "physics/crsecdata.h"
#include "physics/crsecio.h"
#include "physics/crseclistio.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/setup.h"
#include "physics/target.h"
#include "platform/fileresolver.h"

#include <cmath>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

#include <sstream>

// Stays 0 until InitSigmaCalc runs and goes back to 0 in DoneSigmaCalc. Stored data from a lower
// version counts as outdated and is computed again.
double SigmaCalcVersionNr = 0;
// Owned here: InitSigmaCalc creates it and DoneSigmaCalc deletes it. It is null outside that span,
// and both the reader and the run routine check for that.
TListOfCrSecs* ListOfSigmaCalcCrSecs = nullptr;

namespace {

// Element symbol with surrounding blanks removed. Without ListOfElements the symbol is "XX"; an
// all-blank name gives empty text, which the names built from it then carry as is.
std::string symbol(int Z)
{
    std::string s = ListOfElements ? ListOfElements->ElementName(Z) : std::string("XX");
    const auto b = s.find_first_not_of(' ');
    const auto e = s.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Mass number as whole-number text through Round, so a mass of 15.995 gives "16".
std::string massNumber(double M) { return std::to_string(Round(M)); }

// SigmaCalc's letter for a particle: p, d or a; others have none.
std::string particleLetter(int Z, double M)
{
    // Masses are rounded first, so a projectile mass of 1.00728 still counts as A = 1 and gets
    // "p".
    const auto A = Round(M);
    if (Z == 1 && A == 1)
        return "p";
    if (Z == 1 && A == 2)
        return "d";
    if (Z == 2 && A == 4)
        return "a";
    // Any other particle adds no letter, so the reaction text names only protons, deuterons and
    // alphas.
    return std::string();
}

// Blank- or tab-separated words of a line.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < line.size()) {
        // A '\r' counts as a separator, so a line with a CRLF ending yields no trailing word of
        // its own.
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t' || line[pos] == '\r'))
            ++pos;
        const std::size_t start = pos;
        while (pos < line.size() && line[pos] != ' ' && line[pos] != '\t' && line[pos] != '\r')
            ++pos;
        if (pos > start)
            out.push_back(line.substr(start, pos - start));
    }
    return out;
}

// One record of "SC.lst": ZAA ZA ZB ZBB MAA MA MB MBB Q n; false when the
// line does not begin with these ten values.
bool parseRecord(const std::string& line, TCrSecData& d)
{
    // Words after the tenth are ignored. A line with fewer than ten words, or with any word that
    // does not parse, is not a record.
    const std::vector<std::string> w = words(line);
    if (w.size() < 10)
        return false;
    int z[4];
    double m[5];
    int level = 0;
    for (int i = 0; i < 4; ++i)
        if (!TryStrToInt(w[i], z[i]))
            return false;
    for (int i = 0; i < 5; ++i)
        if (!TryStrToFloat(w[4 + i], m[i]))
            return false;
    if (!TryStrToInt(w[9], level))
        return false;
    // Masses in u (−1 for the natural element) and a finite Q value;
    // anything else is no record.
    for (int i = 0; i < 4; ++i)
        if (!(m[i] >= -1 && m[i] <= 300))
            return false;
    if (!std::isfinite(m[4]))
        return false;
    // The record is written only after every check has passed, so a refused line leaves d as it
    // was.
    d.ZAA = z[0];
    d.ZA = z[1];
    d.ZB = z[2];
    d.ZBB = z[3];
    d.MAA = m[0];
    d.MA = m[1];
    d.MB = m[2];
    d.MBB = m[3];
    d.Q = m[4];
    d.n = level;
    return true;
}

// The optional launcher put in front of SigmaCalc (settings of this version).
QStringList launcher()
{
    std::string value;
    // A missing setting gives an empty list, and RunSigmaCalc then starts the program directly.
    // splitCommand keeps a quoted part together as one word.
    if (!Uregistry::VersionStore().ReadString(Sigmacalc::LauncherSettingsKey, value))
        return {};
    return QProcess::splitCommand(QString::fromStdString(value));
}

} // namespace

void InitSigmaCalc()
{
    // The list is replaced rather than added to, so a second InitSigmaCalc starts from an empty
    // catalogue. It must exist before the reader runs, because the reader returns at once on null.
    SigmaCalcVersionNr = Sigmacalc::GetSigmaCalcVersionNr();
    delete ListOfSigmaCalcCrSecs;
    ListOfSigmaCalcCrSecs = new TListOfCrSecs;
    Sigmacalc::ReadListOfSigmaCalcCrSecs();
}

void DoneSigmaCalc()
{
    delete ListOfSigmaCalcCrSecs;
    ListOfSigmaCalcCrSecs = nullptr;
    SigmaCalcVersionNr = 0;
}

namespace Sigmacalc {

// Used both to decide whether a missing catalogue is worth reporting and as the gate of
// RunMissingSigmaCalcCrSecs.
bool SigmaCalcInstalled() { return DataFileExists(ResolveFileNameIn(Path->SigmaCalcPath, "SC.exe")); }

double GetSigmaCalcVersionNr()
{
    TTextReader r;
    if (!r.OpenFile(Path->FindDataFile(TDataFolder::CrSec, "SCVersion.dat")))
        return 0;
    double v = 0;
    // SeekEof skips blanks before the number, so an empty file or a first word that is no number
    // gives 0.
    if (r.SeekEof() || !r.Read(v))
        return 0;
    return v;
}

void ReadListOfSigmaCalcCrSecs()
{
    if (!ListOfSigmaCalcCrSecs)
        return;
    const std::string fullName = Path->FindDataFile(TDataFolder::CrSec, "SC.lst");
    TTextReader r;
    // A missing catalogue is reported only when the program itself is installed; without it, the
    // empty list stays silent.
    if (!r.OpenFile(fullName)) {
        if (SigmaCalcInstalled())
            MessageDlgX->ShowError("Unable to read file",
                                   "Unable to read the file " + fullName + "\r\n" + " The file was not found.");
        return;
    }
    // The first two lines are a header and are skipped without any check.
    r.Readln();
    r.Readln();
    std::vector<int> badLines;
    while (!r.Eof()) {
        // The line number is taken before the read, so the report names the line just consumed.
        const int lineNumber = r.LineNumber();
        const std::string line = r.ReadLine();
        // Blank lines are neither records nor bad lines.
        if (words(line).empty())
            continue;
        TCrSecData record(0, false);
        if (!parseRecord(line, record)) {
            badLines.push_back(lineNumber);
            continue;
        }
        // A negative target mass (−1 in the file) marks the natural element: target and residual
        // then take element masses. Otherwise both are rounded to mass numbers and replaced by
        // what IsotopeM returns for those numbers.
        record.AllIsotopes = record.MAA < 0;
        if (record.AllIsotopes) {
            record.MAA = ListOfElements->ElementM(record.ZAA);
            record.MBB = ListOfElements->ElementM(record.ZBB);
        } else {
            record.MAA = ListOfElements->IsotopeM(record.ZAA, static_cast<double>(Round(record.MAA)));
            record.MBB = ListOfElements->IsotopeM(record.ZBB, static_cast<double>(Round(record.MBB)));
        }
        // Incident and outgoing particles are always single isotopes, whatever the target's
        // composition.
        record.MA = ListOfElements->IsotopeM(record.ZA, static_cast<double>(Round(record.MA)));
        record.MB = ListOfElements->IsotopeM(record.ZB, static_cast<double>(Round(record.MB)));
        // The kind is derived only once all masses are final.
        record.Typ = record.ReactionTyp();
        ListOfSigmaCalcCrSecs->AddCrSec(record, false);
    }
    // All bad lines go into one message, e.g. "3, 7", instead of one dialog per line.
    if (!badLines.empty()) {
        std::string list;
        for (std::size_t i = 0; i < badLines.size(); ++i)
            list += (i ? ", " : "") + std::to_string(badLines[i]);
        MessageDlgX->ShowError("Unable to read file",
                               "Unable to read the file " + fullName + "\r\n" +
                                   " These lines do not hold a reaction and were skipped: " + list + ".");
    }
}

std::string SigmaCalcReactionStr(const TCrSecData& d)
{
    // Trace for "Li-7 pa1": ZAA = 3 and MAA = 7 give "Li-7"; ZA = 1, MA = 1 give "p"; ZB = 2, MB =
    // 4 give "a"; Q ≠ 0 appends level n = 1. Elastic scattering with Q = 0 gets no level, as in
    // "O-16 pp".
    std::string s = symbol(d.ZAA) + "-" + (d.AllIsotopes ? std::string("nat") : massNumber(d.MAA)) + " " +
                    particleLetter(d.ZA, d.MA) + particleLetter(d.ZB, d.MB);
    if (d.Q != 0)
        s += std::to_string(d.n);
    return s;
}

std::string SigmaCalcOutFileName(const TCrSecData& d, double Theta)
{
    // With natural composition, both target and residual are written as "nat" instead of a mass
    // number.
    const std::string target = d.AllIsotopes ? "nat" : massNumber(d.MAA);
    const std::string residual = d.AllIsotopes ? "nat" : massNumber(d.MBB);
    std::string s =
        "SC_" + target + symbol(d.ZAA) + "_" + massNumber(d.MA) + symbol(d.ZA) + "_" + massNumber(d.MB) + symbol(d.ZB);
    // Only nuclear-reaction kinds carry the level in the name, while the reaction text adds it
    // whenever Q ≠ 0. Trace: 16O(p,p)16O at 165° gives "SC_16O_1H_1H_16O_165.0", the angle with
    // one decimal.
    if (d.Typ == CrSecTypNRA)
        s += std::to_string(d.n);
    s += "_" + residual + symbol(d.ZBB) + "_" + FloatToStrF(Theta * Units::RadToDeg, TFloatFormat::ffFixed, 4, 1);
    return s;
}

std::vector<std::string> SigmaCalcParameters(const TCrSecData& d, double Theta)
{
    // Positional order matters to the outside program: angle with two decimals (165° gives
    // "165.00"), reaction text, output name.
    return {FloatToStrF(Theta * Units::RadToDeg, TFloatFormat::ffFixed, 5, 2), SigmaCalcReactionStr(d),
            SigmaCalcOutFileName(d, Theta)};
}

std::string SigmaCalcParameterStr(const TCrSecData& d, double Theta)
{
    const std::vector<std::string> p = SigmaCalcParameters(d, Theta);
    return p[0] + " " + p[1] + " " + p[2];
}

bool RunSigmaCalc(const std::vector<std::string>& Parameters)
{
    // With a launcher set, its first word becomes the program, and its other words come before the
    // executable path as arguments, followed by the parameters.
    const QString exe = QString::fromStdString(ResolveFileNameIn(Path->SigmaCalcPath, "SC.exe"));
    QStringList args;
    QString program = exe;
    const QStringList prefix = launcher();
    if (!prefix.isEmpty()) {
        program = prefix.front();
        args = prefix.mid(1);
        args << exe;
    }
    for (const std::string& p : Parameters)
        args << QString::fromStdString(p);

    QProcess process;
    process.setProgram(program);
    process.setArguments(args);
    // The program runs in its own folder, and all three standard streams point to the null device.
    process.setWorkingDirectory(QString::fromStdString(Path->SigmaCalcPath));
    // SigmaCalc runs without a console: what it prints is dropped.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setStandardInputFile(QProcess::nullDevice());
    process.start();
    // Waits for the start with no time limit. The reported code is the number of QProcess's error
    // enum.
    if (!process.waitForStarted(-1)) {
        MessageDlgX->ShowError(
            "Unable to run SigmaCalc",
            "Unable to start SigmaCalc. Error code: " + std::to_string(static_cast<int>(process.error())) + "." +
                "\r\n" + "Please make sure that SigmaCalc is installed on your computer.");
        return false;
    }
    // Blocks the caller until the program ends, with no timeout.
    process.waitForFinished(-1);
    // A crash counts as code −1, so it is reported like a non-zero exit.
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (code != 0) {
        MessageDlgX->ShowError(
            "Unable to run SigmaCalc",
            "The program SigmaCalc was started but indicated a problem. ReturnValue: " + std::to_string(code) + ".");
        return false;
    }
    return true;
}

bool MoveSigmaCalcOutFile(const TCrSecData& CrSecData, double Theta)
{
    const std::string name = SigmaCalcOutFileName(CrSecData, Theta) + ".r33";
    // The output is expected in the "Crsec" folder under the program path, named as built for the
    // run plus ".r33".
    const QString source = QString::fromStdString(ResolveFileNameIn(Path->ProgramPath, "Crsec/" + name));
    const QString destDir =
        QString::fromStdString(ResolveFileNameIn(Path->UserFolder(TDataFolder::CrSec), "SigmaCalc"));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(destDir))
        return false;
    const QString dest = destDir + "/" + QString::fromStdString(name);
    if (!QFileInfo(source).isFile())
        return false;
    // The source is removed only after a successful copy, so a failed copy keeps the output where
    // the program left it. The result of the removal is not checked.
    if (!Fileutils::CopyFile(source.toStdString(), dest.toStdString()))
        return false;
    QFile::remove(source);
    return true;
}

int RunMissingSigmaCalcCrSecs(const TElement& Projectile, const TTarget& Target, const TSetup& Setup, const TCalc& Calc,
                              TListOfCrSecs& ListOfCrSecs, const std::function<void(const std::string&)>& Progress)
{
    if (!ListOfSigmaCalcCrSecs || !SigmaCalcInstalled())
        return 0;
    // Theta is in radians here; only the argument and name texts convert it to degrees.
    const double theta = Setup.Theta();
    int runs = 0;
    // The list is 1-based.
    for (int i = 1; i <= ListOfSigmaCalcCrSecs->NumberOfCrSecs; ++i) {
        const TCrSecData& e = *ListOfSigmaCalcCrSecs->CrSecData[i];
        // The projectile matches on atomic number and rounded mass only.
        if (e.ZA != Projectile.Z || Round(e.MA) != Round(Projectile.M))
            continue;
        // Natural-composition entries need only the element in the target; isotopic ones need that
        // isotope.
        const bool inTarget = e.AllIsotopes ? Target.ContainsElement(e.ZAA) : Target.ContainsIsotope(e.ZAA, e.MAA);
        if (!inTarget || !Uisotope::ReactionPossible(e, theta))
            continue;
        // k > 0 means stored data was found. Data from a version at least the installed one is
        // kept, so installing a newer program makes older results run again.
        const int k = ListOfCrSecs.FindHighestVersionSigmaCalc(e.ZAA, e.ZA, e.ZB, e.ZBB, e.MAA, e.MA, e.MB, e.MBB, e.Q,
                                                               e.AllIsotopes, theta);
        if (k > 0 && ListOfCrSecs.CrSecData[k]->SigmaCalcVersionNr() >= SigmaCalcVersionNr)
            continue;
        if (Progress)
            Progress("Calculating " + SigmaCalcReactionStr(e) + " cross-section...");
        // A run counts once the program exits with 0; moving its file comes after that, and its
        // result does not change the count.
        if (RunSigmaCalc(SigmaCalcParameters(e, theta))) {
            ++runs;
            MoveSigmaCalcOutFile(e, theta);
        }
    }
    // The cross-section list is rewritten and rebuilt only after at least one run, so without new
    // files nothing is touched.
    if (runs > 0) {
        Crseclistio::WriteCrSecList();
        Crsecio::MakeListOfCrSecs(Projectile, Target, Setup, Calc, ListOfCrSecs);
    }
    return runs;
}

} // namespace Sigmacalc
