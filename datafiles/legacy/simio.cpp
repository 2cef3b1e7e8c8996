#include "datafiles/legacy/simio.h"

#include "datafiles/import/dataio.h"
#include "engine/modelcheck.h"
#include "engine/spectrum.h"
#include "foundation/cmdline.h"
#include "foundation/fileutils.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "foundation/stringutils.h"
#include "foundation/textio.h"
#include "foundation/units.h"
#include "foundation/version.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/crsecio.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace Simio {

namespace {

// Line break used inside message texts, as between a failure and its reason.
const std::string SimCRLF = "\r\n";
// General failure text, shown for any malformed record and after a version refusal.
const char* const CorruptText = "This is not a valid TARVEX data file or the file is corrupt.";
// Highest atomic number a record may name; the per-element tables are walked over 0..MaxZ, so
// their counts may reach MaxZ + 1.
constexpr int MaxZ = 100;
// Heaviest mass (u) a document may name.
constexpr double MaxMass = 300;
// Cap on the layer count of one target or foil, checked before any layer is read.
constexpr int MaxLayers = 10000;
// Spectra a document may hold: experimental, simulated and the element,
// isotope, pile-up, smoothed and background series.
constexpr int MaxDocumentSpectra = 1000;

// Every read failure is reported through this one error dialog, with the reason on its own line
// below the file name.
void ReadError(const std::string& name, const std::string& reason)
{
    MessageDlgX->ShowError("Unable to read file", "Unable to read file " + name + "." + SimCRLF + reason);
}

// Set when the last read was refused for a value the model cannot take.
bool valueRefused = false;

// Refuses a read for the first value the model cannot take; false when there is none.
bool RefuseInvalidValue(const std::string& name, const std::string& invalid)
{
    // An empty text means every value passed the model's checks.
    if (invalid.empty())
        return false;
    // ValueRefused reports this until the next read resets it.
    valueRefused = true;
    ReadError(name, invalid);
    return true;
}

// Why a file could not be opened: the old words for a missing file, the
// reason otherwise (a pipe, a device, a folder).
std::string NotOpenedReason(const std::string& name, const std::string& problem)
{
    // A missing file gets the short fixed wording; any other open problem is shown as Fileutils
    // gave it.
    return Fileutils::IsFileMissing(name, problem) ? std::string("The file was not found.") : problem;
}

// The part after the last slash or backslash, e.g. "C:\data\CrSDA.dat" gives "CrSDA.dat"; a name
// without either comes back whole.
std::string BareName(const std::string& name)
{
    const size_t p = name.find_last_of("/\\");
    return p == std::string::npos ? name : name.substr(p + 1);
}

// The version this program accepts files up to.
double ProgramVersionNumber()
{
    // Fallback limit, used unless the command line marks this program and its own version string
    // reads as a number above 0.
    double p = 6.84;
    if (Ucmdlineutils::IsTARVEX()) {
        double own;
        if (TryStrToFloat(Progver::ProgramVersion(), own) && own > 0)
            p = own;
    }
    return p;
}

// Positional reading of one data file: numbers are read one after another,
// and every record ends by skipping the rest of its line. The numbers of a
// record stand on one line: a line that ends before them (a line broken
// inside a number) throws, as does any malformed whole number, any record
// running past the end of the file and any count beyond the model's
// capacities. A real that is no number (letters, a NUL inside it) is left
// unset (Modelcheck::Unset) with a remark naming its line and text.
class TTVDReader {
public:
    // Holds a reference: the text reader must outlive this object.
    explicit TTVDReader(TTextReader& r) : r_(r) {}

    // A malformed real does not end the read: the error is cleared, a remark names the line and
    // token, and the Unset marker is returned so the remaining records can still be read.
    double Real()
    {
        StartNumber();
        try {
            return r_.ReadReal();
        } catch (const ETextReadError&) {
            // Cleared so the reader's failed state does not carry into the next number.
            r_.ClearError();
            // The token is cut to 40 characters to keep the remark short.
            const std::string token(r_.LastToken().substr(0, 40));
            remarks_.push_back(
                "Line " + std::to_string(r_.LineNumber()) + ": " +
                (token == "unset"
                     ? std::string("the value was saved unset; it stays unset")
                     : "\"" + Shown(token) + "\" is no number the program can read; the value was left unset") +
                ", and a calculation is refused until it is set.");
            return Modelcheck::Unset();
        }
    }
    // Unlike Real, a malformed integer is not caught here: the exception reaches ReadTVD's handler
    // and the whole read fails.
    int Int()
    {
        StartNumber();
        return r_.ReadInteger();
    }
    // An integer that must lie in lo..hi.
    int Count(int lo, int hi)
    {
        // E.g. Count(0, MaxLayers) reading 10001 throws, as does -1.
        const int n = Int();
        if (n < lo || n > hi)
            throw ETextReadError("count out of range");
        return n;
    }
    // Only 1 reads as true; 0, 2 or -1 all read as false.
    bool Bool() { return Int() == 1; }
    // A mass in u: above 0 and at most 300, or 0, which the program writes
    // for a missing particle or an isotope the atom data do not know.
    double Mass()
    {
        // Written as a negated range test so that a NaN, which fails every comparison, also
        // throws.
        const double m = Real();
        if (!(m >= 0 && m <= MaxMass))
            throw ETextReadError("mass out of range");
        return m;
    }
    // Skips the rest of the line and marks a new record, so its first number may stand on a later
    // line.
    void Ln()
    {
        r_.Readln();
        recordStart_ = true;
    }
    // A whole line as text, used for headings and names; at end of file it throws rather than
    // return an empty line.
    std::string Line()
    {
        if (r_.Eof())
            throw ETextReadError("end of file");
        recordStart_ = true;
        return r_.ReadLine();
    }
    // Reads exactly n characters, such as the three-character symbol field; the record has begun,
    // so the numbers after it must stay on this line.
    std::string Chars(size_t n)
    {
        if (r_.Eof())
            throw ETextReadError("end of file");
        recordStart_ = false;
        return r_.ReadString(n);
    }
    // What the reader left unset, one remark each.
    const std::vector<std::string>& Remarks() const { return remarks_; }

private:
    // Before a number: the record's first may stand on a later line, the
    // others on the record's line only.
    void StartNumber()
    {
        // Past a record's first number, an end of line that is not the end of file means the
        // record was broken; the message starts with "Line ", which ReadTVD's handler looks for to
        // show it.
        if (!recordStart_ && r_.SeekEoln() && !r_.Eof())
            throw ETextReadError("Line " + std::to_string(r_.LineNumber()) +
                                 " ends before the numbers of its record do");
        // SeekEof skips blanks and line ends; true here means no number is left to read.
        if (r_.SeekEof())
            throw ETextReadError("end of file");
        // From here on the record's remaining numbers must stand on the same line.
        recordStart_ = false;
    }
    // Control characters shown as \xNN.
    static std::string Shown(const std::string& token)
    {
        // E.g. a tab inside a token is shown as "\x09", a NUL as "\x00".
        std::string s;
        for (const char c : token) {
            if (static_cast<unsigned char>(c) < ' ') {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
                s += hex;
            } else {
                s += c;
            }
        }
        return s;
    }

