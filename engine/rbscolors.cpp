/*
 * Maps 1-based series numbers to fixed tables of colours, point symbols and pen styles, and maps
 * names or values back to numbers. It also holds TSpectrumGraphic, which stores a document's
 * per-series table indexes. Lookups by number go through fold (colours, symbols) or styleSlot (pen
 * styles), so any int32_t picks a valid entry. Reverse lookups scan a table and return 0 when
 * nothing matches. Element series are appended one by one to four parallel vectors after Reset
 * clears them.
 */
#include "engine/rbscolors.h"

#include <cctype>

namespace {

struct ColorEntry {
    const char* name;
    TRBSColorValue value;
};

// Table position plus one is the colour number; RBSMakeColor puts red in the low byte, so "Blue"
// (0, 0, 255) packs to 0xFF0000.
constexpr ColorEntry kColors[NumRBSColors] = {
    {"Red", RBSMakeColor(255, 0, 0)},       {"Blue", RBSMakeColor(0, 0, 255)},
    {"Green", RBSMakeColor(0, 128, 0)},     {"Purple", RBSMakeColor(128, 0, 128)},
    {"Teal", RBSMakeColor(0, 128, 128)},    {"Maroon", RBSMakeColor(128, 0, 0)},
    {"Olive", RBSMakeColor(128, 128, 0)},   {"Navy", RBSMakeColor(0, 0, 128)},
    {"Lime", RBSMakeColor(0, 255, 0)},      {"Sky Blue", RBSMakeColor(166, 202, 240)},
    {"Fuchsia", RBSMakeColor(255, 0, 255)}, {"Aqua", RBSMakeColor(0, 255, 255)},
    {"Gray", RBSMakeColor(128, 128, 128)},  {"Black", RBSMakeColor(0, 0, 0)},
};

struct SymbolEntry {
    const char* name;
    TRBSPointStyle style;
};

// Table positions, not enum ordinals, give the symbol numbers: number 4 is Rectangle, whose
// TRBSPointStyle ordinal is 0.
constexpr SymbolEntry kSymbols[NumRBSSymbols] = {
    {"Circle", TRBSPointStyle::Circle},
    {"Triangle", TRBSPointStyle::Triangle},
    {"Down Triangle", TRBSPointStyle::DownTriangle},
    {"Rectangle", TRBSPointStyle::Rectangle},
    {"Diamond", TRBSPointStyle::Diamond},
    {"Cross", TRBSPointStyle::Cross},
    {"Diagonal Cross", TRBSPointStyle::DiagonalCross},
    {"Star", TRBSPointStyle::Star},
};

struct StyleEntry {
    const char* name;
    TRBSPenStyle style;
};

constexpr StyleEntry kStyles[NumRBSStyles] = {
    {"Solid", TRBSPenStyle::Solid},
    {"Dot", TRBSPenStyle::Dot},
    {"Dash", TRBSPenStyle::Dash},
    {"Dash Dot", TRBSPenStyle::DashDot},
    {"Dash Dot Dot", TRBSPenStyle::DashDotDot},
};

// 0-based table position of a 1-based index folded into 1..n.
bool sameTextIgnoringCase(const std::string& a, const char* b)
{
    size_t i = 0;
    // Bytes are cast to unsigned char before tolower, since a negative char lies outside its
    // domain.
    for (; i < a.size() && b[i] != 0; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Equal only when both strings end at the same position, so "Red" does not match "Reds".
    return i == a.size() && b[i] == 0;
}

// Clamps below 1 to 1 and wraps above n, giving a 0-based slot: with n = 14, index 0 gives slot 0,
// 14 gives slot 13, 15 gives 15 % 14 + 1 = 2 (slot 1), and 28 gives slot 0.
int fold(int32_t index, int32_t n)
{
    if (index < 1)
        index = 1;
    if (index > n)
        index = index % n + 1;
    return index - 1;
}

// One pen style per run of 14 colour numbers: index 13 gives 13 / 14 + 1 = 1 ("Solid"), 14 gives 2
// ("Dot"), and 70 gives 6, wrapped to 6 % 5 + 1 = 2.
int styleSlot(int32_t index)
{
    if (index < 1)
        index = 1;
    int32_t style = index / NumRBSColors + 1;
    if (style > NumRBSStyles)
        style = style % NumRBSStyles + 1;
    return style - 1;
}

} // namespace

TRBSColorValue RBSColor(int32_t Index) { return kColors[fold(Index, NumRBSColors)].value; }

std::string RBSColorName(int32_t Index) { return std::string(kColors[fold(Index, NumRBSColors)].name); }

// Only an exact 0 stores "none"; negative indexes fold to the first entry's name.
std::string RBSColorStoredName(int32_t Index) { return Index == 0 ? std::string("none") : RBSColorName(Index); }

TRBSPointStyle RBSSymbol(int32_t Index) { return kSymbols[fold(Index, NumRBSSymbols)].style; }

std::string RBSSymbolName(int32_t Index) { return std::string(kSymbols[fold(Index, NumRBSSymbols)].name); }

std::string RBSSymbolStoredName(int32_t Index) { return Index == 0 ? std::string("none") : RBSSymbolName(Index); }

TRBSPenStyle RBSStyle(int32_t Index) { return kStyles[styleSlot(Index)].style; }

std::string RBSStyleName(int32_t Index) { return std::string(kStyles[styleSlot(Index)].name); }

int32_t RBSColorNumber(TRBSColorValue Value)
{
    int32_t result = 0;
    // Every entry is checked without stopping, so with duplicate values the last match's number
    // would be returned.
    for (int32_t i = 0; i < NumRBSColors; ++i)
        if (kColors[i].value == Value)
            result = i + 1;
    return result;
}

int32_t RBSColorNumber(const std::string& Name)
{
    int32_t result = 0;
    for (int32_t i = 0; i < NumRBSColors; ++i)
        if (sameTextIgnoringCase(Name, kColors[i].name))
            result = i + 1;
    return result;
}

int32_t RBSSymbolNumber(TRBSPointStyle Style)
{
    int32_t result = 0;
    for (int32_t i = 0; i < NumRBSSymbols; ++i)
        if (kSymbols[i].style == Style)
            result = i + 1;
    return result;
}

int32_t RBSSymbolNumber(const std::string& Name)
{
    int32_t result = 0;
    for (int32_t i = 0; i < NumRBSSymbols; ++i)
        if (sameTextIgnoringCase(Name, kSymbols[i].name))
            result = i + 1;
    return result;
}

TSpectrumGraphic::TSpectrumGraphic() { Reset(); }

TSpectrumGraphic::~TSpectrumGraphic() { Reset(); }

// Called by both the constructor and the destructor; index 0 is what the StoredName functions
// write as "none".
void TSpectrumGraphic::Reset()
{
    ExpColor = SmoothColor = SimColor = PileupColor = 0;
    ExpSymbol = SmoothSymbol = SimSymbol = PileupSymbol = 0;
    ExpSymbolVisible = SmoothSymbolVisible = SimSymbolVisible = PileupSymbolVisible = false;
    ExpActive = SmoothActive = SimActive = PileupActive = true;
    ElementColor.clear();
    ElementSymbol.clear();
    ElementSymbolVisible.clear();
    ElementActive.clear();
}

// The four element vectors grow independently; nothing here keeps their lengths equal.
void TSpectrumGraphic::AddElementColor(int32_t Value) { ElementColor.push_back(Value); }

void TSpectrumGraphic::AddElementSymbol(int32_t Value) { ElementSymbol.push_back(Value); }

void TSpectrumGraphic::AddElementSymbolVisible(bool Value) { ElementSymbolVisible.push_back(Value); }

void TSpectrumGraphic::AddElementActive(bool Value) { ElementActive.push_back(Value); }
