/*
 * Converts between calendar parts and TDateTime by counting days from 1970-01-01 with a
 * March-based year, then shifting by the day count of 1899-12-30. Encoding checks every part
 * first; decoding splits off the day and rounds the time to milliseconds. The text routines go
 * through these two.
 */
#include "foundation/datetime.h"

#include "foundation/stringutils.h"
#include "foundation/textio.h"

#include <QDateTime>

#include <cmath>
#include <cstdio>

namespace {

// Days from 1970-01-01 of a civil date (proleptic Gregorian).
long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // Counting years from March puts the leap day at the end of the year, so January and February
    // belong to the year before; each era is 400 Gregorian years of 146097 days.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

void CivilFromDays(long long z, int& y, int& m, int& d)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yy + (m <= 2));
}

const long long kEpochOffset = DaysFromCivil(1899, 12, 30); // 1899-12-30 relative to 1970-01-01

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

} // namespace

bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec, TDateTime& Value)
{
    // Month is checked before DaysInMonth runs, so days[m - 1] stays in range.
    if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1 || Day > DaysInMonth(Year, Month))
        return false;
    if (Hour < 0 || Hour > 23 || Min < 0 || Min > 59 || Sec < 0 || Sec > 59 || MSec < 0 || MSec > 999)
        return false;
    const double days = double(DaysFromCivil(Year, unsigned(Month), unsigned(Day)) - kEpochOffset);
    const double time = (Hour * 3600000.0 + Min * 60000.0 + Sec * 1000.0 + MSec) / 86400000.0;
    // Before 1899-12-30 the day part is negative but the time still counts forward from midnight,
    // so it is subtracted: 1899-12-29 06:00 has days -1 and time 0.25, giving -1.25.
    Value = days >= 0 ? days + time : days - time;
    return true;
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec)
{
    TDateTime v = 0;
    return TryEncodeDateTime(Year, Month, Day, Hour, Min, Sec, MSec, v) ? v : 0;
}

void DecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec, int& MSec)
{
    long long days = static_cast<long long>(std::trunc(Value));
    // The time part is taken as an absolute value, which undoes the encoder's subtraction for
    // negative values.
    long long ms = static_cast<long long>(std::nearbyint(std::fabs(Value - std::trunc(Value)) * 86400000.0));
    // Rounding can reach a whole day, e.g. a fraction of 0.9999999999 rounds to 86400000 ms; the
    // carry moves one day away from zero, matching the sign used when encoding.
    if (ms >= 86400000) {
        ms -= 86400000;
        days += Value >= 0 ? 1 : -1;
    }
    CivilFromDays(days + kEpochOffset, Year, Month, Day);
    Hour = int(ms / 3600000);
    Min = int(ms / 60000 % 60);
    Sec = int(ms / 1000 % 60);
    MSec = int(ms % 1000);
}

TDateTime Now()
{
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return EncodeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

std::string DateTimeToXMLText(TDateTime Value)
{
    int y, mo, d, h, mi, s, ms;
    // Truncate to whole seconds: drop the milliseconds after decoding.
    DecodeDateTime(Value, y, mo, d, h, mi, s, ms);
    char buf[40];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    return buf;
}

bool XMLTextToDateTime(const std::string& Text, TDateTime& Value)
{
    const std::string t = Stringutils::Trim(Text);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    auto number = [&](std::size_t pos, std::size_t len, int& out) {
        // The length is checked before reading, and only digits are accepted, so signs and blanks
        // inside a field are refused before TryStrToInt.
        if (pos + len > t.size())
            return false;
        for (std::size_t i = pos; i < pos + len; ++i)
            if (t[i] < '0' || t[i] > '9')
                return false;
        return TryStrToInt(std::string_view(t).substr(pos, len), out);
    };
    if (!number(0, 4, y) || t.size() < 10 || t[4] != '-' || !number(5, 2, mo) || t[7] != '-' || !number(8, 2, d))
        return false;
    // A longer text must be exactly 19 characters with a time; milliseconds are not read and
    // encode as 0.
    if (t.size() > 10) {
        if (t.size() != 19 || (t[10] != ' ' && t[10] != 'T') || !number(11, 2, h) || t[13] != ':' ||
            !number(14, 2, mi) || t[16] != ':' || !number(17, 2, s))
            return false;
    }
    TDateTime v = 0;
    if (!TryEncodeDateTime(y, mo, d, h, mi, s, 0, v))
        return false;
    Value = v;
    return true;
}