    TTextReader& r_;
    // True at the start so the first number may follow blank lines.
    bool recordStart_ = true;
    std::vector<std::string> remarks_;
};

// Trims the field on both sides and pads a one-letter symbol with a blank: " C " gives "C ", "Fe "
// gives "Fe"; an all-blank field gives "XX".
std::string ElementSymbolFromField(const std::string& field)
{
    std::string s = field;
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    while (!s.empty() && s.front() == ' ')
        s.erase(s.begin());
    if (s.size() == 1)
        s += ' ';
    return s.empty() ? std::string("XX") : s;
}

// Reads a layer count, then per layer its line, its elements with their isotopes and, from version
// 4.29 on, the stopping factors; v picks the layout of the layer line.
void ReadTVDLayers(TTVDReader& in, double v, TTarget& target, bool isotopes)
{
    const int n = in.Count(0, MaxLayers);
    in.Ln();
    for (int l = 1; l <= n; ++l) {
        TLayer layer;
        int numElements;
        // Up to version 4.69 the layer line holds only the element count and thickness; s2 and the
        // roughness keep TLayer's defaults.
        if (v <= 4.69) {
            numElements = in.Count(0, TLayer::MaxElements);
            layer.D = in.Real();
        } else {
            numElements = in.Count(0, TLayer::MaxElements);
            layer.D = in.Real();
            layer.s2 = in.Real();
            // A flag of 1 becomes roughness type 3, anything else type 0; the writer puts 1 for
            // any type but none, so every such type reads back as type 3.
            layer.LayerRoughness.RoughnessType = in.Int() == 1 ? 3 : 0;
        }
        in.Ln();
        for (int e = 1; e <= numElements; ++e) {
            TElement element;
            element.Name = ElementSymbolFromField(in.Chars(3));
            // Range -1..MaxZ; the reader takes -1 as it stands.
            element.Z = in.Count(-1, MaxZ);
            element.M = in.Real();
            element.c = in.Real();
            const int numIsotopes = in.Count(0, TElement::MaxIsotopes);
            in.Ln();
            // The density comes from the atom data for this Z, not from the file.
            element.Rho = ListOfElements->ElementRho(element.Z);
            for (int i = 1; i <= numIsotopes; ++i) {
                TIsotope iso;
                const int z = in.Count(-1, MaxZ);
                const double m = in.Mass();
                // Z and mass are set together before the abundance.
                iso.SetZAndM(z, m);
                iso.c = in.Real();
                in.Ln();
                element.AddIsotope(&iso);
            }
            // Run once after all of the element's isotopes are added, with the calculation's
            // isotopes setting.
            element.UpdateAtomData(isotopes);
            layer.AddElement(&element);
        }
        // Up to MaxZ + 1 entries, one per atomic number 0..MaxZ; files up to 4.29 have no such
        // record and the factors stay as TLayer sets them.
        if (v > 4.29) {
            const int m = in.Count(0, MaxZ + 1);
            in.Ln();
            for (int k = 0; k < m; ++k) {
                const int z = in.Count(0, MaxZ);
                layer.StopFactor.SetFactor(z, in.Real());
                in.Ln();
            }
        }
        target.AddLayer(&layer);
    }
}

// Reads a count h, sets HighChannel to it and then reads h records of channel and count; the
// channel numbers come from the records, so a channel the file does not list keeps what Data held
// before.
void ReadSpectrumRecords(TTVDReader& in, TSpectrum& s)
{
    const int h = in.Count(0, MaxSpectrumChannel);
    in.Ln();
    s.HighChannel = h;
    for (int k = 0; k < h; ++k) {
        const int ch = in.Count(0, MaxSpectrumChannel);
        const double count = in.Real();
        in.Ln();
        // A count that is no number is no count of 0: its channel is left out.
        if (Modelcheck::IsUnset(count)) {
            s.Data[static_cast<size_t>(ch)] = 0;
            s.LeaveOut(ch);
        } else {
            s.Data[static_cast<size_t>(ch)] = count;
        }
    }
}

// The lines (from 1) of the text `r` is to read that hold a NUL byte: no
// writer of these files puts one anywhere, so it marks damage, which the
// reading may take for a blank between numbers.
std::vector<int> LinesWithNul(const TTextReader& r)
{
    // Each line from r's start is read whole and searched for a zero byte; the reader that reads
    // the document is not the one advanced here.
    std::vector<int> lines;
    TTextReader scan = r;
    for (int line = 1; !scan.Eof(); ++line)
        if (scan.ReadLine().find('\0') != std::string::npos)
            lines.push_back(line);
    return lines;
}

// "Line 12 holds", "Lines 3, 7, 9, 12, 15 and 2 more hold".
std::string NulRemark(const std::vector<int>& lines)
{
    std::string s = lines.size() == 1 ? "Line " : "Lines ";
    const size_t shown = std::min<size_t>(lines.size(), 5);
    for (size_t i = 0; i < shown; ++i)
        s += (i == 0 ? "" : i + 1 == shown && lines.size() <= 5 ? " and " : ", ") + std::to_string(lines[i]);
    if (lines.size() > 5)
        s += " and " + std::to_string(lines.size() - 5) + " more";
    return s + (lines.size() == 1 ? " holds" : " hold") +
           " a NUL byte: the file is damaged there; check the values read from " +
           (lines.size() == 1 ? "it." : "them.");
}

// Elements: the caller keeps the projectile or the target, made of the atom
// data's elements; without the atom data such a read is refused naming
// them, where the elements would be dropped.
bool ReadTVD(TTextReader& r, const std::string& name, TSetup& Setup, TCalc& Calc, TElement& Projectile, TTarget& Target,
             TTarget& Foil, TListOfCrSecs& CrSecs, TTVDChart& Chart, TListOfSpectra& Spectra, bool& CrSecsRead,
             bool Elements = true)
{
    // Skipped when Elements is false, as for the calculation options, which read no element from
    // the atom data.
    if (const std::string problem = Elements ? AtomDataProblem("Reading the document's elements needs it.") : "";
        !problem.empty()) {
        CrSecsRead = false;
        ReadError(name, problem);
        return false;
    }
    // Gathered before any reading, so the remark can be added whatever the read finds.
    const std::vector<int> nulLines = LinesWithNul(r);
    TTVDReader in(r);
    CrSecsRead = false;
    // Both spectra must exist because every layout fills the experimental and the simulated one.
    if (!Spectra.ExpSpectrum)
        Spectra.ExpSpectrum = std::make_unique<TSpectrum>();
    if (!Spectra.SimSpectrum)
        Spectra.SimSpectrum = std::make_unique<TSpectrum>();
    try {
        // Version line.
        double v = 1;
        std::string first = in.Line();
        const size_t at = first.find("Version");
        if (at != std::string::npos) {
            // Skips the seven letters of "Version": "Version 6.41" leaves " 6.41", which reads as
            // 6.41.
            const std::string rest = first.substr(at + 7);
            if (!TryStrToFloat(Stringutils::Trim(rest), v))
                throw ETextReadError("version");
            in.Line(); // "Setup"
            // A file at least 0.01 newer than this program is refused: 6.90 against 6.84 is
            // refused, 6.845 is accepted.
            if (v - ProgramVersionNumber() >= 0.01) {
                ReadError(name, "This file requires TARVEX version" + rest + " or higher.");
                ReadError(name, CorruptText);
                return false;
            }
        }

        // Setup.
        Setup.SetAlpha(in.Real());
        Setup.SetBeta(in.Real());
        Setup.SetTheta(in.Real());
        in.Ln();
        // E0 and NdO share one line.
        Setup.E0 = in.Real();
        Setup.NdO = in.Real();
        in.Ln();
        {
            const double a = in.Real(), b = in.Real();
            // The third calibration coefficient exists only after version 2.4; older files give 0.
            const double c = v > 2.4 ? in.Real() : 0.0;
            in.Ln();
            Setup.Calibration.Set_a(a);
            Setup.Calibration.Set_b(b);
            Setup.Calibration.Set_c(c);
        }
        {
            const double fwhm = in.Real();
            // The stored variance is read past and not used; SetFWHM sets the width it follows
            // from.
            in.Real(); // the variance follows from the width
            Setup.SSDEnergyResolution.SetFWHM(fwhm);
            // Beam spread: none up to 2.4; up to 6.265 one FWHM, converted to sigma and used for
            // both sides; later files give the two sides directly.
            if (v <= 2.4) {
                Setup.BeamSpread.Reset();
            } else if (v < 6.265) {
                const double spread = in.Real();
                Setup.BeamSpread.slow = spread * Units::FWHMToSigma;
                Setup.BeamSpread.sup = spread * Units::FWHMToSigma;
            } else {
                Setup.BeamSpread.slow = in.Real();
                Setup.BeamSpread.sup = in.Real();
            }
            in.Ln();
        }
        // Timing line from 5.59 on except exactly 5.615, which has none; PURTime is read only
        // after 5.615 and FastTime only after 5.625.
        if (v > 5.59 && (v < 5.615 || v > 5.615)) {
            Setup.TReal = in.Real();
            Setup.TLive = in.Real();
            Setup.PulseRiseTime = in.Real();
            if (v > 5.615)
                Setup.PURTime = in.Real();
            if (v > 5.625)
                Setup.FastTime = in.Real();
            in.Ln();
        }
        // Older files have no flag line and get all three switched off.
        if (v > 5.615) {
            Setup.CalculateLiveTimeCorrection = in.Bool();
            Setup.CalculatePileup = in.Bool();
            Setup.PUROn = in.Bool();
            in.Ln();
        } else {
            Setup.CalculateLiveTimeCorrection = false;
            Setup.CalculatePileup = false;
            Setup.PUROn = false;
        }
        // Detector type, detector layer and time-of-flight line exist only after 5.715; otherwise
        // these fields keep the values Setup held before the read.
        if (v > 5.715) {
            Setup.DetectorType = in.Int();
            in.Ln();
            Setup.DetectorLayer.D = in.Real();
            in.Ln();
            Setup.TOFLength = in.Real();
            Setup.TOFTimeResolution.SetFWHM(in.Real());
            in.Ln();
        }
        if (v > 5.785) {
            Setup.ESDRatio = in.Real();
            in.Ln();
        }

        // Calculation options.
        in.Line(); // "Calculation"
        // Cleared first so a file without these flags gives false for them.
        Calc.AutoStepWidthIn = false;
        Calc.AutoStepWidthOut = false;
        // Between 3 and 3.59 only the inward flag is stored, above 3.59 both; at 3 or below, or
        // exactly 3.59, neither.
        if (v > 3 && v < 3.59) {
            Calc.AutoStepWidthIn = in.Bool();
            in.Ln();
        } else if (v > 3.59) {
            Calc.AutoStepWidthIn = in.Bool();
            Calc.AutoStepWidthOut = in.Bool();
            in.Ln();
        }
        Calc.dEin = in.Real();
        Calc.dEout = in.Real();
        Calc.EMin = in.Real();
        in.Ln();
        // All flags are cleared before the version-dependent reads, so any flag an older file
        // lacks ends false.
        Calc.Straggling = Calc.Isotopes = Calc.HighEStopping = Calc.DualScattering = false;
        Calc.GeometricalStraggling = Calc.MultipleScattering = false;
        Calc.ElectronicStoppingModel = ElStopAndersenZiegler;
        Calc.Straggling = in.Bool();
        Calc.Isotopes = in.Bool();
        if (v > 2)
            Calc.HighEStopping = in.Bool();
        if (v > 2.9)
            Calc.DualScattering = in.Bool();
        if (v > 3.29)
            Calc.GeometricalStraggling = in.Bool();
        if (v > 3.39)
            Calc.ElectronicStoppingModel = in.Int();
        // Read between the electronic stopping model and the multiple-scattering flag, on the same
        // line; older files get the universal model below.
        if (v > 6.405)
            Calc.NuclearStoppingModel = in.Int();
        if (v > 4.09)
            Calc.MultipleScattering = in.Bool();
        in.Ln();
        if (v < 6.405)
            Calc.NuclearStoppingModel = NuclStopUniversal;
        // Defaults for files that lack the straggling and screening record.
        Calc.AccuracyCrSecStragg = 1;
        Calc.ElectronicStragglingModel = ElStraggChu;
        Calc.StragglingShape = StraggShapeAsymGaussian;
        Calc.ScreeningModel = ScreeningAndersen;
        // Between 5.609 and 6.205 the record holds two models; after 6.205 three, with the
        // straggling shape in the middle.
        if (v > 5.609 && v < 6.205) {
            Calc.ElectronicStragglingModel = in.Int();
            Calc.ScreeningModel = in.Int();
            in.Ln();
        } else if (v > 6.205) {
            Calc.ElectronicStragglingModel = in.Int();
            Calc.StragglingShape = in.Int();
            Calc.ScreeningModel = in.Int();
            in.Ln();
        }
        if (v > 4.79) {
            Calc.ElementSpectrum = in.Bool();
            Calc.IsotopeSpectrum = in.Bool();
            Calc.LogFile = in.Bool();
            in.Ln();
        } else {
            Calc.ElementSpectrum = Calc.IsotopeSpectrum = Calc.LogFile = false;
        }
        // ForcedGeometry is stored only after 6.285; otherwise Setup keeps its value.
        if (v > 6.285) {
            Setup.ForcedGeometry = in.Int();
            in.Ln();
        }
        // Reset first so files without a geometry record get the defaults.
        Setup.DetectorGeometry.Reset();
        // Before 5.635 the record is present only when geometrical straggling was stored as on;
        // from then to 6.19 one width per beam and aperture is stored and also used as the height.
        if ((v < 5.635 && Calc.GeometricalStraggling) || (v > 5.635 && v < 6.19)) {
            TDetectorGeometry& g = Setup.DetectorGeometry;
            g.BeamWidth = in.Real();
            g.BeamShape = in.Int();
            g.ApertureWidth = in.Real();
            g.ApertureShape = in.Int();
            g.Distance = in.Real();
            g.BeamHeight = g.BeamWidth;
            g.ApertureHeight = g.ApertureWidth;
            in.Ln();
        } else if (v > 6.19) {
            TDetectorGeometry& g = Setup.DetectorGeometry;
            g.BeamWidth = in.Real();
            g.BeamHeight = in.Real();
            g.BeamShape = in.Int();
            g.ApertureWidth = in.Real();
            g.ApertureHeight = in.Real();
            g.ApertureShape = in.Int();
            g.Distance = in.Real();
            in.Ln();
        }
        // The variation counts grow by layout: one count up to 4.74, two up to 5.39, three after;
        // exactly 4.74 or 5.39, or 4.69 and below, give none.
        if (v > 4.69 && v < 4.74) {
            Calc.NumDVariation = in.Int();
            in.Ln();
        } else if (v > 4.74 && v < 5.39) {
            Calc.NumDVariation = in.Int();
            Calc.NumAlphaVariation = in.Int();
            in.Ln();
        } else if (v > 5.39) {
            Calc.NumDVariation = in.Int();
            Calc.NumAlphaVariation = in.Int();
            Calc.SubstrateRoughnessDim = in.Int();
            in.Ln();
        }
        if (v > 5.615) {
            Calc.PUModel = in.Int();
            in.Ln();
        }
        if (v > 6.295) {
            Calc.DualScatteringRoughness = in.Int();
            in.Ln();
        }

        // Projectile.
        in.Line(); // "Projectile"
        // Cleared so fields the record does not hold start from defaults.
        Projectile.Reset();
        {
            // A document without a projectile stores -1.
            const int z = in.Count(-1, MaxZ);
            const double m = in.Mass();
            in.Ln();
            Projectile.Z = z;
            // The stored mass is rounded to a whole number and the atom data's isotope mass is
            // taken: 4.0026 for Z = 2 looks up isotope 4.
            Projectile.M = ListOfElements->IsotopeM(z, static_cast<double>(Round(m)));
            Projectile.Name = ListOfElements->ElementName(z);
        }

        // Target and foil.
        in.Line(); // "Target"
        // Reset so the file's layers replace the old ones instead of adding to them.
        Target.Reset();
        ReadTVDLayers(in, v, Target, Calc.Isotopes);
        if (v > 4.74) {
            // Target roughness follows the layers only after 4.74; the foil has no such record.
            Target.RoughnessFWHM = in.Real();
            Target.SubstrateRoughness = in.Int();
            in.Ln();
        }
        // Run once the target's layers are complete; the foil gets the same below.
        Target.SetLayerBoundary();
        in.Line(); // "Foil"
        Foil.Reset();
        ReadTVDLayers(in, v, Foil, Calc.Isotopes);
        Foil.SetLayerBoundary();

        // Cross sections.
        if (v > 1.3) {
            // Set before the list is built, so the caller learns that the list was replaced even
            // when a later record fails.
            CrSecsRead = true;
            // The list is built from the projectile, target, setup and options just read, then
            // every entry is deselected; only entries the file names are chosen again.
            Crsecio::MakeListOfCrSecs(Projectile, Target, Setup, Calc, CrSecs);
            for (int i = 1; i <= CrSecs.NumberOfCrSecs; ++i)
                CrSecs.Choose[static_cast<size_t>(i)] = false;
            // The line holds text, a colon and the count, e.g. "Cross-sections in the spectrum:
            // 2"; the count must read as 0..MaxCrSecs.
            const std::string countLine = in.Line();
            const size_t colon = countLine.find(':');
            int n = 0;
            if (colon == std::string::npos || !TryStrToInt(Stringutils::Trim(countLine.substr(colon + 1)), n) ||
                n < 0 || n > TListOfCrSecs::MaxCrSecs)
                throw ETextReadError("cross-section count");
            for (int k = 0; k < n; ++k) {
                in.Line(); // the reaction; entries are found by their file name
                // The file line is a name with an optional blank and tag: "CrSDA.dat 3" gives file
                // "CrSDA.dat" and tag 3, a bare name gives tag 0.
                const std::string fileLine = Stringutils::Trim(in.Line());
                const size_t blank = fileLine.find(' ');
                std::string file = fileLine.substr(0, blank);
                int tag = 0;
                if (blank != std::string::npos && !TryStrToInt(Stringutils::Trim(fileLine.substr(blank + 1)), tag))
                    throw ETextReadError("tag");
                // Files of version 6.395 or older pass through the older replacement table first,
                // then every file through the general one, where each exists.
                if (v <= 6.395 && ReplaceCrSecFiles640)
                    ReplaceCrSecFiles640->Replace(file, tag);
                if (ReplaceCrSecFiles)
                    ReplaceCrSecFiles->Replace(file, tag);
                const double emin = in.Real(), emax = in.Real();
                in.Ln();
                // Unlike other reals, an unset range fails the whole read.
                if (Modelcheck::IsUnset(emin) || Modelcheck::IsUnset(emax))
                    throw ETextReadError("cross-section range");
                // Entries are found by file name; one is chosen only when it is the bare name
                // CRSDA.DAT in any case, or its tag matches. An entry not found or not matching is
                // skipped without a remark.
                const int32_t idx = CrSecs.FindCrSec(file, "");
                if (idx >= 1) {
                    TCrSecData& d = *CrSecs.CrSecData[static_cast<size_t>(idx)];
                    if (Stringutils::UpperCase(BareName(file)) == "CRSDA.DAT" || tag == d.TagNr) {
                        CrSecs.Choose[static_cast<size_t>(idx)] = true;
                        d.EMin = emin;
                        d.EMax = emax;
                    }
                }
            }
            CrSecs.SetUserSelected(true);
        }
        if (v > 2.4) {
            // (a limit that is no number is none: the axis scales to the data)
            auto limit = [&] {
                const double x = in.Real();
                return Modelcheck::IsUnset(x) ? 0.0 : x;
            };
            Chart.XMin = limit();
            Chart.XMax = std::max(limit(), 1.0);
            Chart.YMin = limit();
            Chart.YMax = std::max(limit(), 1.0);
            in.Ln();
        }

        // Spectra.
        if (v < 5.795) {
            std::string expName = "Experimental", simName = "Simulated";
            if (v > 3.101) {
                expName = in.Line();
                simName = in.Line();
            }
            Spectra.ExpSpectrum->ResetData();
            Spectra.SimSpectrum->ResetData();
            Spectra.ExpSpectrum->FileName = expName;
            Spectra.SimSpectrum->FileName = simName;
            in.Line();
            ReadSpectrumRecords(in, *Spectra.ExpSpectrum);
            in.Line();
            ReadSpectrumRecords(in, *Spectra.SimSpectrum);
        } else {
            const int s = in.Count(0, MaxDocumentSpectra);
            in.Ln();
            for (int k = 0; k < s; ++k) {
                // A fresh spectrum per entry; the first goes to the experimental, the second to
                // the simulated, any further one is added to the list.
                TSpectrum scratch;
                scratch.FileName = in.Line();
                ReadSpectrumRecords(in, scratch);
                if (k == 0)
                    Spectra.ExpSpectrum->SetEqual(scratch);
                else if (k == 1)
                    Spectra.SimSpectrum->SetEqual(scratch);
                else
                    Spectra.AddSpectrum(&scratch);
            }
        }
        if (v > 3.79) {
            in.Line(); // "Detector Resolution"
            // Up to MaxZ + 1 entries of atomic number and width; each marks its element's
            // resolution as used, and entries the file does not list are not touched.
            const int n = in.Count(0, MaxZ + 1);
            in.Ln();
            for (int k = 0; k < n; ++k) {
                const int z = in.Count(0, MaxZ);
                const double fwhm = in.Real();
                in.Ln();
                Setup.SSDEnergyResolution.UseElementResolution[static_cast<size_t>(z)] = true;
                Setup.SSDEnergyResolution.ElementResolution[static_cast<size_t>(z)].SetFWHM(fwhm);
            }
        }
        if (v > 4.39) {
            in.Line(); // "Calibration"
            // Same pattern for the per-element calibration, with three coefficients each.
            const int n = in.Count(0, MaxZ + 1);
            in.Ln();
            for (int k = 0; k < n; ++k) {
                const int z = in.Count(0, MaxZ);
                const double a = in.Real(), b = in.Real(), c = in.Real();
                in.Ln();
                Setup.Calibration.UseElementCalibration[static_cast<size_t>(z)] = true;
                TCalibrationData& cal = Setup.Calibration.ElementCalibration[static_cast<size_t>(z)];
                cal.Set_a(a);
                cal.Set_b(b);
                cal.Set_c(c);
            }
        }
        if (v > 4.59) {
            in.Line(); // "Colors and Symbols"
            Chart.ExpColor = in.Int();
            Chart.SimColor = in.Int();
            in.Ln();
            Chart.ExpSymbol = in.Int();
            Chart.SimSymbol = in.Int();
            in.Ln();
            Chart.ExpSymbolVisible = in.Bool();
            Chart.SimSymbolVisible = in.Bool();
            in.Ln();
        }
        // The autoscale flag exists only after 6.295.
        if (v > 6.295) {
            Chart.Autoscale = in.Bool();
            in.Ln();
        }
        // Set on every read that gets this far, whatever the version.
        Chart.LegendOutside = true;
    } catch (const ETextReadError& e) {
        // (a line that ends inside its record is named)
        const std::string what = e.what();
        ReadError(name, what.rfind("Line ", 0) == 0 ? std::string(CorruptText) + SimCRLF + what + "." : CorruptText);
        return false;
    }
    using namespace Modelcheck;
    // Values left unset pass as a document's do; the calculation refuses them.
    const bool unset = !in.Remarks().empty();
    std::string invalid = FirstInvalidSetupValue(Setup, unset ? TLimits::Document : TLimits::File);
    if (invalid.empty())
        invalid = FirstInvalidCalcValue(Calc, unset ? TLimits::Document : TLimits::Calculation);
    if (invalid.empty())
        invalid = FirstInvalidProjectileValue(Projectile, unset ? TLimits::Document : TLimits::File);
    if (invalid.empty())
        invalid = FirstInvalidTargetValue("Target", Target, unset ? TLimits::Document : TLimits::Calculation);
    if (invalid.empty())
        invalid = FirstInvalidTargetValue("Foil", Foil, unset ? TLimits::Document : TLimits::Calculation);
    // Only the first invalid value, in the order setup, options, projectile, target, foil, is
    // named.
    if (RefuseInvalidValue(name, invalid))
        return false;
    // Counts no detector gives are left out of the measured spectrum, with a remark.
    std::string remarks;
    // Every remark gets its own bulleted line: NUL lines first, then the reader's unset values,
    // then the left-out counts.
    if (!nulLines.empty())
        remarks += SimCRLF + std::string("\u2022 ") + NulRemark(nulLines);
    for (const std::string& r : in.Remarks())
        remarks += SimCRLF + std::string("\u2022 ") + r;
    // LeaveOutUnusableCounts returns a text when it left channels of the measured spectrum out.
    if (const std::string remark = Dataio::LeaveOutUnusableCounts(*Spectra.ExpSpectrum); !remark.empty())
        remarks += SimCRLF + std::string("\u2022 ") + remark;
    if (!remarks.empty())
        MessageDlgX->ShowWarning("Document read with remarks", "While reading " + name + ":" + remarks);
    return true;
}

} // namespace

