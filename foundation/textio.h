#pragma once
// Text input and output with the rules of the program's data files.
//
// Every reader and writer of text files uses these helpers instead of
// iostreams or printf, so that numbers always use '.' as decimal separator
// whatever the user's locale, and old files are read token by token the way
// they were written.
//
// Reading (TTextReader, over a file or an in-memory text):
//   - A number read skips blanks, tabs, line ends and other control
//     characters, then takes every character up to the next blank, tab, line
//     end, page break or end-of-file mark (a NUL inside a number makes it no
//     number) and converts it ("1.5", "-2e3", ".5", "5.", "+Inf", "Nan" for reals; decimal
//     or "$1F"/"0x1F" for integers). A token that is not a number is an error;
//     reading a number at the end of the text gives 0 without an error.
//   - Readln() drops the rest of the line and its line end.
//   - LF, CR LF and a lone CR end a line. A UTF-8 byte-order mark at the very
//     start is skipped.
//   - Strings are read as a fixed-width field (ReadString(width): up to width
//     characters, never past the line end) or up to the line end.
//
//   Two styles of error handling:
//     bool Read(double& v)  -> false on a bad token (Failed() becomes true)
//                              or at the end of the text (v = 0, not failed)
//     double ReadReal()     -> throws ETextReadError on a bad token, 0 at end
//   Typical reader:
//       TTextReader r;
//       if (!r.OpenFile(name)) { ...could not be found...; return false; }
//       try { n = r.ReadInteger(); r.Readln(); ... }
//       catch (const ETextReadError&) { ...The file is corrupt...; return false; }
//
// Writing:
//   FloatToExp23(1.5)         == " 1.50000000000000E+0000"  (the default real form)
//   FloatToExpW(1e12, 10)     == " 1.0E+0012"               (Write(x:w))
//   FloatToFixedW(3.14159,8,3)== "   3.142"                 (Write(x:w:d))
//   IntToStrW(42, 6)          == "    42"                   (Write(i:w))
//   FloatToStrF(1234567, TFloatFormat::ffExponent, 3, 2) == "1.23E+06"
//   Ties in decimal rounding go away from zero (0.125 with 2 decimals -> 0.13).
//   TTextWriter collects text with a chosen line end (CR LF by default) and
//   saves it through a temporary file, so a failed save keeps the old file.
//
// Rounding of reals to integers: Round (half to even), Trunc, Frac.

#include "foundation/safesave.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

// A number in a text could not be read (raised by the throwing read calls).
class ETextReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------
// Conversions of whole texts ('.' decimal separator, never the locale).

// Converts the whole text (leading and trailing blanks allowed) to a real:
// optional sign, digits with an optional point and exponent; also "Inf",
// "+Inf", "-Inf" and "Nan" in any case. False (value untouched) otherwise.
bool TryStrToFloat(std::string_view text, double& value);
// Converts the whole text (leading and trailing blanks allowed) to an
// integer: optional sign and decimal digits, or "$" / "0x" and hex digits.
// False on anything else and on overflow.
bool TryStrToInt(std::string_view text, int& value);
bool TryStrToInt64(std::string_view text, std::int64_t& value);

// ---------------------------------------------------------------------------
// Reader with Read/Readln semantics.
class TTextReader {
public:
    TTextReader() = default;
    explicit TTextReader(std::string text) { OpenBuffer(std::move(text)); }

    // Reads the whole file into memory; false when it cannot be opened.
    bool OpenFile(const std::string& fileName);
    // Reads from the given text.
    void OpenBuffer(std::string text);
    void Close();
    bool IsOpen() const { return open_; }

    // True when nothing is left.
    bool Eof() const { return pos_ >= buf_.size(); }
    // True at a line end or at the end of the text.
    bool Eoln() const;
    // Skip blanks, tabs and line ends (SeekEof) or blanks and tabs (SeekEoln)
    // and then test as Eof / Eoln.
    bool SeekEof();
    bool SeekEoln();

    // Number reads (see the header comment for the rules).
    bool Read(double& value);
    bool Read(int& value);
    bool Read(std::int64_t& value);
    double ReadReal();
    int ReadInteger();
    std::int64_t ReadInt64();

