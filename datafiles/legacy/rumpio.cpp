/*
 * Reads and writes two kinds of RUMP files: binary spectrum data files and text sample description
 * files. For a data file, ReadWords turns the bytes into big-endian 32-bit words and
 * ReadRump_Record cuts them into length-prefixed records. ReadRUMP_RBSFile dispatches on each
 * record's type, and its spectrum record hands the data records that follow to
 * ReadRUMP_DataRecords, which expands compressed records with UncompressDifferential. A sample
 * file is split into upper-case tokens, its layers are gathered in a TScratch by layer number,
 * then normalised and split into absorber foil and target, and they replace the destination
 * objects only when the whole file was read. WriteRUMP_LCMFile writes the same command form back,
 * foil layers first.
 */
#include "datafiles/legacy/rumpio.h"

#include "engine/modelcheck.h"
#include "engine/spectrum.h"
#include "foundation/fileutils.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "foundation/stringutils.h"
#include "foundation/textio.h"
#include "foundation/units.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>

namespace Rumpio {

namespace {

// Separates the lines of the dialog messages.
const std::string CRLF = "\r\n";
// RUMP angles are converted as (angle * Pi) / 180 and then rounded to float;
// that expression is kept so that the single-precision angles stay the same
// as before (it is not always the bits of angle * Units::DegToRad).
constexpr double Pi = 3.14159265358979323846;
// Used by record 273: the record's charge is scaled by 1E-6 and divided by this and by the charge
// state to give a particle count.
constexpr double ElementaryCharge = 1.602176565E-19;
// The value the first data word of a type-0 record must hold.
constexpr uint32_t RumpFileId = 0x10211210;
// Longest record in words, counting its length, type and check words, so one record carries at
// most 1024 data words.
constexpr int32_t MaxRecordLength = 1027;
// Most values one compressed record is expanded to.
constexpr int32_t MaxDifferentialValues = 1024;
// Highest number of channels kept from a data file (channels 0..8191).
constexpr int32_t MaxRumpChannels = 8192;

// The second line of the message for a file that cannot be read: the
// reader's own words for a missing file, the reason otherwise.
std::string OpenProblem(const std::string& fileName, const std::string& problem, const char* missing)
{
    // When Fileutils::IsFileMissing judges the failure to be a missing file, the caller's
    // `missing` text replaces the library's reason.
    return Fileutils::IsFileMissing(fileName, problem) ? std::string(missing) : problem;
}

// Empty on success, else the reason (Fileutils::ReadRegularFile).
std::string ReadWords(const std::string& fileName, std::vector<uint32_t>& words)
{
    std::string bytes;
    if (std::string problem = Fileutils::ReadRegularFile(fileName, bytes, Fileutils::MaxDataFileSize); !problem.empty())
        return problem;
    // One to three trailing bytes beyond a multiple of four are dropped.
    words.resize(bytes.size() / 4);
    for (size_t i = 0; i < words.size(); ++i) {
        const auto* b = reinterpret_cast<const unsigned char*>(&bytes[4 * i]);
        // Bytes are joined most significant first whatever the host order: bytes 00 00 01 02 give
        // the word 0x00000102 (258).
        words[i] = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | uint32_t(b[3]);
    }
    return {};
}

// Why the record that starts at word `pos` cannot be read (ReadRump_Record
// failed there).
std::string RecordProblem(const std::vector<uint32_t>& data, size_t pos)
{
    // Byte offsets are four times the word index: word 5 is byte 20.
    const std::string where = "The record at byte " + std::to_string(4 * pos);
    // Repeats ReadRump_Record's tests in the same order, so the message names the test that
    // failed.
    if (pos + 2 > data.size())
        return where + " is cut short: the file ends within its header.";
    const int32_t length = Word2Integer(data[pos]);
    if (length < 3 || length > MaxRecordLength)
        return where + " gives the length " + std::to_string(length) + " words, outside 3.." +
               std::to_string(MaxRecordLength) + ".";
    return where + " (" + std::to_string(length) + " words) runs past the end of the file (" +
           std::to_string(4 * data.size()) + " bytes).";
}

// Writes "$" and eight upper-case hex digits, most significant first: 0x1F gives "$0000001F".
std::string HexWord(uint32_t w)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "$";
    for (int shift = 28; shift >= 0; shift -= 4)
        s.push_back(digits[(w >> shift) & 0xF]);
    return s;
}

} // namespace

// ---------------------------------------------------------------------------
// Words

uint16_t SwapBytes(uint16_t w) { return static_cast<uint16_t>((w << 8) | (w >> 8)); }