// Reflects the last read begun through a file, memory or layer reader, each of which resets the
// flag first.
bool ValueRefused() { return valueRefused; }

namespace {
// Opens the file under the data-file size limit; a file that cannot be opened is reported and
// ReadTVD is not run.
bool ReadTVDFileOf(const std::string& FileName, TSetup& Setup, TCalc& Calc, TElement& Projectile, TTarget& Target,
                   TTarget& Foil, TListOfCrSecs& CrSecs, TTVDChart& Chart, TListOfSpectra& Spectra, bool& CrSecsRead,
                   bool Elements)
{
    CrSecsRead = false;
    valueRefused = false;
    TTextReader r;
    if (const std::string problem = Fileutils::OpenTextFile(r, FileName, Fileutils::MaxDataFileSize);
        !problem.empty()) {
        ReadError(FileName, NotOpenedReason(FileName, problem));
        return false;
    }
    return ReadTVD(r, FileName, Setup, Calc, Projectile, Target, Foil, CrSecs, Chart, Spectra, CrSecsRead, Elements);
}
} // namespace

bool ReadTVDFile(const std::string& FileName, TSetup& Setup, TCalc& Calc, TElement& Projectile, TTarget& Target,
                 TTarget& Foil, TListOfCrSecs& CrSecs, TTVDChart& Chart, TListOfSpectra& Spectra, bool& CrSecsRead)
{
    return ReadTVDFileOf(FileName, Setup, Calc, Projectile, Target, Foil, CrSecs, Chart, Spectra, CrSecsRead, true);
}

