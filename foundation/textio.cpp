/*
 * Converts between text and numbers for the file readers and writers. Parsers accept a whole
 * trimmed token or fail: TryStrToFloat checks its own grammar before std::from_chars, and
 * ParseInteger reads decimal or hex magnitudes. TTextReader holds a whole file in buf_ and moves
 * one cursor, pos_, over it; its Read overloads report a bad token by returning false and setting
 * failed_, while ReadReal, ReadInt64 and ReadInteger throw ETextReadError. Formatting expands a
 * double to 60 significant digits in a TDecimal, rounds them half away from zero and lays them out
 * in fixed, exponent or general form.
 */
#include "foundation/textio.h"

#include "foundation/fileutils.h"

#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Characters that separate tokens: blanks, tabs, line ends, other controls.
bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= ' '; }
// A number ends at a blank, a tab, a line end, a page break or the end-of-file
// mark; any other control character (a NUL) inside it is part of it, which
// then is no number: "10\0" "0" read as two numbers would be 10 and 0.
bool IsTokenEnd(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v' || c == '\x1A';
}

// Strips only blanks and tabs; a line end or other control character left at either end makes the
// parsers reject the text.
std::string_view TrimBlanks(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Decimal digits of a finite real: value = 0.d1 d2 d3 ... x 10^exp.
// `digits` has no leading zeros; an empty string is zero.
struct TDecimal {
    std::string digits;
    // Example: 123.45 has digits "12345" and exp 3; 0.00123 has digits "123" and exp -2.
    int exp = 0;
    bool negative = false;
    bool IsZero() const { return digits.empty(); }
};

// The expansion carries 60 significant digits, far more than a double can
// hold, so a tie (a 5 followed by zeros) seen in it is a true tie.
TDecimal Expand(double value)
{
    TDecimal d;
    d.negative = std::signbit(value);
    const double a = std::fabs(value);
    if (a == 0.0)
        return d;
    char buf[128];
    // Scientific form with 60 decimals gives one digit, a point, 60 digits and an exponent; 1234.5
    // yields digits "12345" once the zeros are stripped, and exp 3 + 1 = 4, since TDecimal puts
    // every digit after the point.
    auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 60);
    std::string_view s(buf, std::size_t(res.ptr - buf));
    const std::size_t e = s.find('e');
    d.digits.reserve(61);
    for (std::size_t i = 0; i < e; ++i)
        if (IsDigit(s[i]))
            d.digits.push_back(s[i]);
    int ex = 0;
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+' ? 1 : 0), s.data() + s.size(), ex);
    d.exp = ex + 1;
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    return d;
}