// Swaps the outer and the inner byte pairs: 0x11223344 becomes 0x44332211.
uint32_t ReverseBytes(uint32_t w)
{
    return (w >> 24) | ((w >> 8) & 0x0000FF00u) | ((w << 8) & 0x00FF0000u) | (w << 24);
}

// Reads the bits as an IEEE single: 0x3F800000 gives 1.0.
float Word2Real(uint32_t w) { return std::bit_cast<float>(w); }

// Two's complement reading: 0xFFFFFFFF gives -1.
int32_t Word2Integer(uint32_t w) { return static_cast<int32_t>(w); }

int32_t Integer2Integer(int32_t i) { return i; }

uint32_t Word2Word(int32_t i)
{
    // The stored order is most significant byte first; on this (little-endian)
    // host that is the reversed word.
    if constexpr (std::endian::native == std::endian::little)
        return ReverseBytes(static_cast<uint32_t>(i));
    else
        return static_cast<uint32_t>(i);
}

// ---------------------------------------------------------------------------
// Records

bool ReadRump_Record(const std::vector<uint32_t>& data, size_t& pos, TRumpRecord& record, bool& Error)
{
    // Record layout: the length in words (the whole record), the type, length-3 data words, then a
    // check word that is stored but not tested. A length of 5 at pos 10 puts Data at words 12..13
    // and Check at word 14, and pos ends at 15. On failure pos stays unchanged and Error is set.
    if (pos + 2 > data.size()) {
        Error = true;
        return false;
    }
    record.RecordLength = Word2Integer(data[pos]);
    record.RecordType = Word2Integer(data[pos + 1]);
    // A length below 3 leaves no room for type and check; the end test keeps the check word inside
    // the vector.
    if (record.RecordLength < 3 || record.RecordLength > MaxRecordLength ||
        pos + static_cast<size_t>(record.RecordLength) > data.size()) {
        Error = true;
        return false;
    }
    record.Data.assign(data.begin() + static_cast<std::ptrdiff_t>(pos + 2),
                       data.begin() + static_cast<std::ptrdiff_t>(pos + record.RecordLength - 1));
    record.Check = data[pos + record.RecordLength - 1];
    pos += static_cast<size_t>(record.RecordLength);
    return true;
}

// The data words are flattened to big-endian bytes. The first value is a whole 32-bit word, and
// each later value is the previous one plus a difference. A byte other than 0x80 is a signed 8-bit
// difference, 0x80 before another byte starts a signed 16-bit big-endian difference, and 0x80 0x80
// passes over one more byte, then gives a full 32-bit value. Bytes 00 00 00 64, 05, FE, 80 01 00
// give 100, 105, 103, 359. Bytes left over after the wanted values are ignored. On false the
// record is left as it was.
bool UncompressDifferential(TRumpRecord& record, int32_t valuesWanted)
{
    // A request of 0 or less yields an empty record.
    const int32_t w = std::clamp(valuesWanted, 0, MaxDifferentialValues);
    std::vector<unsigned char> bytes;
    bytes.reserve(record.Data.size() * 4);
    for (uint32_t word : record.Data) {
        bytes.push_back(static_cast<unsigned char>(word >> 24));
        bytes.push_back(static_cast<unsigned char>(word >> 16));
        bytes.push_back(static_cast<unsigned char>(word >> 8));
        bytes.push_back(static_cast<unsigned char>(word));
    }
    std::vector<uint32_t> values;
    values.reserve(static_cast<size_t>(w));
    size_t p = 0;
    auto word32 = [&](size_t at) {
        return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
               uint32_t(bytes[at + 3]);
    };
    if (w > 0) {
        if (bytes.size() < 4)
            return false;
        values.push_back(word32(0));
        p = 4;
    }
    while (static_cast<int32_t>(values.size()) < w) {
        if (p >= bytes.size())
            return false;
        const unsigned char b = bytes[p++];
        // The previous value is read as signed and summed in 64 bits, so leaving the int32 range
        // can be detected.
        const int64_t prev = static_cast<int32_t>(values.back());
        // A difference that leaves the 32-bit range marks a damaged record.
        auto add = [&](int64_t diff) {
            const int64_t v = prev + diff;
            if (v < INT32_MIN || v > INT32_MAX)
                return false;
            values.push_back(static_cast<uint32_t>(static_cast<int32_t>(v)));
            return true;
        };
        if (b != 0x80) {
            if (!add(static_cast<int8_t>(b)))
                return false;
        } else {
            if (p >= bytes.size())
                return false;
            if (bytes[p] != 0x80) {
                if (p + 2 > bytes.size())
                    return false;
                const int16_t diff = static_cast<int16_t>((uint16_t(bytes[p]) << 8) | uint16_t(bytes[p + 1]));
                p += 2;
                if (!add(diff))
                    return false;
            } else {
                // 80 80, one byte passed over, then the value itself.
                p += 2;
                if (p + 4 > bytes.size())
                    return false;
                values.push_back(word32(p));
                p += 4;
            }
        }
    }
    // The record now reads as an uncompressed integer record, with a length that fits the layout
    // ReadRump_Record uses.
    record.RecordType = 19;
    record.RecordLength = static_cast<int32_t>(values.size()) + 3;
    record.Data = std::move(values);
    record.Check = 0;
    return true;
}