// The memory reader needs no opening step and always reads the document's elements.
bool ReadTVDFromMemory(const std::string& Text, TSetup& Setup, TCalc& Calc, TElement& Projectile, TTarget& Target,
                       TTarget& Foil, TListOfCrSecs& CrSecs, TTVDChart& Chart, TListOfSpectra& Spectra,
                       bool& CrSecsRead)
{
    // The text is read directly; messages name it as a document in memory.
    valueRefused = false;
    TTextReader r(Text);
    return ReadTVD(r, "(document in memory)", Setup, Calc, Projectile, Target, Foil, CrSecs, Chart, Spectra,
                   CrSecsRead);
}

// A full document is read into throwaway objects; the caller's setup and projectile are replaced
// only when the whole read succeeded.
bool ReadSetupFile(const std::string& FileName, TSetup& Setup, TElement& Projectile)
{
    // Read into copies that replace the objects only when the file was read.
    TSetup setupCopy;
    setupCopy.SetEqual(Setup);
    TElement projectileCopy;
    projectileCopy.SetEqual(Projectile);
    TCalc calc;
    TTarget target, foil;
    TListOfCrSecs crsecs;
    TListOfSpectra spectra;
    TTVDChart chart;
    bool crsecsRead = false;
    if (!ReadTVDFile(FileName, setupCopy, calc, projectileCopy, target, foil, crsecs, chart, spectra, crsecsRead))
        return false;
    Setup.SetEqual(setupCopy);
    Projectile.SetEqual(projectileCopy);
    return true;
}