// Keeps `n` significant digits, a dropped part of one half or more rounds
// away from zero; n <= 0 keeps nothing (with n == 0 the value may round up
// to one unit of the next higher place).
void RoundSignificant(TDecimal& d, int n)
{
    if (d.IsZero() || int(d.digits.size()) <= n)
        return;
    // A negative n means the wanted place lies above the first digit by more than one, so the
    // value is under half a unit and becomes zero.
    if (n < 0) {
        d.digits.clear();
        return;
    }
    // Example: digits "995" with exp 0 and n == 2 round up; the carry turns "99" into "00" and
    // runs off the front, giving digits "1" with exp 1, that is 1. With n == 0 the first digit
    // decides alone: 0.6 becomes 1 and 0.4 becomes zero.
    const bool up = d.digits[std::size_t(n)] >= '5';
    d.digits.resize(std::size_t(n));
    if (up) {
        int i = n - 1;
        while (i >= 0 && d.digits[std::size_t(i)] == '9') {
            d.digits[std::size_t(i)] = '0';
            --i;
        }
        if (i >= 0)
            ++d.digits[std::size_t(i)];
        else {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exp;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
}

// n = exp + decimals counts the digits up to the wanted place: 0.125 (exp 0) with 2 decimals keeps
// 2 digits and rounds to 0.13; 2.5 with 0 decimals rounds to 3.
void RoundDecimals(TDecimal& d, int decimals) { RoundSignificant(d, d.exp + decimals); }

char DigitAt(const TDecimal& d, int index)
{
    return index >= 0 && index < int(d.digits.size()) ? d.digits[std::size_t(index)] : '0';
}

// Fixed text of an already rounded decimal, without sign.
std::string FixedText(const TDecimal& d, int decimals, char point, char thousands = 0)
{
    std::string intPart;
    if (d.IsZero() || d.exp <= 0)
        intPart = "0";
    else
        for (int i = 0; i < d.exp; ++i)
            intPart.push_back(DigitAt(d, i));
    if (thousands) {
        std::string grouped;
        const int n = int(intPart.size());
        for (int i = 0; i < n; ++i) {
            // A separator goes before digit i when the digits left are a multiple of three:
            // "1234567" becomes "1,234,567".
            if (i > 0 && (n - i) % 3 == 0)
                grouped.push_back(thousands);
            grouped.push_back(intPart[std::size_t(i)]);
        }
        intPart = grouped;
    }
    if (decimals <= 0)
        return intPart;
    std::string out = intPart;
    out.push_back(point);
    // DigitAt reads indices outside digits as '0': digits "123", exp -1 (0.0123) with 4 decimals
    // reads indices -1 to 2 and gives "0.0123".
    for (int i = 0; i < decimals; ++i)
        out.push_back(DigitAt(d, d.exp + i));
    return out;
}

// Mantissa "d.ddd" with `decimals` digits after the point and the exponent
// of the rounded decimal (0 for zero).
std::string Mantissa(const TDecimal& d, int decimals, char point, int& exponent)
{
    // Example: digits "123" with exp 4 give "1.23" and exponent 3, since the mantissa keeps one
    // digit before the point.
    std::string m(1, d.IsZero() ? '0' : d.digits[0]);
    if (decimals > 0) {
        m.push_back(point);
        for (int i = 1; i <= decimals; ++i)
            m.push_back(DigitAt(d, i));
    }
    exponent = d.IsZero() ? 0 : d.exp - 1;
    return m;
}

std::string ExponentText(int exponent, int minDigits, bool alwaysSign)
{
    std::string s;
    if (exponent < 0)
        s.push_back('-');
    else if (alwaysSign)
        s.push_back('+');
    std::string num = std::to_string(std::abs(exponent));
    if (int(num.size()) < minDigits)
        num.insert(0, std::size_t(minDigits) - num.size(), '0');
    return s + num;
}

std::string PadLeft(std::string s, int width)
{
    if (int(s.size()) < width)
        s.insert(0, std::size_t(width) - s.size(), ' ');
    return s;
}

// Str-style special values.
bool SpecialText(double value, std::string& out)
{
    if (std::isnan(value)) {
        out = "Nan";
        return true;
    }
    if (std::isinf(value)) {
        out = value > 0 ? "+Inf" : "-Inf";
        return true;
    }
    return false;
}

std::string ExpForm(double value, int decimals)
{
    std::string special;
    if (SpecialText(value, special))
        return special;
    TDecimal d = Expand(value);
    RoundSignificant(d, decimals + 1);
    int exponent = 0;
    std::string m = Mantissa(d, decimals, '.', exponent);
    // A blank stands where a minus would, so signed and unsigned results have one width;
    // ExpForm(1234.5, 3) gives " 1.235E+0003", and a negative zero gets the blank.
    return std::string(d.negative && !d.IsZero() ? "-" : " ") + m + "E" + ExponentText(exponent, 4, true);
}

std::string GeneralForm(const TDecimal& d, int precision, int expDigits, char point)
{
    // d is already rounded to `precision` digits.
    if (d.IsZero())
        return "0";
    std::string out = d.negative ? "-" : "";
    // Exponent form when the integer part needs more digits than precision or the value is below
    // 0.0001 (exp -4 or less): with precision 15 and expDigits 0, 1e20 gives "1E20" and 0.00001
    // gives "1E-5".
    if (d.exp > precision || d.exp < -3) {
        out.push_back(d.digits[0]);
        if (d.digits.size() > 1) {
            out.push_back(point);
            out.append(d.digits, 1, std::string::npos);
        }
        out += "E" + ExponentText(d.exp - 1, expDigits, false);
        return out;
    }
    // Decimals are the significant digits after the integer part: 12.5 (digits "125", exp 2) gets
    // 1, and 0.0125 (exp -1) gets 4.
    const int decimals = std::max(0, int(d.digits.size()) - d.exp);
    return out + FixedText(d, decimals, point);
}

template <typename Int>
bool ParseInteger(std::string_view text, Int& value)
{
    std::string_view s = TrimBlanks(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty() || s[0] == '+' || s[0] == '-')
        return false;
    // Parse the magnitude as unsigned so that the most negative value fits.
    unsigned long long mag = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), mag, base);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size())
        return false;
    using Lim = std::numeric_limits<Int>;
    if (negative) {
        if (mag > static_cast<unsigned long long>(Lim::max()) + 1ULL)
            return false;
        // Computing -(mag - 1) - 1 keeps the negation inside long long when mag is one above max,
        // so "-2147483648" for int and the int64 minimum are accepted.
        value = mag == 0 ? Int(0) : Int(-static_cast<long long>(mag - 1) - 1);
    } else {
        if (mag > static_cast<unsigned long long>(Lim::max()))
            return false;
        value = Int(mag);
    }
    return true;
}

