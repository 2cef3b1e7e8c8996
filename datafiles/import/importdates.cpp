/*
 * Converts US-style text, month/day/year with optional hour, minute, second and AM/PM, into a
 * date-time value, returning false for any other word or a count of numbers outside 3..6.
 */
#include "datafiles/import/importdates.h"

#include "foundation/datetime.h"

#include <cctype>
#include <cmath>
#include <vector>

namespace ImportDates {

bool USDateTimeToDateTime(const std::string& text, double& value)
{
    // Split into numbers and words.
    std::vector<long> numbers;
    std::vector<char> separators;
    std::string ampm;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        const unsigned char ch = static_cast<unsigned char>(text[i]);
        if (std::isdigit(ch)) {
            long v = 0;
            size_t start = i;
            // Digit runs are cut at 9 digits so v cannot overflow; a longer run continues as the
            // next number, e.g. "1234567890" gives 123456789 and 0.
            while (i < n && std::isdigit(static_cast<unsigned char>(text[i])) && i - start < 9)
                v = v * 10 + (text[i++] - '0');
            numbers.push_back(v);
        } else if (std::isalpha(ch)) {
            std::string w;
            while (i < n && std::isalpha(static_cast<unsigned char>(text[i])))
                w += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i++])));
            // Any word other than AM or PM rejects the whole text.
            if (w == "AM" || w == "PM")
                ampm = w;
            else
                return false;
        } else {
            if (ch == '/' || ch == '-' || ch == ':')
                separators.push_back(static_cast<char>(ch));
            // Every other character, spaces included, only ends the current number.
            ++i;
        }
    }
    if (numbers.size() < 3 || numbers.size() > 6)
        return false;
    int year = static_cast<int>(numbers[2]);
    // Years below 100 pivot at 50: 49 becomes 2049, 50 becomes 1950.
    if (year < 100)
        year += year >= 50 ? 1900 : 2000;
    int hour = numbers.size() > 3 ? static_cast<int>(numbers[3]) : 0;
    const int minute = numbers.size() > 4 ? static_cast<int>(numbers[4]) : 0;
    const int second = numbers.size() > 5 ? static_cast<int>(numbers[5]) : 0;
    if (!ampm.empty()) {
        // With AM/PM the hour must be 1..12; 12 AM becomes 0, 1 PM becomes 13, 12 PM stays 12.
        if (hour < 1 || hour > 12)
            return false;
        if (ampm == "AM" && hour == 12)
            hour = 0;
        else if (ampm == "PM" && hour != 12)
            hour += 12;
    }
    // Month comes first, then day: "3/4/2020" is March 4.
    return TryEncodeDateTime(year, static_cast<int>(numbers[0]), static_cast<int>(numbers[1]), hour, minute, second, 0,
                             value);
}

} // namespace ImportDates
