#pragma once
// Calculation logs ("TARVEX.LOG") written by hand for the tests of the log
// reader and of the companions, laid out like the main program's: CR LF
// lines, numbered column legends and "Begin data" blocks.
//
//   const TReactionBlock rbs{"RBS 197Au(4He,4He)197Au", {"Detected energy [keV]"}};
//   std::string log = LogText().Layer(1, {"Energy-loss of projectiles, mean energy [keV]"}, {rbs},
//                                     {{0, 2000, 1700}, {10, 1990, 1675}}).text;

#include <string>
#include <vector>

namespace testsupport {

// A reaction's name line and the titles of its columns.
struct TReactionBlock {
    std::string Name;
    std::vector<std::string> Titles;
};

class LogText {
public:
    explicit LogText(std::string head = "TARVEX 6.84 \r\nGeneration: 1\r\nInitial depth [1e15 atoms/cm^2]: 0.000\r\n");

    // A layer: the beam titles (after the depth), its reactions and rows of
    // numbers (depth first), each written with `decimals` decimals. A layer
    // after the first closes the data block before it.
    LogText& Layer(int nr, const std::vector<std::string>& beam, const std::vector<TReactionBlock>& reactions,
                   const std::vector<std::vector<double>>& rows, int decimals = 3);
    LogText& line(const std::string& s);

    std::string text;
};

} // namespace testsupport
