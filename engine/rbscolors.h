#pragma once
// Fixed tables of series colours, point symbols and line styles (1-based), and
// the look of the chart's series as stored with a document.

#include <string>

#include <cstdint>
#include <vector>

// Colour value as stored by documents: red in the low byte, then green, then blue.
using TRBSColorValue = int32_t;

// Point styles of the chart (ordinal values kept in documents and tables).
enum class TRBSPointStyle : int32_t {
    Rectangle = 0,
    Circle = 1,
    Triangle = 2,
    DownTriangle = 3,
    Cross = 4,
    DiagonalCross = 5,
    Star = 6,
    Diamond = 7,
};

// Line pen styles (ordinal values).
enum class TRBSPenStyle : int32_t {
    Solid = 0,
    Dash = 1,
    Dot = 2,
    DashDot = 3,
    DashDotDot = 4,
};

constexpr int32_t NumRBSColors = 14;
constexpr int32_t NumRBSSymbols = 8;
constexpr int32_t NumRBSStyles = 5;

constexpr TRBSColorValue RBSMakeColor(int r, int g, int b) { return TRBSColorValue(r | (g << 8) | (b << 16)); }

// Index below 1 counts as 1; above 14 becomes (index mod 14) + 1.
TRBSColorValue RBSColor(int32_t Index);
std::string RBSColorName(int32_t Index);
// Index below 1 counts as 1; above 8 becomes (index mod 8) + 1.
TRBSPointStyle RBSSymbol(int32_t Index);
std::string RBSSymbolName(int32_t Index);
// Line style of series number Index: (index div 14) + 1, folded above 5.
TRBSPenStyle RBSStyle(int32_t Index);
std::string RBSStyleName(int32_t Index);

// The names a document stores: "none" for index 0 (no colour or symbol of
// its own), which reads back as 0; otherwise the table's name.
std::string RBSColorStoredName(int32_t Index);
std::string RBSSymbolStoredName(int32_t Index);

// Table index of a colour value or a colour name (case ignored); 0 when none matches.
int32_t RBSColorNumber(TRBSColorValue Value);
int32_t RBSColorNumber(const std::string& Name);
// Table index of a point style or a symbol name (case ignored); 0 when none matches.
int32_t RBSSymbolNumber(TRBSPointStyle Style);
int32_t RBSSymbolNumber(const std::string& Name);

// The look of the chart's series as saved with a document (indexes into the tables above).
class TSpectrumGraphic {
public:
    TSpectrumGraphic();
    ~TSpectrumGraphic();

    int32_t ExpColor = 0;
    int32_t ExpSymbol = 0;
    bool ExpSymbolVisible = false;
    bool ExpActive = true;
    int32_t SmoothColor = 0;
    int32_t SmoothSymbol = 0;
    bool SmoothSymbolVisible = false;
    bool SmoothActive = true;
    int32_t SimColor = 0;
    int32_t SimSymbol = 0;
    bool SimSymbolVisible = false;
    bool SimActive = true;
    int32_t PileupColor = 0;
    int32_t PileupSymbol = 0;
    bool PileupSymbolVisible = false;
    bool PileupActive = true;

    // One entry per element or isotope series of the chart, in the chart's order.
    std::vector<int32_t> ElementColor;
    std::vector<int32_t> ElementSymbol;
    std::vector<bool> ElementSymbolVisible;
    std::vector<bool> ElementActive;

    void Reset();
    void AddElementColor(int32_t Value);
    void AddElementSymbol(int32_t Value);
    void AddElementSymbolVisible(bool Value);
    void AddElementActive(bool Value);
};
