/*
 * Reads cross-section files in the R33 format in two passes. ReadR33FileHeader scans the whole
 * file for keyword lines, fills the reaction, masses, angle, units, factors and energy range of a
 * TCrSecData, and checks its data rows. ReadR33FileData reopens the file and loads the points of
 * the first data block, scaling them by the EnFactor and SigFactor that the header pass stored.
 * Both passes split lines with StrToToken, read rows with parseRow, and refuse a file through the
 * same checks (unusableRow, unusableBlock, conflictingRows), shown through MessageDlgX.
 */
#include "physics/r33io.h"

#include "foundation/globals.h"
#include "foundation/stringutils.h"
#include "foundation/textio.h"
#include "foundation/units.h"
#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "platform/fileresolver.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>
#include <vector>

namespace R33io {

namespace {

// Each keyword's position plus one is its token number, so the order must stay as it is. Matching
// is by prefix in this order, and the first match wins: "DATA:" is met before the bare "DATA".
constexpr std::array<std::string_view, 23> kKeywords = {
    "COMMENT:",   "VERSION:",     "SOURCE:", "NAME:",         "ADDRESS",   "SERIAL NUMBER:", "REACTION:",   "MASSES:",
    "ZEDS:",      "COMPOSITION:", "QVALUE:", "DISTRIBUTION:", "THETA:",    "ENERGY:",        "SIGFACTORS:", "UNITS:",
    "ENFACTORS:", "NVALUES:",     "DATA:",   "ENDDATA:",      "THETA_CM:", "SUBFILE:",       "DATA",
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Strips blanks, tabs and line ends only (unlike Stringutils::Trim, which
// also strips other control characters): an R33 field keeps those.
std::string trim(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

bool contains(const std::string& s, std::string_view what) { return s.find(what) != std::string::npos; }

// A number as a message gives it: the shortest form that reads back.
std::string valueText(double v)
{
    // Takes the shortest text that reads back as the same double, and 32 characters hold any such
    // text.
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

// First number of a field.
bool firstNumber(const std::string& line, double& v)
{
    // StrToVal reads up to five numbers and counts them in n; only the first is kept here.
    double d2, d3, d4, d5;
    int n = 0;
    Stringutils::StrToVal(line, v, d2, d3, d4, d5, n);
    return n >= 1;
}

enum class RowKind { None, Row, Bad };

// A line of a data block: energy, energy error, value and value error (a
// missing value error reads 0). A line that does not begin with a number
// (blank line, remark) is no row; one that begins with a number but holds
// no value is a corrupt row.
RowKind parseRow(const std::string& line, double& e, double& de, double& s, double& ds)
{
    // A line with only an energy and its error (n = 2) is a corrupt row; three or more numbers
    // make a row.
    double v5 = 0;
    int n = 0;
    Stringutils::StrToVal(line, e, de, s, ds, v5, n);
    if (n == 0)
        return RowKind::None;
    return n >= 3 ? RowKind::Row : RowKind::Bad;
}

// Opens a file named relative to the cross-section directory.
bool openDataFile(const std::string& fileName, TTextReader& file)
{
    // Path must be set, since it is used without a check.
    return file.OpenFile(Path->FindDataFile(TDataFolder::CrSec, fileName));
}

// The lines of a file, counted from 1.
class TLines {
public:
    // Number is the line just returned, so messages can cite the line of a bad row.
    explicit TLines(TTextReader& File) : FFile(File) {}
    bool Next(std::string& Line)
    {
        if (FFile.Eof())
            return false;
        Line = FFile.ReadLine();
        ++FNumber;
        return true;
    }
    int Number() const { return FNumber; }

private:
    TTextReader& FFile;
    int FNumber = 0;
};

void reportOpenError(const std::string& fullName)
{
    MessageDlgX->ShowError("Unable to open file",
                           "Unable to open file " + fullName + "." + "\r\n" + "The file could not be found.");
}

// A file whose rows no calculation can use is refused with the row's line.
void reportRefused(const std::string& fileName, const std::string& reason)
{
    MessageDlgX->ShowError("Unable to read file",
                           "Unable to read file " + Path->CrSecDataPath + fileName + "." + "\r\n" + reason);
}

// The reason a data row (energy, energy error, value, value error, the
// factors applied) cannot be used, or "" when it can.
std::string unusableRow(int line, double e, double de, double v, double dv)
{
    // The fields are checked in order, and only the first non-finite one is named. The values come
    // with the factors applied, so a finite number that overflows when scaled is refused as +Inf
    // or -Inf.
    const std::pair<const char*, double> fields[] = {
        {"energy", e}, {"energy error", de}, {"value", v}, {"value error", dv}};
    for (const auto& [name, value] : fields)
        if (!std::isfinite(value))
            return "The data row on line " + std::to_string(line) + " gives the " + name + " " +
                   (std::isnan(value) ? std::string("nan")
                    : value > 0       ? "+Inf"
                                      : "-Inf") +
                   ", which is not a finite number.";
    return {};
}

// A data row as read (the factors applied) and its line.
struct TRowLine {
    double E = 0, Value = 0;
    int Line = 0;
};

// The reason the rows of a block contradict what a cross section is, or "":
// a negative value (a cross section or a ratio to Rutherford is never below
// 0), or two rows at the same energy with different values (which of them
// the interpolation met would depend on the order of the rows). Rows that
// repeat a point exactly are no contradiction.
std::string conflictingRows(std::vector<TRowLine> rows)
{
    for (const TRowLine& r : rows)
        if (r.Value < 0)
            return "The data row on line " + std::to_string(r.Line) + " gives the value " + valueText(r.Value) +
                   "; a cross section is not negative.";
    std::stable_sort(rows.begin(), rows.end(), [](const TRowLine& a, const TRowLine& b) { return a.E < b.E; });
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (rows[i].E == rows[i - 1].E && rows[i].Value != rows[i - 1].Value)
            return "The data rows on lines " + std::to_string(rows[i - 1].Line) + " and " +
                   std::to_string(rows[i].Line) + " give the energy " + valueText(rows[i].E) +
                   " keV two different values, " + valueText(rows[i - 1].Value) + " and " + valueText(rows[i].Value) +
                   ".";
    return {};
}

// The reason a block of data rows is too short or too long for a data set, or "".
std::string unusableBlock(int rows)
{
    // For example, 0 rows reads "holds 0 rows" and 1 row reads "holds 1 row".
    if (rows < 2)
        return "Its data block holds " + std::to_string(rows) + " row" + (rows == 1 ? "" : "s") +
               "; a cross section needs at least 2.";
    if (rows > TCrSecData::MaxPoints)
        return "Its data block holds more than " + std::to_string(TCrSecData::MaxPoints) + " rows.";
    return {};
}

} // namespace

// Matches a prefix of the trimmed, upper-cased line, but takes Rest from the trimmed line in its
// own case. For example, "  Theta: 150" gives tkTheta with Rest "150". A line that begins with no
// keyword gives tkNone and an empty Rest.
void StrToToken(const std::string& Line, int& Token, std::string& Rest)
{
    Rest.clear();
    Token = tkNone;
    const std::string t = trim(Line);
    const std::string u = Stringutils::UpperCase(t);
    for (std::size_t i = 0; i < kKeywords.size(); ++i) {
        if (u.compare(0, kKeywords[i].size(), kKeywords[i]) == 0) {
            Token = static_cast<int>(i) + 1;
            break;
        }
    }
    if (Token == tkNone)
        return;
    std::string rem = t.substr(kKeywords[Token - 1].size());
    // "DATA" followed by at most one character opens a block just as "DATA:" does.
    if (Token == tkDataBare && rem.size() <= 1)
        Token = tkData;
    // After "ADDRESS" the next two characters are dropped as well.
    if (Token == tkAddress)
        rem = rem.size() > 2 ? rem.substr(2) : std::string();
    std::size_t b = 0;
    while (b < rem.size() && (rem[b] == ' ' || rem[b] == '\t'))
        ++b;
    Rest = rem.substr(b);
}

bool GetElementNatural(std::string& Symbol)
{
    // Searches without regard to case, then erases those three characters from Symbol in its own
    // case, so "natSi" becomes "Si".
    const std::string u = Stringutils::UpperCase(Symbol);
    const std::size_t p = u.find("NAT");
    if (p == std::string::npos)
        return false;
    Symbol.erase(p, 3);
    return true;
}

bool GetReactionElements(const std::string& Rest, std::string& AA, std::string& A, std::string& B, std::string& BB)
{
    // Digits are dropped and separators turn into spaces. For example, "12C(p,p0)12C" becomes "C p
    // p C", giving AA = C, A = H, B = H and BB = C. Words after the fourth are ignored, and AA is
    // never aliased.
    std::string s;
    s.reserve(Rest.size());
    for (char c : Rest) {
        if (c >= '0' && c <= '9')
            continue;
        if (c == ',' || c == '(' || c == ')' || c == '+' || c == '\t')
            c = ' ';
        s.push_back(c);
    }
    std::array<std::string, 4> words;
    std::size_t pos = 0;
    for (auto& w : words) {
        while (pos < s.size() && s[pos] == ' ')
            ++pos;
        const std::size_t start = pos;
        while (pos < s.size() && s[pos] != ' ')
            ++pos;
        w = s.substr(start, pos - start);
    }
    AA = words[0];
    A = words[1];
    B = words[2];
    BB = words[3];
    if (AA.empty() || A.empty() || B.empty() || BB.empty())
        return false;
    auto alias = [](std::string& sym) {
        if (sym == "p")
            sym = "H";
        else if (sym == "h")
            sym = "He";
    };
    alias(A);
    alias(B);
    alias(BB);
    if (B == "ag-" || B == "a-" || B == "pg-" || B == "ng-")
        B = "g";
    return true;
}

bool GetMasses(const std::string& Rest, double& MA, double& MAA, double& MB, double& MBB, bool& AllIsotopes)
{
    std::string s = Rest;
    // With "ALL" present, each upper-case 'L' is removed and each 'A' becomes '0', so "1.0078 ALL
    // 1.0078 ALL" reads as "1.0078 0 1.0078 0". With "ALL" the result is true however many numbers
    // are read; without it, exactly four are needed.
    const bool all = contains(s, "ALL");
    if (all) {
        s.erase(std::remove(s.begin(), s.end(), 'L'), s.end());
        std::replace(s.begin(), s.end(), 'A', '0');
        AllIsotopes = true;
    }
    double v5 = 0;
    int n = 0;
    double ma = 0, maa = 0, mb = 0, mbb = 0;
    Stringutils::StrToVal(s, ma, maa, mb, mbb, v5, n);
    MA = ma;
    MAA = maa;
    MB = mb;
    MBB = mbb;
    return all || n == 4;
}

bool GetQValues(const std::string& Rest, double& Q)
{
    double v[5] = {0, 0, 0, 0, 0};
    int n = 0;
    const int res = Stringutils::StrToVal(Rest, v[0], v[1], v[2], v[3], v[4], n);
    Q = 0;
    if (res != 0 || n < 1)
        return false;
    // Averages the values that are not near zero; for example, "0 4.44 0" gives 4.44 and "1 3"
    // gives 2. All zeros give 0.
    double sum = 0;
    int nonZero = 0;
    for (int i = 0; i < n; ++i) {
        sum += v[i];
        if (std::fabs(v[i]) > 1e-6)
            ++nonZero;
    }
    Q = nonZero > 0 ? sum / nonZero : 0.0;
    return true;
}

bool GetCompositionNatural(const std::string& Rest) { return contains(Stringutils::UpperCase(Rest), "NATURAL"); }

bool GetDistributionTotal(const std::string& Rest) { return contains(Stringutils::UpperCase(Rest), "TOTAL"); }

bool GetTheta(const std::string& Rest, double& Angle)
{
    // Only "Total" in this exact case counts; -1 marks a total cross section for the caller.
    if (contains(Rest, "Total")) {
        Angle = -1;
        return true;
    }
    double v = 0;
    if (!firstNumber(Rest, v))
        return false;
    Angle = v;
    return true;
}

bool GetUnits(const std::string& Rest, int& CrSecDataTyp)
{
    // Every unit word found is applied in table order, so a later match overrides an earlier one:
    // "mb rr" gives 2.
    const std::string u = Stringutils::UpperCase(Rest);
    bool found = false;
    const std::pair<std::string_view, int> units[] = {{"MB", 0}, {"TOT", 1},   {"RR", 2},
                                                      {"NU", 3}, {"YIELD", 3}, {"RU", 3}};
    for (const auto& [word, kind] : units) {
        if (contains(u, word)) {
            CrSecDataTyp = kind;
            found = true;
        }
    }
    return found;
}

void GetSigFactors(const std::string& Rest, double& Factor)
{
    double v = 0;
    // A missing or zero number leaves the factor as it was.
    if (firstNumber(Rest, v) && v != 0)
        Factor = v;
}

void GetEnFactors(const std::string& Rest, double& Factor) { GetSigFactors(Rest, Factor); }

// Z below 0 means the symbol is unknown. M is replaced by the mass of the isotope whose rounded
// mass equals the rounded M, and it stays unchanged when no isotope matches.
bool GetZandM(const std::string& Symbol, int& Z, double& M)
{
    TElement element;
    element.GetAtomData(Symbol, true);
    Z = element.Z;
    if (Z < 0)
        return false;
    for (int i = 1; i <= element.NumIsotopes; ++i) {
        const double mi = element.Isotope[i]->M();
        if (std::nearbyint(mi) == std::nearbyint(M))
            M = mi;
    }
    return true;
}

void ReadR33FileHeader(TCrSecData& CrSecData, bool& Error, bool& Usable)
{
    // The defaults are set first because a file may omit these keywords. Error and Usable are only
    // ever set to true and false here, so the caller must give their starting values.
    CrSecData.DataTyp = 2;
    CrSecData.AllIsotopes = false;
    CrSecData.CrSecDataTyp = 0;
    CrSecData.EnFactor = 1;
    CrSecData.SigFactor = 1;
    std::string sourceText, reactionText, angleText;
    std::string AA, A, B, BB;

    TTextReader file;
    if (!openDataFile(CrSecData.FileName, file)) {
        reportOpenError(Path->CrSecDataPath + CrSecData.FileName);
        Error = true;
        return;
    }

    std::string line, rest;
    int token = tkNone;
    TLines lines(file);
    std::string refused; // why the rows cannot be used
    // Keywords may come in any order, and later ones override earlier ones. Factors and units take
    // effect only for the data blocks after them, since rows are scaled as they are read.
    while (lines.Next(line)) {
        StrToToken(line, token, rest);
        switch (token) {
        case tkSource: sourceText = "Source: " + rest; break;
        case tkReaction:
            reactionText = rest;
            if (!GetReactionElements(rest, AA, A, B, BB)) {
                Error = true;
                break;
            }
            // An "x" or "g" product makes the set unusable, but reading goes on.
            if (B == "x" || B == "g")
                Usable = false;
            if (GetElementNatural(AA))
                CrSecData.AllIsotopes = true;
            if (GetElementNatural(BB))
                CrSecData.AllIsotopes = true;
            break;
        case tkMasses: {
            bool all = false;
            if (!GetMasses(rest, CrSecData.MA, CrSecData.MAA, CrSecData.MB, CrSecData.MBB, all))
                Error = true;
            if (all)
                CrSecData.AllIsotopes = true;
            break;
        }
        case tkComposition:
            if (GetCompositionNatural(rest))
                CrSecData.AllIsotopes = true;
            break;
        case tkQValue:
            if (!GetQValues(rest, CrSecData.Q))
                Error = true;
            break;
        case tkDistribution: CrSecData.CrSecDataTyp = GetDistributionTotal(rest) ? 1 : 0; break;
        case tkTheta:
        case tkThetaCM: {
            // AngleSystem 0 is the laboratory "THETA:" line and 1 is "THETA_CM:".
            CrSecData.AngleSystem = token == tkTheta ? 0 : 1;
            double angle = 0;
            if (!GetTheta(rest, angle)) {
                Usable = false;
                break;
            }
            if (angle == -1) {
                CrSecData.CrSecDataTyp = 1;
                CrSecData.DataAngle = -1;
                angleText = " Total cross section";
            } else {
                CrSecData.CrSecDataTyp = 0;
                // A finite angle is stored in radians, while the -1 sentinel is kept as it is.
                CrSecData.DataAngle = angle * Units::DegToRad;
                angleText = " Theta: " + rest;
            }
            break;
        }
        case tkSigFactors: GetSigFactors(rest, CrSecData.SigFactor); break;
        case tkEnFactors: GetEnFactors(rest, CrSecData.EnFactor); break;
        case tkUnits: {
            // Starts from the current type, so that the rule below can keep a total cross section.
            int kind = CrSecData.CrSecDataTyp;
            if (!GetUnits(rest, kind)) {
                Error = true;
                break;
            }
            // "mb" names the unit only: a total cross section announced by
            // "Theta: Total" or "Distribution: Total" stays total.
            if (!(kind == 0 && CrSecData.CrSecDataTyp == 1))
                CrSecData.CrSecDataTyp = kind;
            if (CrSecData.CrSecDataTyp == 1)
                angleText = " Total cross section";
            else if (CrSecData.CrSecDataTyp == 3)
                Usable = false;
            break;
        }
        case tkNValues:
        case tkData: {
            // The block begins after the last of consecutive "NVALUES:"/"DATA:"
            // lines; lines that hold no number (blank lines, remarks) are no rows.
            // The energy range comes from every row of the block.
            int rows = 0;
            std::vector<TRowLine> block;
            while (lines.Next(line)) {
                int t = tkNone;
                std::string r;
                StrToToken(line, t, r);
                if (t == tkEndData)
                    break;
                double e = 0, de = 0, v = 0, dv = 0;
                // Keyword lines inside a block other than "ENDDATA:", such as a second "DATA:",
                // are skipped.
                if (t != tkNone)
                    continue;
                const RowKind kind = parseRow(line, e, de, v, dv);
                if (kind == RowKind::None)
                    continue;
                // A corrupt row ends this block and sets Error, and the later checks are then
                // skipped.
                if (kind == RowKind::Bad) {
                    Error = true;
                    break;
                }
                e *= CrSecData.EnFactor;
                // Only the first unusable row is kept as the reason.
                if (refused.empty())
                    refused = unusableRow(lines.Number(), e, de * CrSecData.EnFactor, v * CrSecData.SigFactor,
                                          dv * CrSecData.SigFactor);
                if (rows == 0) {
                    CrSecData.EMin = e;
                    CrSecData.EMax = e;
                } else {
                    // Later rows widen the range only with positive energies; a non-positive
                    // energy counts only when it is the block's first row.
                    if (e > 0 && e < CrSecData.EMin)
                        CrSecData.EMin = e;
                    if (e > 0 && e > CrSecData.EMax)
                        CrSecData.EMax = e;
                }
                ++rows;
                // Values carry SigFactor, so the conflict check compares scaled values.
                block.push_back({e, v * CrSecData.SigFactor, lines.Number()});
            }
            if (refused.empty() && !Error)
                refused = unusableBlock(rows);
            if (refused.empty() && !Error)
                refused = conflictingRows(std::move(block));
            break;
        }
        default: break;
        }
    }
    file.Close();

    // A file without a reaction line names no particles.
    if (AA.empty())
        Error = true;
    // A refusal is reported only for a file that is otherwise readable and usable; other failures
    // return without a message here.
    if (Error || !Usable)
        return;
    if (!refused.empty()) {
        reportRefused(CrSecData.FileName, refused);
        Error = true;
        return;
    }

    CrSecData.Reaction = reactionText + "  " + angleText;
    if (CrSecData.AllIsotopes)
        CrSecData.Reaction += "   Natural isotopic ratio";
    CrSecData.Source = "File: " + CrSecData.FileName + "   " + sourceText;

    // Each symbol must resolve to an element. Its mass is replaced by the matching isotope's exact
    // mass.
    if (!GetZandM(AA, CrSecData.ZAA, CrSecData.MAA) || !GetZandM(A, CrSecData.ZA, CrSecData.MA) ||
        !GetZandM(B, CrSecData.ZB, CrSecData.MB) || !GetZandM(BB, CrSecData.ZBB, CrSecData.MBB)) {
        Error = true;
        return;
    }
    // For natural isotopes, MAA and MBB take the element mass from ListOfElements instead of an
    // isotope's.
    if (CrSecData.AllIsotopes) {
        CrSecData.MAA = ListOfElements->ElementM(CrSecData.ZAA);
        CrSecData.MBB = ListOfElements->ElementM(CrSecData.ZBB);
    }
    CrSecData.Typ = CrSecData.ReactionTyp();
}

// Loads only the first block after the first "NVALUES:" or "DATA:" line, using the factors and
// data type that ReadR33FileHeader stored.
void ReadR33FileData(TCrSecData& CrSecData, bool& Error, bool AddErrorPoints)
{
    TTextReader file;
    if (!openDataFile(CrSecData.FileName, file)) {
        reportOpenError(Path->CrSecDataPath + CrSecData.FileName);
        Error = true;
        return;
    }
    std::string line, rest;
    int token = tkNone;
    bool found = false;
    TLines lines(file);
    while (lines.Next(line)) {
        StrToToken(line, token, rest);
        if (token == tkNValues || token == tkData) {
            found = true;
            break;
        }
    }
    if (!found) {
        Error = true;
        file.Close();
        return;
    }
    // Keyword lines before the first row ("DATA:" after "NVALUES:"), blank
    // lines and remarks are no rows.
    CrSecData.NumPoints = 0;
    std::string refused; // why the rows cannot be used
    int rows = 0;
    std::vector<TRowLine> rowLines;
    while (lines.Next(line)) {
        StrToToken(line, token, rest);
        if (token == tkEndData)
            break;
        double e = 0, de = 0, s = 0, ds = 0;
        if (token != tkNone)
            continue;
        const RowKind kind = parseRow(line, e, de, s, ds);
        if (kind == RowKind::None)
            continue;
        if (kind == RowKind::Bad) {
            Error = true;
            break;
        }
        e *= CrSecData.EnFactor;
        de *= CrSecData.EnFactor;
        s *= CrSecData.SigFactor;
        ds *= CrSecData.SigFactor;
        // Unlike the header pass, the errors here are scaled together with their values.
        refused = unusableRow(lines.Number(), e, de, s, ds);
        // Reading stops at the first unusable row, or at the row past MaxPoints. That extra row is
        // counted but not added, so unusableBlock sees MaxPoints + 1 and refuses the block.
        if (!refused.empty() || ++rows > TCrSecData::MaxPoints)
            break;
        CrSecData.AddDataPoint(e, s, de, ds, AddErrorPoints);
        rowLines.push_back({e, s, lines.Number()});
    }
    file.Close();
    if (!Error && refused.empty())
        refused = unusableBlock(rows);
    if (!Error && refused.empty())
        refused = conflictingRows(rowLines);
    if (!Error && !refused.empty()) {
        reportRefused(CrSecData.FileName, refused);
        Error = true;
    }
    // A refused file, like a corrupt one, is left with no points and its data freed.
    if (Error) {
        // A corrupt row leaves the set without points.
        CrSecData.NumPoints = 0;
        CrSecData.DestroyData();
        return;
    }
    // The points are sorted after loading because the rows may come in any order.
    if (!Error && CrSecData.NumPoints >= 2)
        CrSecData.Sort();
}

} // namespace R33io