// Reads records from pos until N values are counted. Type 17 takes its form from `method` (0 gives
// 18, 1 gives 19, 2 gives 20). Type 18 words are floats, type 19 words are signed integers, and
// type 20 records are expanded to type 19. Only the first min(N, 8192) values are stored, by
// index, so spectrum.Data must have room for that many. With N = 10000, channels 0..8191 are
// stored, 1808 are skipped and HighChannel becomes 8192.
bool ReadRUMP_DataRecords(const std::vector<uint32_t>& data, size_t& pos, int32_t N, int32_t method,
                          TSpectrum& spectrum, bool& Error, std::string& reason)
{
    int32_t valuesRead = 0;
    int32_t stored = 0;
    const int32_t keep = std::min(N, MaxRumpChannels);
    while (valuesRead < N) {
        TRumpRecord record;
        const size_t at = pos;
        if (!ReadRump_Record(data, pos, record, Error)) {
            reason = RecordProblem(data, at);
            return false;
        }
        int32_t type = record.RecordType;
        if (type == 17)
            type = 18 + method;
        if (type == 20) {
            // Asks only for the values still missing, so decompression stops at N.
            if (!UncompressDifferential(record, N - valuesRead)) {
                Error = true;
                reason = "The compressed data record at byte " + std::to_string(4 * at) + " is damaged (channel " +
                         std::to_string(valuesRead) + ").";
                return false;
            }
            type = 19;
        }
        if (type != 18 && type != 19) {
            Error = true;
            reason = "Unknown data compression method: the record at byte " + std::to_string(4 * at) +
                     " has the type " + std::to_string(record.RecordType) + ".";
            return false;
        }
        for (uint32_t word : record.Data) {
            // Values in the last record beyond N are dropped.
            if (valuesRead >= N)
                break;
            if (valuesRead < keep) {
                spectrum.Data[static_cast<size_t>(valuesRead)] =
                    type == 18 ? static_cast<double>(Word2Real(word)) : static_cast<double>(Word2Integer(word));
                ++stored;
            }
            ++valuesRead;
        }
        if (record.Data.empty()) {
            // A data record without values would never end the loop.
            Error = true;
            reason = "The data record at byte " + std::to_string(4 * at) + " holds no values.";
            return false;
        }
    }
    spectrum.HighChannel = stored;
    return true;
}

// ---------------------------------------------------------------------------
// Binary data file