std::int64_t ClampToInt64(double r)
{
    // NaN gives 0 and values outside the int64 range clamp to its ends; 9223372036854775808.0 is
    // 2^63, exact in a double, so every value that reaches the cast fits.
    if (std::isnan(r))
        return 0;
    if (r >= 9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::max();
    if (r < -9223372036854775808.0)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

} // namespace

// ---------------------------------------------------------------------------
// Whole-text conversions.

bool TryStrToFloat(std::string_view text, double& value)
{
    std::string_view s = TrimBlanks(text);
    if (s.empty())
        return false;
    bool negative = false;
    std::string_view body = s;
    if (body[0] == '+' || body[0] == '-') {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    // Infinity and NaN are accepted as the words inf and nan in any case, with an optional sign;
    // "infinity" is refused.
    if (EqualNoCase(body, "inf")) {
        value = negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
        return true;
    }
    if (EqualNoCase(body, "nan")) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    // digits [. digits] [e [sign] digits], at least one mantissa digit.
    std::size_t i = 0, mantissaDigits = 0;
    while (i < body.size() && IsDigit(body[i])) {
        ++i;
        ++mantissaDigits;
    }
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && IsDigit(body[i])) {
            ++i;
            ++mantissaDigits;
        }
    }
    // "5." and ".5" pass and a lone "." does not; hex or any other trailing text fails the i !=
    // body.size() test below.
    if (mantissaDigits == 0)
        return false;
    bool negativeExponent = false;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) {
            negativeExponent = body[i] == '-';
            ++i;
        }
        std::size_t expDigits = 0;
        while (i < body.size() && IsDigit(body[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return false;
    }
    if (i != body.size())
        return false;
    // from_chars wants no '+', and "5." / ".5" are accepted by it.
    std::string tmp;
    tmp.reserve(body.size() + 1);
    if (negative)
        tmp.push_back('-');
    tmp.append(body);
    double v = 0;
    auto res = std::from_chars(tmp.data(), tmp.data() + tmp.size(), v, std::chars_format::general);
    // Out of range with a negative exponent is an underflow and gives a zero with the text's sign;
    // with a positive or no exponent it is an overflow and fails.
    if (res.ec == std::errc::result_out_of_range) {
        if (!negativeExponent)
            return false; // overflow
        v = negative ? -0.0 : 0.0; // below the smallest real
    } else if (res.ec != std::errc() || res.ptr != tmp.data() + tmp.size()) {
        return false;
    }
    value = v;
    return true;
}

bool TryStrToInt(std::string_view text, int& value) { return ParseInteger(text, value); }
bool TryStrToInt64(std::string_view text, std::int64_t& value) { return ParseInteger(text, value); }

// ---------------------------------------------------------------------------
// TTextReader

bool TTextReader::OpenFile(const std::string& fileName)
{
    Close();
    // Only regular files, opened without waiting: a device never ends
    // (/dev/zero) and a named pipe blocks the open until somebody writes to it.
    std::string text;
    // A non-empty answer from ReadRegularFile is treated as an error; the reader then stays
    // closed, since Close ran first.
    if (!Fileutils::ReadRegularFile(fileName, text).empty())
        return false;
    OpenBuffer(std::move(text));
    return true;
}

void TTextReader::OpenBuffer(std::string text)
{
    buf_ = std::move(text);
    pos_ = 0;
    lastStart_ = lastLength_ = 0;
    // A UTF-8 byte order mark is skipped so that it never becomes part of the first token.
    if (buf_.size() >= 3 && std::memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0)
        pos_ = 3;
    open_ = true;
    failed_ = false;
}

void TTextReader::Close()
{
    buf_.clear();
    pos_ = 0;
    lastStart_ = lastLength_ = 0;
    open_ = false;
    failed_ = false;
}

bool TTextReader::Eoln() const { return Eof() || IsLineEnd(buf_[pos_]); }

bool TTextReader::SeekEof()
{
    // SeekEof skips every separator, line ends included, while SeekEoln below skips only blanks
    // and tabs and so stops at the line end.
    while (!Eof() && IsSeparator(buf_[pos_]))
        ++pos_;
    return Eof();
}

bool TTextReader::SeekEoln()
{
    while (!Eof() && IsBlank(buf_[pos_]))
        ++pos_;
    return Eoln();
}

std::string_view TTextReader::NextToken()
{
    // Any byte up to ' ' is skipped before the token, but the token ends only at an IsTokenEnd
    // character, so a NUL inside it stays in it and makes it no number. The returned view points
    // into buf_.
    while (!Eof() && IsSeparator(buf_[pos_]))
        ++pos_;
    const std::size_t start = pos_;
    while (!Eof() && !IsTokenEnd(buf_[pos_]))
        ++pos_;
    lastStart_ = start;
    lastLength_ = pos_ - start;
    return std::string_view(buf_).substr(start, pos_ - start);
}

bool TTextReader::Read(double& value)
{
    value = 0;
    std::string_view tok = NextToken();
    // An empty token means the end of the text: false without failed_, so a caller can tell the
    // end of the data from a bad token.
    if (tok.empty())
        return false;
    if (!TryStrToFloat(tok, value)) {
        value = 0;
        failed_ = true;
        return false;
    }
    return true;
}

bool TTextReader::Read(std::int64_t& value)
{
    value = 0;
    std::string_view tok = NextToken();
    if (tok.empty())
        return false;
    if (!TryStrToInt64(tok, value)) {
        value = 0;
        failed_ = true;
        return false;
    }
    return true;
}

bool TTextReader::Read(int& value)
{
    value = 0;
    std::string_view tok = NextToken();
    if (tok.empty())
        return false;
    if (!TryStrToInt(tok, value)) {
        value = 0;
        failed_ = true;
        return false;
    }
    return true;
}

double TTextReader::ReadReal()
{
    std::string_view tok = NextToken();
    // At the end of the text the result is 0 with no error; a bad token throws, and since a token
    // never spans a line end, LineNumber at pos_ is the token's line.
    if (tok.empty())
        return 0;
    double v = 0;
    if (!TryStrToFloat(tok, v)) {
        failed_ = true;
        throw ETextReadError("Invalid numeric format \"" + std::string(tok) + "\" in line " +
                             std::to_string(LineNumber()));
    }
    return v;
}

std::int64_t TTextReader::ReadInt64()
{
    std::string_view tok = NextToken();
    if (tok.empty())
        return 0;
    std::int64_t v = 0;
    if (!TryStrToInt64(tok, v)) {
        failed_ = true;
        throw ETextReadError("Invalid numeric format \"" + std::string(tok) + "\" in line " +
                             std::to_string(LineNumber()));
    }
    return v;
}

int TTextReader::ReadInteger()
{
    std::string_view tok = NextToken();
    if (tok.empty())
        return 0;
    int v = 0;
    if (!TryStrToInt(tok, v)) {
        failed_ = true;
        throw ETextReadError("Invalid numeric format \"" + std::string(tok) + "\" in line " +
                             std::to_string(LineNumber()));
    }
    return v;
}

char TTextReader::ReadChar()
{
    if (Eof())
        return '\x1A';
    return buf_[pos_++];
}

std::string TTextReader::ReadString(std::size_t width)
{
    const std::size_t start = pos_;
    while (!Eoln() && pos_ - start < width)
        ++pos_;
    return buf_.substr(start, pos_ - start);
}

std::string TTextReader::ReadToEoln()
{
    const std::size_t start = pos_;
    while (!Eoln())
        ++pos_;
    return buf_.substr(start, pos_ - start);
}

void TTextReader::SkipLineEnd()
{
    if (Eof())
        return;
    // CR LF, a lone CR and a lone LF each count as one line end, as they do in LineNumber.
    if (buf_[pos_] == '\r') {
        ++pos_;
        if (!Eof() && buf_[pos_] == '\n')
            ++pos_;
    } else if (buf_[pos_] == '\n') {
        ++pos_;
    }
}

void TTextReader::Readln()
{
    while (!Eoln())
        ++pos_;
    SkipLineEnd();
}

std::string TTextReader::ReadLine()
{
    std::string s = ReadToEoln();
    SkipLineEnd();
    return s;
}

int TTextReader::LineNumber() const
{
    int line = 1;
    // Counts the line ends before pos_ by scanning from the start on each call: for a, CR, LF, b,
    // CR, c with pos_ at c the answer is 3.
    const std::size_t end = std::min(pos_, buf_.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (buf_[i] == '\n')
            ++line;
        else if (buf_[i] == '\r' && (i + 1 >= buf_.size() || buf_[i + 1] != '\n'))
            ++line;
    }
    return line;
}

// ---------------------------------------------------------------------------
// Formatting

std::string FloatToExp23(double value) { return PadLeft(ExpForm(value, 14), 23); }

std::string FloatToExpW(double value, int width)
{
    // Nine characters go to sign, first digit, point, E and a signed four-digit exponent, so width
    // 12 leaves 3 decimals: " 1.235E+0003" for 1234.5.
    const int decimals = std::clamp(width - 9, 1, 17);
    return PadLeft(ExpForm(value, decimals), width);
}

std::string FloatToFixed(double value, int decimals)
{
    std::string special;
    if (SpecialText(value, special))
        return special;
    // A negative decimals count is taken as 0. A value that rounds to zero loses its minus: -0.004
    // with 2 decimals gives "0.00".
    decimals = std::max(0, decimals);
    TDecimal d = Expand(value);
    RoundDecimals(d, decimals);
    std::string s = FixedText(d, decimals, '.');
    return (d.negative && !d.IsZero()) ? "-" + s : s;
}

std::string FloatToFixedW(double value, int width, int decimals)
{
    return PadLeft(FloatToFixed(value, decimals), width);
}

std::string IntToStrW(std::int64_t value, int width) { return PadLeft(std::to_string(value), width); }

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits, char decimalSeparator,
                        char thousandSeparator)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value > 0 ? "INF" : "-INF";
    precision = std::clamp(precision, 1, 18);
    TDecimal d = Expand(value);
    RoundSignificant(d, precision);
    switch (format) {
    case TFloatFormat::ffGeneral: return GeneralForm(d, precision, std::clamp(digits, 0, 4), decimalSeparator);
    case TFloatFormat::ffExponent: {
        int exponent = 0;
        std::string m = Mantissa(d, precision - 1, decimalSeparator, exponent);
        return std::string(d.negative && !d.IsZero() ? "-" : "") + m + "E" +
               ExponentText(exponent, std::clamp(digits, 0, 4), true);
    }
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber: {
        // An integer part longer than precision falls back to the general form: 1e20 with
        // precision 15 gives "1E20".
        if (d.exp > precision)
            return GeneralForm(d, precision, 0, decimalSeparator);
        digits = std::clamp(digits, 0, 18);
        // The decimals are rounded from the digits already rounded to precision;
        // FloatToStrF(1234.5, ffNumber, 15, 2, '.', ',') gives "1,234.50".
        RoundDecimals(d, digits);
        std::string s =
            FixedText(d, digits, decimalSeparator, format == TFloatFormat::ffNumber ? thousandSeparator : 0);
        return (d.negative && !d.IsZero()) ? "-" + s : s;
    }
    }
    return {};
}

