/*
 * Small ASCII text helpers for the readers: StrToVal turns separators into blanks, trims, splits
 * at blanks and converts each token with TryStrToFloat; the case helpers change only A to Z and a
 * to z, leaving every other byte as it is.
 */
#include "foundation/stringutils.h"

#include "foundation/textio.h"

#include <algorithm>

namespace Stringutils {

void ReplaceChar(std::string& S, char OldChar, char NewChar) { std::replace(S.begin(), S.end(), OldChar, NewChar); }

void DeleteNumericChar(std::string& S)
{
    S.erase(std::remove_if(S.begin(), S.end(), [](char c) { return c >= '0' && c <= '9'; }), S.end());
}

void SeparatorToBlank(std::string& S)
{
    for (char sep : {',', ';', '\t', '\r', '\n'})
        ReplaceChar(S, sep, ' ');
}

std::string Trim(const std::string& S)
{
    // Any byte up to ' ' counts as space, so control characters are trimmed too; the unsigned cast
    // keeps bytes of 0x80 and above.
    auto isSpace = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    std::size_t b = 0, e = S.size();
    while (b < e && isSpace(S[b]))
        ++b;
    while (e > b && isSpace(S[e - 1]))
        --e;
    return S.substr(b, e - b);
}

int StrToVal(std::string S, double& V1, double& V2, double& V3, double& V4, double& V5, int& N)
{
    double* out[5] = {&V1, &V2, &V3, &V4, &V5};
    for (double* v : out)
        *v = 0;
    N = 0;
    SeparatorToBlank(S);
    std::string rest = Trim(S);
    if (rest.empty())
        return -1;
    // Example: "1,2;x" becomes "1 2 x"; 1 and 2 are stored, "x" fails to convert, so the result is
    // -1 with N == 2, V1 == 1 and V2 == 2.
    while (N < 5 && !rest.empty()) {
        const std::size_t blank = rest.find(' ');
        const std::string token = rest.substr(0, blank);
        rest = blank == std::string::npos ? std::string() : Trim(rest.substr(blank));
        double v = 0;
        if (!TryStrToFloat(token, v))
            return -1;
        *out[N++] = v;
    }
    return 0;
}

int PosX(const std::string& SubStr, const std::string& S, int Count)
{
    if (SubStr.empty())
        return 0;
    int sum = 0;
    std::size_t from = 0; // the text before `from` has been deleted
    // Because `from` moves to p + 1, occurrences may overlap: PosX("aa", "aaa", 2) is 2; a Count
    // of 0 or less gives 0.
    for (int i = 0; i < Count; ++i) {
        const std::size_t p = S.find(SubStr, from);
        if (p == std::string::npos)
            break;
        sum = int(p) + 1;
        from = p + 1;
    }
    return sum;
}

std::string UpperCase(std::string S)
{
    for (char& c : S)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return S;
}

std::string LowerCase(std::string S)
{
    for (char& c : S)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return S;
}

bool SameText(const std::string& A, const std::string& B) { return UpperCase(A) == UpperCase(B); }

} // namespace Stringutils