TReadResult ReadRUMP_RBSFile(TElement& Projectile, TSetup& Setup, TSpectrum& Spectrum)
{
    // Records are read until the words run out or Error is set, and each known type fills part of
    // Setup, Projectile or Spectrum. Scale, shift and geometry are applied only after the loop,
    // and only without error. Fields set by records before a failing record stay changed.
    bool Error = false;
    const std::string& name = Spectrum.FileName;
    std::string reason;
    // Scale 1 and shift 0 leave the spectrum alone. The charge record (273) and the geometry
    // records (121, 288) may come in either order, and each recomputes NdO from both values, so
    // the product is right once both were read.
    double scale = 1, shift = 0, particlesPerCharge = 0, solidAngle = 0;
    bool haveGeometry = false, tooMany = false;
    int32_t geometryKind = 0;
    float alpha = 0, phi = 0, beta = 0;

    // The file's projectile is an element of the atom data.
    if (const std::string problem = AtomDataProblem("Reading the file's projectile needs it."); !problem.empty()) {
        MessageDlgX->ShowError("Unable to read file", "Unable to read file " + name + "." + CRLF + problem);
        return TReadResult::Failed;
    }
    std::vector<uint32_t> words;
    if (const std::string problem = ReadWords(name, words); !problem.empty()) {
        MessageDlgX->ShowError("Unable to read file", "Unable to read file " + name + "." + CRLF +
                                                          OpenProblem(name, problem, "The file could not be found."));
        return TReadResult::Failed;
    }

    size_t pos = 0, at = 0;
    // On a record with fewer than n data words this sets Error and the reason; the case then
    // breaks without using the record.
    auto needWords = [&](const TRumpRecord& r, size_t n) {
        if (r.Data.size() >= n)
            return true;
        Error = true;
        reason = "The record of type " + std::to_string(r.RecordType) + " at byte " + std::to_string(4 * at) +
                 " holds " + std::to_string(r.Data.size()) + " values; it needs " + std::to_string(n) + ".";
        return false;
    };
    // An Error raised while reading the spectrum's data records also ends the loop.
    while (pos < words.size() && !Error) {
        TRumpRecord record;
        at = pos;
        if (!ReadRump_Record(words, pos, record, Error)) {
            reason = RecordProblem(words, at);
            break;
        }
        switch (record.RecordType) {
        case 0:
            if (!needWords(record, 1))
                break;
            if (record.Data[0] != RumpFileId) {
                Error = true;
                reason = "RUMP data file format is not valid: the file mark is " + HexWord(record.Data[0]) + ", not " +
                         HexWord(RumpFileId) + ".";
            }
            break;
        case 1:
        case 2:
        case 257:
        case 258:
        // These types are accepted and passed over.
        case 259: break;
        case 16:
        case 32: {
            // Type 32 carries a third word, the number of spectra; type 16 needs only the method
            // and the channel count.
            if (!needWords(record, record.RecordType == 32 ? 3 : 2))
                break;
            const int32_t method = Word2Integer(record.Data[0]);
            const int32_t n = Word2Integer(record.Data[1]);
            if (method < 0 || method > 2) {
                Error = true;
                reason = "The data compression method " + std::to_string(method) + " is not known.";
                break;
            }
            if (record.RecordType == 32 && Word2Integer(record.Data[2]) > 1) {
                Error = true;
                reason = "More than one spectrum per file is not possible (the file holds " +
                         std::to_string(Word2Integer(record.Data[2])) + ").";
                break;
            }
            if (n < 0) {
                Error = true;
                reason = "The spectrum record at byte " + std::to_string(4 * at) + " gives " + std::to_string(n) +
                         " channels.";
                break;
            }
            // An oversized spectrum is still read in full, so pos ends after its data records;
            // only the stored channels are capped.
            if (n > MaxRumpChannels)
                tooMany = true;
            // Consumes the data records after this record and moves pos past them.
            ReadRUMP_DataRecords(words, pos, n, method, Spectrum, Error, reason);
            break;
        }
        case 273: {
            if (!needWords(record, 5))
                break;
            Setup.E0 = static_cast<double>(Word2Real(record.Data[0])) * Units::KeVPerMeV;
            const int32_t z = Word2Integer(record.Data[1]);
            const double mass = Word2Real(record.Data[2]);
            const int32_t chargeState = Word2Integer(record.Data[3]);
            const double charge = Word2Real(record.Data[4]);
            const std::string symbol = ListOfElements->ElementName(z);
            // An atomic number without an element ("XX"), a zero charge state (a divisor below) or
            // a non-finite mass refuses the file.
            if (symbol == "XX" || chargeState == 0 || !std::isfinite(mass)) {
                Error = true;
                reason = "Accelerator parameters are corrupt: atomic number " + std::to_string(z) + ", mass " +
                         FloatToStr(mass) + ", charge state " + std::to_string(chargeState) + ".";
                break;
            }
            // Masses beyond any nucleus would overflow the mass number.
            if (!(mass > 0 && mass <= 300)) {
                Error = true;
                reason = "Accelerator parameters are corrupt: the projectile mass " + FloatToStr(mass) +
                         " lies outside 0..300.";
                break;
            }
            Projectile.Z = z;
            Projectile.Name = symbol;
            // The mass is rounded to a mass number to pick the isotope: 4.0026 gives 4.
            Projectile.M = ListOfElements->IsotopeM(z, static_cast<double>(Round(mass)));
            // With charge 10 and charge state 1: 10E-6 / 1.602176565E-19 gives about 6.24E13
            // particles.
            particlesPerCharge = charge * 1E-6 / ElementaryCharge / chargeState;
            Setup.NdO = particlesPerCharge * solidAngle;
            break;
        }
        case 121:
        case 288:
            if (!needWords(record, 5))
                break;
            geometryKind = Word2Integer(record.Data[0]);
            // Degrees to radians in double, then rounded to float: 170 gives about 2.967.
            alpha = static_cast<float>(Word2Real(record.Data[1]) * Pi / 180.0);
            phi = static_cast<float>(Word2Real(record.Data[2]) * Pi / 180.0);
            beta = static_cast<float>(Word2Real(record.Data[3]) * Pi / 180.0);
            // The record's solid angle is multiplied by 0.001 before use.
            solidAngle = static_cast<double>(Word2Real(record.Data[4])) * 0.001;
            Setup.NdO = particlesPerCharge * solidAngle;
            haveGeometry = true;
            break;
        case 272:
            if (!needWords(record, 1))
                break;
            scale = Word2Real(record.Data[0]);
            break;
        case 274:
            if (!needWords(record, 4))
                break;
            Setup.Calibration.Set_a(Word2Real(record.Data[0]));
            Setup.Calibration.Set_b(Word2Real(record.Data[1]));
            shift = Word2Real(record.Data[2]);
            Setup.SSDEnergyResolution.SetFWHM(Word2Real(record.Data[3]));
            break;
        default:
            MessageDlgX->ShowWarning("Unknown data record encountered",
                                     "An unknown data record was encountered in file " + name + "." + CRLF +
                                         "Record number = " + std::to_string(record.RecordType) +
                                         ". This record is ignored.");
            break;
        }
    }

    if (!Error) {
        // A non-finite scale, or a scale of exactly 1, skips the call.
        if (std::isfinite(scale) && scale != 1)
            Spectrum.Scale(scale);
        if (std::isfinite(shift))
            Spectrum.Shift(static_cast<int32_t>(std::clamp<int64_t>(Round(shift), -MaxRumpChannels, MaxRumpChannels)));
        if (haveGeometry) {
            double b;
            // Kind 1 takes beta = phi + alpha, and kind 0 takes acos(cos alpha · cos phi), clamped
            // against rounding outside [-1, 1]. Any other kind keeps the stored beta. Alpha 0 and
            // phi 10° give beta 10° under kind 0, and theta becomes 180° - 10° = 170°.
            if (geometryKind == 1)
                b = static_cast<double>(phi) + static_cast<double>(alpha);
            else if (geometryKind == 0)
                b = std::acos(
                    std::clamp(std::cos(static_cast<double>(alpha)) * std::cos(static_cast<double>(phi)), -1.0, 1.0));
            else
                b = beta;
            Setup.SetAlpha(alpha);
            Setup.SetTheta(Pi - static_cast<double>(phi));
            Setup.SetBeta(b);
        }
    } else {
        MessageDlgX->ShowError("Unable to read file", "Unable to read file " + name + "." + CRLF + reason);
    }
    // A refused file needs no word on the channels it would have dropped.
    if (tooMany && !Error)
        MessageDlgX->ShowWarning("Too many data points",
                                 "The file contains too many data points. Channels > 8192 are ignored.");
    return Error ? TReadResult::Failed : TReadResult::Ok;
}

