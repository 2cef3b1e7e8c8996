#pragma once
// Small text helpers of the file readers.

#include <string>

namespace Stringutils {

// Replaces every OldChar by NewChar.
void ReplaceChar(std::string& S, char OldChar, char NewChar);
// Removes every digit 0..9 ("12C" -> "C").
void DeleteNumericChar(std::string& S);
// Replaces ',', ';', TAB, CR and LF by a blank.
void SeparatorToBlank(std::string& S);
// Parses up to five numbers separated by blanks, tabs, commas or
// semicolons ('.' decimal separator). Returns 0 when every token up to the
// fifth converted, -1 on a conversion error or an empty line; N is the
// count of numbers stored in V1..V5 (the others are 0). A sixth number is
// ignored.
int StrToVal(std::string S, double& V1, double& V2, double& V3, double& V4, double& V5, int& N);
// 1-based position of the Count-th occurrence of SubStr in S; when there
// are fewer, the position of the last one found (0 when none).
int PosX(const std::string& SubStr, const std::string& S, int Count);
// Removes leading and trailing blanks and control characters.
std::string Trim(const std::string& S);
// ASCII upper and lower case.
std::string UpperCase(std::string S);
std::string LowerCase(std::string S);
// Case-insensitive (ASCII) comparison for equality.
bool SameText(const std::string& A, const std::string& B);

} // namespace Stringutils