// Reads with Elements false, so a document is read without the atom data; only the options are
// kept.
bool ReadCalcFile(const std::string& FileName, TCalc& Calc)
{
    TCalc calcCopy;
    calcCopy.SetEqual(Calc);
    TSetup setup;
    TElement projectile;
    TTarget target, foil;
    TListOfCrSecs crsecs;
    TListOfSpectra spectra;
    TTVDChart chart;
    bool crsecsRead = false;
    // (the options need no element)
    if (!ReadTVDFileOf(FileName, setup, calcCopy, projectile, target, foil, crsecs, chart, spectra, crsecsRead, false))
        return false;
    Calc.SetEqual(calcCopy);
    return true;
}

namespace {

// Reads a whole document, keeping only the target and the options, whose isotopes setting tells
// how the target's elements were built.
bool ReadTargetAndCalc(const std::string& FileName, TTarget& Target, TCalc& calc)
{
    TSetup setup;
    TElement projectile;
    TTarget foil;
    TListOfCrSecs crsecs;
    TListOfSpectra spectra;
    TTVDChart chart;
    bool crsecsRead = false;
    return ReadTVDFile(FileName, setup, calc, projectile, Target, foil, crsecs, chart, spectra, crsecsRead);
}

// Reloads each element's atom data by its name with the given isotopes setting.
void RefreshAtomData(TLayer& layer, bool isotopes)
{
    for (int e = 1; e <= layer.NumElements(); ++e)
        layer.Element(e).GetAtomData(layer.Element(e).Name, isotopes);
}

} // namespace