// ---------------------------------------------------------------------------
// Sample description file

namespace {

// Highest layer number that layer commands act on.
constexpr int MaxScratchLayers = 20000;

// Layers and thickness units of a sample description being read; only the
// layers a file touches exist.
struct TScratch {
    std::map<int, std::unique_ptr<TLayer>> layers;
    std::map<int, int> units;

    // Creates the layer the first time its number is used.
    TLayer& Layer(int n)
    {
        auto& slot = layers[n];
        if (!slot)
            slot = std::make_unique<TLayer>();
        return *slot;
    }
    // Layers without a unit word count as unit 0 ("/CM2").
    int Unit(int n) const
    {
        auto it = units.find(n);
        return it == units.end() ? 0 : it->second;
    }
    // Inserts an empty layer at n; later layers move one place on, the last is dropped.
    void Open(int n)
    {
        // Layers {1, 2, 5} opened at 2 become {1, 3, 6}; a layer numbered MaxScratchLayers or more
        // is not carried over.
        std::map<int, std::unique_ptr<TLayer>> moved;
        for (auto& [k, v] : layers) {
            if (k < n)
                moved[k] = std::move(v);
            else if (k < MaxScratchLayers)
                moved[k + 1] = std::move(v);
        }
        layers = std::move(moved);
    }
};

// Splits only at spaces, CR and LF, then upper-cases and drops empty tokens: "Thickness 1e17 /cm2"
// gives "THICKNESS", "1E17", "/CM2".
std::vector<std::string> Tokenise(const std::string& text)
{
    std::vector<std::string> tokens;
    std::string cur;
    for (char ch : text) {
        if (ch == ' ' || ch == '\r' || ch == '\n') {
            if (!cur.empty())
                tokens.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    if (!cur.empty())
        tokens.push_back(cur);
    for (auto& t : tokens)
        t = Stringutils::UpperCase(Stringutils::Trim(t));
    tokens.erase(std::remove(tokens.begin(), tokens.end(), std::string()), tokens.end());
    return tokens;
}

// A prefix test, so "THICKNESS" and "TH" both match "TH".
bool StartsWith(const std::string& s, const char* word) { return s.rfind(word, 0) == 0; }

// Looks up a composition symbol: an element symbol, optionally preceded by a
// mass number that selects one isotope ("28SI", "2H", "4HE").
bool LookUpElement(const std::string& token, TElement& element)
{
    // "28SI" has two digits, so the symbol is "SI" and the mass number is 28. Symbols longer than
    // three letters are refused.
    size_t digits = 0;
    while (digits < token.size() && std::isdigit(static_cast<unsigned char>(token[digits])))
        ++digits;
    const std::string symbol = token.substr(digits);
    if (symbol.empty() || symbol.size() > 3)
        return false;
    element.GetAtomData(symbol, true);
    if (element.Z < 0 || element.Name == "XX")
        return false;
    if (digits > 0) {
        const int massNumber = std::atoi(token.substr(0, digits).c_str());
        // An isotope mass of 0 or less is treated as no such isotope.
        if (ListOfElements->IsotopeM(element.Z, massNumber) <= 0)
            return false;
        element.SetToIsotope(massNumber);
    }
    return true;
}

std::string TrimmedName(const std::string& name) { return Stringutils::Trim(name); }

} // namespace

// Tokens are read in one pass. Each keyword check in the loop body runs in turn, and a handler may
// put the last token it read into t, where the later checks in the same pass see it: after "LA 3",
// t is "3". `current` is the layer number commands act on: it starts at 1, NE adds one and LA sets
// it. Commands for layers outside 1..20000 are read but not stored. The layers are then
// normalised, converted to the file's units and split into foil and target.
bool ReadRUMP_LCMFile(TTarget& DestTarget, TTarget& DestFoil, const std::string& FileName)
{
    std::string invalid; // the first value the model cannot take
    if (const std::string problem = AtomDataProblem("Reading the sample's elements needs it."); !problem.empty()) {
        MessageDlgX->ShowError("Unable to read file", "Unable to read file " + FileName + "." + CRLF + problem);
        return false;
    }
    std::string text;
    if (const std::string problem = Fileutils::ReadRegularFile(FileName, text, Fileutils::MaxDataFileSize);
        !problem.empty()) {
        MessageDlgX->ShowError("Unable to read file",
                               "Unable to read file " + FileName + "." + CRLF +
                                   OpenProblem(FileName, problem, " The file could not be found."));
        return false;
    }
    const std::vector<std::string> tokens = Tokenise(text);

    TScratch scratch;
    // Counts the keywords recognised; none means the text is not a sample file.
    int current = 1, absorberLayers = 0, commands = 0;
    bool unsupported = false;
    size_t i = 0;
    // Past the end this gives an empty token, which matches no keyword.
    auto next = [&]() -> std::string { return i < tokens.size() ? tokens[i++] : std::string(); };
    auto inRange = [&]() { return current >= 1 && current <= MaxScratchLayers; };
    // Consumes tokens up to and including the next "/", and returns it, or the last token when
    // there is no "/".
    auto skipToSlash = [&]() -> std::string {
        std::string t;
        while (i < tokens.size()) {
            t = tokens[i++];
            if (t == "/")
                break;
        }
        return t;
    };

    while (i < tokens.size()) {
        std::string t = tokens[i++];
        if (t == "SIM")
            ++commands;
        if (t == "RESET") {
            ++commands;
            // Drops the layers but keeps `units` and `current`.
            scratch.layers.clear();
        }
        if (StartsWith(t, "OP")) {
            ++commands;
            if (inRange())
                scratch.Open(current);
        }
        if (StartsWith(t, "NE")) {
            ++commands;
            ++current;
        }
        if (StartsWith(t, "LA")) {
            ++commands;
            t = next();
            int n;
            // A token that is no number leaves `current` as it was.
            if (TryStrToInt(t, n))
                current = n;
        }
        if (StartsWith(t, "TH")) {
            ++commands;
            if (inRange()) {
                std::string value = next();
                double d;
                if (TryStrToFloat(value, d)) {
                    if (!(std::isfinite(d) && d >= 0) && invalid.empty())
                        invalid = "Layer " + std::to_string(current) + " thickness = " + Modelcheck::ValueText(d);
                    else
                        scratch.Layer(current).D = d;
                }
                // The word after the value picks the layer's unit; an unknown word keeps the
                // earlier unit, and an unreadable value keeps the thickness.
                t = next();
                if (t == "/CM2")
                    scratch.units[current] = 0;
                else if (t == "M/CM2")
                    scratch.units[current] = 1;
                else if (t == "NM")
                    scratch.units[current] = 2;
                else if (t == "A")
                    scratch.units[current] = 3;
            } else {
                // Outside the range the value and unit are consumed unused.
                next();
                t = next();
            }
        }
        if (StartsWith(t, "COMP")) {
            ++commands;
            if (inRange()) {
                TLayer& layer = scratch.Layer(current);
                // Reads symbol and amount pairs up to "/". An unknown symbol is reported and its
                // amount skipped, an unreadable amount counts as 0, and a "/" in the amount's
                // place ends the list.
                while (i < tokens.size()) {
                    t = tokens[i++];
                    if (t == "/")
                        break;
                    TElement element;
                    const bool known = LookUpElement(t, element);
                    if (!known)
                        MessageDlgX->ShowWarning("Unknown element in file", "Could not identify element " + t + "." +
                                                                                CRLF +
                                                                                "This element will be neglected.");
                    const std::string amount = next();
                    t = amount;
                    if (amount == "/")
                        break;
                    double c;
                    if (known) {
                        element.c = TryStrToFloat(amount, c) ? c : 0.0;
                        if (!(std::isfinite(element.c) && element.c >= 0)) {
                            if (invalid.empty())
                                invalid = "Layer " + std::to_string(current) + " element " +
                                          Stringutils::Trim(element.Name) +
                                          " amount = " + Modelcheck::ValueText(element.c);
                            element.c = 0;
                        }
                        layer.AddElement(&element);
                    }
                }
            } else {
                t = skipToSlash();
            }
        }
        if (StartsWith(t, "ABS")) {
            ++commands;
            t = next();
            int n;
            if (TryStrToInt(t, n))
                absorberLayers = std::clamp(n, 0, MaxScratchLayers);
        }
        // MAX and SU consume one argument, STH two; none is used.
        if (StartsWith(t, "MAX")) {
            ++commands;
            t = next();
        }
        if (StartsWith(t, "STH")) {
            ++commands;
            next();
            t = next();
        }
        if (StartsWith(t, "SU")) {
            ++commands;
            t = next();
        }
        if (StartsWith(t, "SP")) {
            ++commands;
            // SP, EQ and FUZZ are only flagged; their arguments are skipped.
            unsupported = true;
            t = skipToSlash();
        }
        if (StartsWith(t, "EQ")) {
            ++commands;
            unsupported = true;
            t = next();
        }
        if (StartsWith(t, "FUZZ")) {
            ++commands;
            unsupported = true;
            t = skipToSlash();
        }
    }

    if (commands == 0) {
        MessageDlgX->ShowError("Unable to read file", "Unable to read file " + FileName + "." + CRLF +
                                                          "This seems to be no valid RUMP sample description file.");
        return false;
    }
    // A value the model cannot take refuses the file; target and foil stay as they were.
    if (!invalid.empty()) {
        MessageDlgX->ShowError("Unable to read file", "Unable to read file " + FileName + "." + CRLF + invalid);
        return false;
    }

    // Built apart and put in place only when the file was read.
    TTarget Target, Foil;
    // Each layer is finished in layer-number order, as the map keeps them.
    for (auto& [n, layer] : scratch.layers) {
        // The sum of the amounts: amounts 2 and 1 give s = 3 and fractions 2/3 and 1/3. Under unit
        // 1 the thickness is multiplied by s before that, so a thickness of 5 becomes 15.
        double s = 0;
        for (int el = 1; el <= layer->NumElements(); ++el)
            s += layer->Element(el).c;
        const int unit = scratch.Unit(n);
        if (unit == 1)
            layer->D = s * layer->D;
        if (s > 0)
            for (int el = 1; el <= layer->NumElements(); ++el)
                layer->Element(el).c /= s;
        // One element holds its isotopes ("12C" and "13C" rows make one
        // carbon); hydrogen isotopes become H and D again. An element of
        // chosen isotopes keeps only those the file names.
        layer->Normalise();
        for (int el = 1; el <= layer->NumElements(); ++el) {
            TElement& e = layer->Element(el);
            if (e.Natural())
                continue;
            // Deletes isotopes with zero share from the end and keeps at least one.
            for (int iso = e.NumIsotopes; iso >= 1 && e.NumIsotopes > 1; --iso)
                if (e.Isotope[static_cast<size_t>(iso)]->c == 0)
                    e.DeleteIsotope(iso);
        }
        // Each element's ARho weighted by its fraction.
        double atomicDensity = 0;
        for (int el = 1; el <= layer->NumElements(); ++el)
            atomicDensity += layer->Element(el).c * layer->Element(el).ARho();
        // Unit 3 ("A") uses 1E-23 and unit 2 ("NM") 1E-22, a factor of ten apart like the two
        // lengths.
        if (unit == 3)
            layer->D = layer->D * atomicDensity * 1E-23;
        else if (unit == 2)
            layer->D = layer->D * atomicDensity * 1E-22;
        // Layers with no thickness or no elements are dropped, so the layer counts reported may be
        // below the file's.
        if (layer->D > 0 && layer->NumElements() > 0) {
            if (n <= absorberLayers)
                Foil.AddLayer(layer.get());
            else
                Target.AddLayer(layer.get());
        }
    }

    // The destinations are changed only here, after every check has passed.
    DestTarget.SetEqual(Target);
    DestFoil.SetEqual(Foil);
    if (unsupported)
        MessageDlgX->ShowWarning("Unsupported commands in file",
                                 "The RUMP commands Species, Equation or Fuzz were detected in file " + FileName +
                                     CRLF + "These commands are not supported by TARVEX." + CRLF +
                                     "The structure of the target or absorber foil may be invalid.");
    MessageDlgX->ShowInformation("File was read successfully",
                                 "File " + FileName + " was read successfully" + CRLF +
                                     "Target and absorber foil structures were changed." + CRLF +
                                     "Number of layers in target: " + std::to_string(Target.NumLayers()) + "." + CRLF +
                                     "Number of layers in foil: " + std::to_string(Foil.NumLayers()) + ".");
    return true;
}

namespace {

void WriteLayerBlock(TTextWriter& w, const TLayer& layer, int number)
{
    w.Writeln("Layer " + std::to_string(number));
    std::string comp = "Composition ";
    for (int el = 1; el <= layer.NumElements(); ++el) {
        const TElement& e = layer.Element(el);
        const std::string symbol = TrimmedName(e.Name);
        if (e.Natural()) {
            std::string written = symbol;
            if (symbol == "D")
                written = "2H";
            else if (symbol == "T")
                written = "3H";
            else if (symbol == "A")
                written = "4He";
            comp += written + " " + FloatToExp23(e.c) + " ";
        } else {
            std::string base = symbol;
            if (symbol == "D" || symbol == "T")
                base = "H";
            else if (symbol == "A")
                base = "He";
            for (int iso = 1; iso <= e.NumIsotopes; ++iso) {
                const TIsotope& is = *e.Isotope[static_cast<size_t>(iso)];
                comp += std::to_string(Round(is.M())) + base + " " + FloatToExp23(e.c * is.c) + " ";
            }
        }
    }
    w.Writeln(comp + "/");
    w.Writeln("Thickness " + FloatToExp23(layer.D) + " /cm2");
}

} // namespace

// Writes "SIM Reset", then foil layers numbered 1..k, "Absorber k" when the foil has layers, and
// target layers numbered k+1 on. ReadRUMP_LCMFile takes these words by prefix (RESET, LA, COMP,
// TH, ABS) and splits the layers again at k.
void WriteRUMP_LCMFile(const TTarget& Target, const TTarget& Foil, const std::string& FileName)
{
    if (Target.NumLayers() == 0 && Foil.NumLayers() == 0) {
        MessageDlgX->ShowWarning("Target and absorber foil are empty",
                                 "Target and absorber foil are empty and contain no layers." + CRLF + "File " +
                                     FileName + " was not created.");
        return;
    }
    TTextWriter w;
    w.Writeln("SIM Reset");
    for (int i = 1; i <= Foil.NumLayers(); ++i)
        WriteLayerBlock(w, Foil.Layer(i), i);
    if (Foil.NumLayers() > 0)
        w.Writeln("Absorber " + std::to_string(Foil.NumLayers()));
    for (int j = 1; j <= Target.NumLayers(); ++j)
        WriteLayerBlock(w, Target.Layer(j), Foil.NumLayers() + j);
    // When saving fails, the failure is reported and the success message is skipped.
    if (!w.SaveToFile(FileName)) {
        ReportSaveFailure(FileName);
        return;
    }
    MessageDlgX->ShowInformation("Target and foil data written to file",
                                 "Target and absorber foil data were written to file " + FileName + "." + CRLF +
                                     "This file can be read by RUMP using the command SIM GET.");
}

} // namespace Rumpio