    // Next character as stored ('\r' and '\n' included); "\x1A" at the end.
    char ReadChar();
    // Up to `width` characters, stopping before the line end (a fixed-length
    // string variable). Does not move to the next line.
    std::string ReadString(std::size_t width);
    // The rest of the current line without its line end; does not move to
    // the next line (a Read of an unbounded string).
    std::string ReadToEoln();
    // Drops the rest of the line and its line end.
    void Readln();
    // The rest of the line without its line end, then moves to the next line.
    std::string ReadLine();

    // True once a number read met a token that is not a number.
    bool Failed() const { return failed_; }
    void ClearError() { failed_ = false; }
    // Number (from 1) of the line the reading position is on.
    int LineNumber() const;
    // The text of the last number read, as written.
    std::string_view LastToken() const { return std::string_view(buf_).substr(lastStart_, lastLength_); }

private:
    // Skips blanks, tabs and line ends, returns the number token (may be empty).
    std::string_view NextToken();
    void SkipLineEnd();

    std::string buf_;
    std::size_t pos_ = 0;
    std::size_t lastStart_ = 0, lastLength_ = 0;
    bool open_ = false;
    bool failed_ = false;
};

// ---------------------------------------------------------------------------
// Number formatting ('.' decimal separator whatever the locale).

// The default real form: 23 characters, blank or "-", one digit, the point,
// 14 digits, "E", the exponent's sign and four exponent digits; the mantissa
// is rounded to 15 significant digits. "+Inf", "-Inf" and "Nan" are padded
// on the left to 23 characters.
std::string FloatToExp23(double value);
// Exponent form right-aligned in `width` characters (Write(x:w)): as
// FloatToExp23 but with width - 9 decimals (at least 1, at most 17).
std::string FloatToExpW(double value, int width);
// Fixed form with `decimals` decimals (none and no point when 0),
// right-aligned in `width` characters (Write(x:w:d)); never "-0".
std::string FloatToFixedW(double value, int width, int decimals);
// Fixed form with `decimals` decimals and no padding.
std::string FloatToFixed(double value, int decimals);
// Integer right-aligned in `width` characters (Write(i:w)).
std::string IntToStrW(std::int64_t value, int width);

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber };
// FloatToStrF of the classic runtime: the value is first rounded to
// `precision` significant digits (1..18), then
//   ffGeneral : shortest of fixed or scientific ("1.5", "1E20", "1E-7"),
//               scientific when the integer part needs more than
//               `precision` digits or the value is below 0.0001
//               (0.0001 -> "0.0001", 0.00001 -> "1E-5");
//               `digits` = least number of exponent digits (0..4)
//   ffExponent: "d.dddE+dd": `precision` significant digits, exponent with a
//               sign and at least `digits` digits (0..4)
//   ffFixed   : `digits` decimals (0..18); scientific as ffGeneral when the
//               integer part has more than `precision` digits
//   ffNumber  : as ffFixed with `thousandSeparator` every three digits
// Infinities and not-a-number give "INF", "-INF" and "NAN".
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits, char decimalSeparator = '.',
                        char thousandSeparator = ',');
// FloatToStrF(value, ffGeneral, 15, 0).
std::string FloatToStr(double value);

// ---------------------------------------------------------------------------
// Reals to integers.

// Nearest integer, halves to the even neighbour (Round(2.5) == 2,
// Round(3.5) == 4, Round(-2.5) == -2). Values beyond the 64-bit range are
// clamped to it; not-a-number gives 0.
std::int64_t Round(double value);
// Integer part towards zero (clamped like Round).
std::int64_t Trunc(double value);
// Fractional part with the sign of the value (Frac(-1.25) == -0.25).
double Frac(double value);

// ---------------------------------------------------------------------------
// Text collector for writers.
class TTextWriter {
public:
    enum class LineEnd { CRLF, LF };
    explicit TTextWriter(LineEnd lineEnd = LineEnd::CRLF) : lineEnd_(lineEnd) {}

    TTextWriter& Write(std::string_view text)
    {
        text_.append(text);
        return *this;
    }
    TTextWriter& Writeln(std::string_view text = {});
    // Writes the default real form (FloatToExp23).
    TTextWriter& WriteReal(double value);

    const std::string& Text() const { return text_; }
    void Clear() { text_.clear(); }

    // Saves the text with SaveFileReplacing (foundation/safesave.h): false,
    // the old file kept and the reason in LastSaveError() on failure.
    bool SaveToFile(const std::string& fileName) const;

private:
    LineEnd lineEnd_;
    std::string text_;
};