// When the document's isotopes setting differs from the caller's, every layer's elements are
// reloaded to match before the target is replaced.
bool ReadTargetFile(const std::string& FileName, TTarget& Target, bool Isotopes)
{
    TCalc calc;
    TTarget copy;
    copy.SetEqual(Target);
    if (!ReadTargetAndCalc(FileName, copy, calc))
        return false;
    if (calc.Isotopes != Isotopes)
        for (int l = 1; l <= copy.NumLayers(); ++l)
            RefreshAtomData(copy.Layer(l), Isotopes);
    Target.SetEqual(copy);
    return true;
}

// The file is opened here only to look at its first line: "Layer" anywhere in it selects the old
// form, anything else the document form; each form opens the file again.
bool ReadLayerFile(const std::string& FileName, TLayer& Layer, bool Isotopes)
{
    valueRefused = false;
    TTextReader r;
    if (const std::string problem = Fileutils::OpenTextFile(r, FileName, Fileutils::MaxDataFileSize);
        !problem.empty()) {
        ReadError(FileName, NotOpenedReason(FileName, problem));
        return false;
    }
    const std::string first = r.ReadLine();
    if (first.find("Layer") != std::string::npos)
        return ReadLayerFileOld(FileName, Layer);
    return ReadLayerFileNew(FileName, Layer, Isotopes);
}

// A layer saved as a document is its first target layer; further layers are ignored, and none at
// all is refused.
bool ReadLayerFileNew(const std::string& FileName, TLayer& Layer, bool Isotopes)
{
    TTarget target;
    TCalc calc;
    if (!ReadTargetAndCalc(FileName, target, calc))
        return false;
    if (target.NumLayers() < 1) {
        ReadError(FileName, "The file does not contain a valid layer description or is corrupt.");
        return false;
    }
    Layer.SetEqual(target.Layer(1));
    if (calc.Isotopes != Isotopes)
        RefreshAtomData(Layer, Isotopes);
    return true;
}

// The old form: a heading line with "Layer", the thickness, an element count, then per element a
// symbol line, an abundance line and an isotope count with one line of mass and abundance per
// isotope.
bool ReadLayerFileOld(const std::string& FileName, TLayer& Read)
{
    const char* reason = "The file does not contain a valid layer description or is corrupt.";
    valueRefused = false;
    if (const std::string problem = AtomDataProblem("Reading the layer's elements needs it."); !problem.empty()) {
        ReadError(FileName, problem);
        return false;
    }
    TTextReader r;
    if (const std::string problem = Fileutils::OpenTextFile(r, FileName, Fileutils::MaxDataFileSize);
        !problem.empty()) {
        ReadError(FileName, NotOpenedReason(FileName, problem));
        return false;
    }
    // Read into a layer of its own that replaces the layer only when the file was read.
    TLayer Layer;
    TTVDReader in(r);
    try {
        if (in.Line().find("Layer") == std::string::npos)
            throw ETextReadError("no layer");
        Layer.D = in.Real();
        in.Ln();
        const int n = in.Count(0, TLayer::MaxElements);
        in.Ln();
        for (int e = 0; e < n; ++e) {
            TElement element;
            const std::string symbol = ElementSymbolFromField(in.Chars(3));
            // The symbol is looked up in the atom data with isotopes, giving Z, mass and the
            // element's own isotopes.
            element.GetAtomData(symbol, true);
            in.Ln();
            element.c = in.Real();
            in.Ln();
            // The atom data's isotopes are removed so the file's list replaces them.
            while (element.NumIsotopes > 0)
                element.DeleteIsotope(element.NumIsotopes);
            const int k = in.Count(0, TElement::MaxIsotopes);
            in.Ln();
            for (int i = 0; i < k; ++i) {
                TIsotope iso;
                // Each isotope starts with the element's Z and mass, then takes the file's mass.
                iso.SetZAndM(element.Z, element.M);
                const double m = in.Mass();
                iso.c = in.Real();
                iso.Set_M(m);
                in.Ln();
                element.AddIsotope(&iso);
            }
            // An element the atom data do not know cannot be calculated with
            // (nor written so that it reads back): it is left out, as the
            // other readers do.
            if (element.Z < 0) {
                MessageDlgX->ShowWarning("Unknown element in file",
                                         "Could not identify element " + Stringutils::Trim(symbol) + " in file " +
                                             FileName + "." + SimCRLF + "This element will be neglected.");
                continue;
            }
            // As in the document form: the isotopes are the atom data's, with
            // the abundances the file gives (an isotope the element does not
            // have counts for nothing). A layer read from either form then
            // reads back the same after it was saved.
            element.UpdateAtomData(true);
            Layer.AddElement(&element);
        }
    } catch (const ETextReadError&) {
        ReadError(FileName, reason);
        return false;
    }
    // Checked only after the whole file was read; the caller's layer is replaced only when every
    // value passes.
    if (RefuseInvalidValue(FileName, Modelcheck::FirstInvalidLayerValue("Layer", Layer)))
        return false;
    Read.SetEqual(Layer);
    return true;
}