// Example: 0.1 rounds to 15 digits as digits "1" with exp 0 and prints as "0.1".
std::string FloatToStr(double value) { return FloatToStrF(value, TFloatFormat::ffGeneral, 15, 0); }

// ---------------------------------------------------------------------------

std::int64_t Round(double value) { return ClampToInt64(std::nearbyint(value)); }
// Trunc and Frac cut toward zero: Trunc(-2.75) is -2 and Frac(-2.75) is -0.75; results past the
// int64 range clamp.
std::int64_t Trunc(double value) { return ClampToInt64(std::trunc(value)); }
double Frac(double value) { return value - std::trunc(value); }

// ---------------------------------------------------------------------------

TTextWriter& TTextWriter::Writeln(std::string_view text)
{
    text_.append(text);
    text_.append(lineEnd_ == LineEnd::CRLF ? "\r\n" : "\n");
    return *this;
}

TTextWriter& TTextWriter::WriteReal(double value)
{
    // Each real takes the 23 characters of FloatToExp23 with no separator added, so the caller
    // supplies any spacing.
    text_.append(FloatToExp23(value));
    return *this;
}

// Goes through SaveFileReplacing, so on false the reason is in LastSaveError().
bool TTextWriter::SaveToFile(const std::string& fileName) const { return SaveFileReplacing(fileName, text_); }
