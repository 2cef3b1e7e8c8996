#pragma once
// Date and time texts of imported spectrum files.

#include <string>

namespace ImportDates {

// Reads a date and time in the "en-US" short form: month/day/year, optionally
// followed by h:mm or h:mm:ss and an AM/PM mark ("07/31/2017 10:25:00",
// "7/31/2017 10:25:00 AM", "07-31-2017 10:25"). Two-digit years are 19xx from
// 50 on, else 20xx. False when the text cannot be read.
bool USDateTimeToDateTime(const std::string& text, double& value);

} // namespace ImportDates