// ---------------------------------------------------------------------------
// Writing

namespace {

// A real in the file's form; a value a reader left unset is written as the
// word "unset", which reads back unset (with its remark), not as a number.
std::string Real23(double value)
{
    // An unset value is written as 18 blanks and "unset", 23 characters in all.
    return Modelcheck::IsUnset(value) ? std::string(18, ' ') + "unset" : FloatToExp23(value);
}

// Values joined by single blanks, each in Real23's form.
std::string Reals(std::initializer_list<double> values)
{
    std::string s;
    for (double v : values) {
        if (!s.empty())
            s += ' ';
        s += Real23(v);
    }
    return s;
}

// The variance of the detector resolution's width as the file holds it (15
// digits): the file's two numbers agree, and reading and writing a file again
// gives the same file (the reader takes the width, older ones the variance).
double VarianceAsWritten(const TDetectorResolution& resolution)
{
    // The width is passed through its written text and read back before the variance is taken, so
    // the variance agrees with the width the file holds; if that text does not read back, the
    // exact variance is used.
    double written = 0;
    if (!TryStrToFloat(Stringutils::Trim(FloatToExp23(resolution.FWHM())), written))
        return resolution.Sigma2();
    TResolution r;
    r.SetFWHM(written);
    return r.Sigma2();
}

std::string Bools(std::initializer_list<bool> values)
{
    std::string s;
    for (bool b : values) {
        if (!s.empty())
            s += ' ';
        s += b ? '1' : '0';
    }
    return s;
}

// Integers in plain decimal form.
std::string I(int64_t v) { return std::to_string(v); }

void WriteLayers(TTextWriter& w, const TTarget& target)
{
    // Newest layer layout: element count, thickness, s2 and a roughness flag on one line.
    w.Writeln(I(target.NumLayers()));
    for (int l = 1; l <= target.NumLayers(); ++l) {
        const TLayer& layer = target.Layer(l);
        w.Writeln(I(layer.NumElements()) + " " + Reals({layer.D, layer.s2}) + " " +
                  (layer.LayerRoughness.RoughnessType != RoughnessTypNone ? "1" : "0"));
        for (int e = 1; e <= layer.NumElements(); ++e) {
            const TElement& el = layer.Element(e);
            std::string sym = el.Name;
            // Pads or cuts the symbol to two characters; with the following blank it fills the
            // reader's three-character field.
            sym.resize(2, ' ');
            w.Writeln(sym + " " + I(el.Z) + " " + Reals({el.M, el.c}) + " " + I(el.NumIsotopes));
            for (int i = 1; i <= el.NumIsotopes; ++i) {
                const TIsotope& iso = *el.Isotope[static_cast<size_t>(i)];
                w.Writeln(I(iso.Z()) + " " + Reals({iso.M(), iso.c}));
            }
        }
        // Only factors other than 1 are written; they are counted first because the count precedes
        // their lines.
        int factors = 0;
        for (int z = 0; z <= MaxZ; ++z)
            if (layer.StopFactor.GetFactor(z) != 1)
                ++factors;
        w.Writeln(I(factors));
        for (int z = 0; z <= MaxZ; ++z)
            if (layer.StopFactor.GetFactor(z) != 1)
                w.Writeln(I(z) + " " + Real23(layer.StopFactor.GetFactor(z)));
    }
}

} // namespace

