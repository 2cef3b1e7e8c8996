/*
 * Builds a calculation log as one string: each Layer call appends a numbered column legend, its
 * reaction blocks and a data block of fixed-width numbers, and line appends one CR LF line, so
 * calls chain and the text grows in call order.
 */
#include "support/logtext.h"

#include <cstdio>

namespace testsupport {

LogText::LogText(std::string head) : text(std::move(head)) {}

LogText& LogText::Layer(int nr, const std::vector<std::string>& beam, const std::vector<TReactionBlock>& reactions,
                        const std::vector<std::vector<double>>& rows, int decimals)
{
    if (nr > 1)
        line("End data");
    line("");
    line("Layer " + std::to_string(nr));
    line("Projectile data");
    // k counts columns across the beam titles and every reaction's titles, so the number row below
    // has exactly as many entries as the legend; one beam title and one reaction with one title
    // give k = 3.
    int k = 1;
    line("Column 1: Depth of projectiles [1e15 atoms/cm^2]");
    for (const auto& t : beam)
        line("Column " + std::to_string(++k) + ": " + t);
    for (const auto& r : reactions) {
        line("");
        line(r.Name);
        for (const auto& t : r.Titles)
            line("Column " + std::to_string(++k) + ": " + t);
    }
    line("");
    line("Begin data");
    std::string numbers;
    for (int i = 1; i <= k; ++i)
        numbers += "     " + std::to_string(i) + "     ";
    line(numbers);
    for (const auto& row : rows) {
        std::string s;
        for (double v : row) {
            char buf[64];
            // Each value takes at least ten characters and a space; with 3 decimals, 1990 becomes
            // "  1990.000 ".
            std::snprintf(buf, sizeof buf, "%10.*f ", decimals, v);
            s += buf;
        }
        line(s);
    }
    return *this;
}

LogText& LogText::line(const std::string& s)
{
    text += s + "\r\n";
    return *this;
}

} // namespace testsupport
