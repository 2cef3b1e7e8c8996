#pragma once
// Dates and times as days since 1899-12-30 00:00 (a real: the integer part
// counts days, the fraction is the time of day; before that day the
// fraction still counts forward from midnight: -1.25 is 1899-12-29 06:00).
//
//   TDateTime t = EncodeDateTime(2017, 7, 31, 10, 20, 30);
//   DateTimeToXMLText(t) == "2017-07-31 10:20:30"
//   XMLTextToDateTime("2017-07-31 10:20:30", t)   // true

#include <string>

using TDateTime = double;

// Valid dates (year 1..9999) and times; false on anything else.
bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec, TDateTime& Value);
// As TryEncodeDateTime; 0 for an invalid date.
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour = 0, int Min = 0, int Sec = 0, int MSec = 0);
// The parts of a date and time (milliseconds rounded).
void DecodeDateTime(TDateTime Value, int& Year, int& Month, int& Day, int& Hour, int& Min, int& Sec, int& MSec);
// The local date and time now.
TDateTime Now();

// "yyyy-mm-dd hh:nn:ss" (seconds truncated), '-' and ':' whatever the locale.
std::string DateTimeToXMLText(TDateTime Value);
// Reads "yyyy-mm-dd hh:nn:ss" (also with 'T' between date and time, or a
// date alone; surrounding blanks allowed). False (Value unchanged) otherwise.
bool XMLTextToDateTime(const std::string& Text, TDateTime& Value);