bool WriteTVDFile(const std::string& FileName, const TSetup& Setup, const TCalc& Calc, const TElement& Projectile,
                  const TTarget& Target, const TTarget& Foil, const TListOfCrSecs& CrSecs, const TTVDChart& Chart,
                  const std::vector<const TSpectrum*>& Spectra, bool Backup)
{
    // Without the atom data the model holds no element: the file would be
    // written with an empty projectile and target.
    if (const std::string problem = AtomDataProblem("Saving the document's elements needs it."); !problem.empty()) {
        MessageDlgX->ShowError("Unable to write to file", "Unable to write to file " + FileName + "." + SimCRLF +
                                                              problem + " Nothing was written.");
        return false;
    }
    TTextWriter w;
    // Always layout 6.41; every record below is one the reader reads for that version, in the same
    // order.
    w.Writeln("Version 6.41");
    w.Writeln("Setup");
    w.Writeln(Reals({Setup.Alpha(), Setup.Beta(), Setup.Theta()}));
    w.Writeln(Reals({Setup.E0, Setup.NdO}));
    w.Writeln(Reals({Setup.Calibration.a(), Setup.Calibration.b(), Setup.Calibration.c()}));
    // Width, variance and both beam-spread sides, the form read after 6.265.
    w.Writeln(Reals({Setup.SSDEnergyResolution.FWHM(), VarianceAsWritten(Setup.SSDEnergyResolution),
                     Setup.BeamSpread.slow, Setup.BeamSpread.sup}));
    // All five timing values, the form read after 5.625.
    w.Writeln(Reals({Setup.TReal, Setup.TLive, Setup.PulseRiseTime, Setup.PURTime, Setup.FastTime}));
    w.Writeln(Bools({Setup.CalculateLiveTimeCorrection, Setup.CalculatePileup, Setup.PUROn}));
    w.Writeln(I(Setup.DetectorType));
    // A detector layer thicker than 1E10 is written as 1E20.
    w.Writeln(Real23(Setup.DetectorLayer.D > 1E10 ? 1E20 : Setup.DetectorLayer.D));
    w.Writeln(Reals({Setup.TOFLength, Setup.TOFTimeResolution.FWHM()}));
    w.Writeln(Real23(Setup.ESDRatio));
    w.Writeln("Calculation");
    w.Writeln(Bools({Calc.AutoStepWidthIn, Calc.AutoStepWidthOut}));
    w.Writeln(Reals({Calc.dEin, Calc.dEout, Calc.EMin}));
    // Same order as ReadTVD reads them: five flags, the two stopping models, then multiple
    // scattering.
    w.Writeln(
        Bools({Calc.Straggling, Calc.Isotopes, Calc.HighEStopping, Calc.DualScattering, Calc.GeometricalStraggling}) +
        " " + I(Calc.ElectronicStoppingModel) + " " + I(Calc.NuclearStoppingModel) + " " +
        Bools({Calc.MultipleScattering}));
    w.Writeln(I(Calc.ElectronicStragglingModel) + " " + I(Calc.StragglingShape) + " " + I(Calc.ScreeningModel));
    w.Writeln(Bools({Calc.ElementSpectrum, Calc.IsotopeSpectrum, Calc.LogFile}));
    w.Writeln(I(Setup.ForcedGeometry));
    const TDetectorGeometry& g = Setup.DetectorGeometry;
    w.Writeln(Reals({g.BeamWidth, g.BeamHeight}) + " " + I(g.BeamShape) + " " +
              Reals({g.ApertureWidth, g.ApertureHeight}) + " " + I(g.ApertureShape) + " " + Real23(g.Distance));
    w.Writeln(I(Calc.NumDVariation) + " " + I(Calc.NumAlphaVariation) + " " + I(Calc.SubstrateRoughnessDim));
    w.Writeln(I(Calc.PUModel));
    w.Writeln(I(Calc.DualScatteringRoughness));
    w.Writeln("Projectile");
    w.Writeln(I(Projectile.Z) + " " + Real23(Projectile.M));
    w.Writeln("Target");
    WriteLayers(w, Target);
    w.Writeln(Real23(Target.RoughnessFWHM) + " " + I(Target.SubstrateRoughness));
    w.Writeln("Foil");
    WriteLayers(w, Foil);
    // Counted first because the count line precedes the entries.
    int chosen = 0;
    for (int i = 1; i <= CrSecs.NumberOfCrSecs; ++i)
        if (CrSecs.Choose[static_cast<size_t>(i)])
            ++chosen;
    w.Writeln("Cross-sections in the spectrum: " + I(chosen));
    for (int i = 1; i <= CrSecs.NumberOfCrSecs; ++i) {
        if (!CrSecs.Choose[static_cast<size_t>(i)])
            continue;
        const TCrSecData& d = *CrSecs.CrSecData[static_cast<size_t>(i)];
        w.Writeln(d.Reaction);
        // Only the bare file name is written; the reader finds the entry by name and checks the
        // tag.
        w.Writeln(BareName(d.FileName) + " " + I(d.TagNr));
        w.Writeln(Reals({d.EMin, d.EMax}));
    }
    w.Writeln(Reals({Chart.XMin, Chart.XMax, Chart.YMin, Chart.YMax}));
    // Every entry is written, a null one as an empty spectrum, so the stored count matches the
    // entries that follow.
    w.Writeln(I(static_cast<int64_t>(Spectra.size())));
    for (const TSpectrum* s : Spectra) {
        TSpectrum empty;
        const TSpectrum& sp = s ? *s : empty;
        w.Writeln(sp.FileName);
        // HighChannel is clamped into 0..MaxSpectrumChannel and channels 1..h are written; channel
        // 0 is not stored.
        const int h = std::clamp(sp.HighChannel, 0, MaxSpectrumChannel);
        w.Writeln(I(h));
        for (int ch = 1; ch <= h; ++ch)
            w.Writeln(I(ch) + " " + Real23(sp.Data[static_cast<size_t>(ch)]));
    }
    w.Writeln("Detector Resolution");
    // The count comes from NumResolution, the entries from the use flags; the calibration block
    // below does the same.
    w.Writeln(I(Setup.SSDEnergyResolution.NumResolution()));
    for (int z = 0; z <= MaxZ; ++z)
        if (Setup.SSDEnergyResolution.UseElementResolution[static_cast<size_t>(z)])
            w.Writeln(I(z) + " " + Real23(Setup.SSDEnergyResolution.ElementResolution[static_cast<size_t>(z)].FWHM()));
    w.Writeln("Calibration");
    w.Writeln(I(Setup.Calibration.NumCalibration()));
    for (int z = 0; z <= MaxZ; ++z)
        if (Setup.Calibration.UseElementCalibration[static_cast<size_t>(z)]) {
            const TCalibrationData& c = Setup.Calibration.ElementCalibration[static_cast<size_t>(z)];
            w.Writeln(I(z) + " " + Reals({c.a(), c.b(), c.c()}));
        }
    w.Writeln("Colors and Symbols");
    w.Writeln(I(Chart.ExpColor) + " " + I(Chart.SimColor));
    w.Writeln(I(Chart.ExpSymbol) + " " + I(Chart.SimSymbol));
    w.Writeln(Bools({Chart.ExpSymbolVisible, Chart.SimSymbolVisible}));
    w.Writeln(Bools({Chart.Autoscale}));

    // The old file is copied aside only when a backup was asked for and the file exists; a failed
    // copy warns but the save goes on.
    if (Backup && QFile::exists(QString::fromStdString(FileName))) {
        const std::string backup = Fileutils::BackupFileName(FileName);
        if (!CopyTVDFile(FileName, backup))
            MessageDlgX->ShowWarning("Unable to create backup", "The backup copy " + backup +
                                                                    " could not be written.\r\n" + LastSaveError() +
                                                                    ".");
    }
    // The text is built in memory and saved only here, so a failure before this point leaves the
    // file untouched.
    if (!w.SaveToFile(FileName)) {
        ReportSaveFailure(FileName);
        return false;
    }
    return true;
}

// Saves the layer as the single target layer of a full document with default setup, empty foil and
// no cross sections; ReadLayerFileNew reads it back as the first layer.
bool WriteLayerFile(const std::string& FileName, const TLayer& Layer, bool Isotopes)
{
    TSetup setup;
    TElement projectile;
    TCalc calc; // every field zero
    calc.Isotopes = Isotopes;
    TTarget target, foil;
    target.AddLayer(&Layer);
    TListOfCrSecs crsecs;
    TTVDChart chart;
    // The chart settings are zeroed so the document holds no leftover values.
    chart.ExpColor = chart.ExpSymbol = chart.SimColor = chart.SimSymbol = 0;
    chart.ExpSymbolVisible = chart.SimSymbolVisible = false;
    chart.Autoscale = false;
    TSpectrum exp, sim;
    // Two empty spectra give the experimental and simulated entries the document layout expects.
    return WriteTVDFile(FileName, setup, calc, projectile, target, foil, crsecs, chart, {&exp, &sim}, false);
}

bool CopyTVDFile(const std::string& Source, const std::string& Dest)
{
    // Only bare names are compared, so a copy under the same name in another folder is also
    // refused.
    if (BareName(Source) == BareName(Dest)) {
        SetLastSaveError("The copy would replace the file itself");
        return false;
    }
    TTextReader r;
    if (std::string problem = Fileutils::OpenTextFile(r, Source); !problem.empty()) {
        // The last character, the full stop, is dropped.
        problem.pop_back(); // the save failure text adds the point
        SetLastSaveError(problem);
        return false;
    }
    TTextWriter w;
    // Copied line by line through the text writer, so the copy gets the writer's line endings.
    while (!r.Eof())
        w.Writeln(r.ReadLine());
    return w.SaveToFile(Dest);
}

} // namespace Simio
