#pragma once
// The fit-result window as the fit sees it: a first and a second text line
// and 45 result lines, filled by the fit and then shown (not modal). The
// desktop installs its window; without one, a recording stand-in keeps the
// last texts (headless runs, automation, tests).

#include <array>
#include <cstdint>
#include <string>

constexpr int32_t MaxFitResultLines = 45;

struct TFitResultTexts {
    std::string Label1;
    std::string Label2;
    // Result lines 1..45 (index 0 unused) and whether each is shown.
    std::array<std::string, MaxFitResultLines + 1> ResultLabel;
    std::array<bool, MaxFitResultLines + 1> ResultVisible{};
    int32_t NumResults = 0;
};

class IFitResultWindow {
public:
    virtual ~IFitResultWindow();
    // Takes over the texts and shows the window.
    virtual void ShowResults(const TFitResultTexts& Texts) = 0;
};

// Keeps the texts of the last ShowResults.
class TRecordingFitResultWindow : public IFitResultWindow {
public:
    void ShowResults(const TFitResultTexts& Texts) override
    {
        Last = Texts;
        ++ShowCount;
    }
    TFitResultTexts Last;
    int32_t ShowCount = 0;
};

// The window the fit writes to: the installed one, else the recording stand-in.
extern IFitResultWindow* FitResultForm;
IFitResultWindow& FitResultWindow();
TRecordingFitResultWindow& HeadlessFitResultWindow();

// Number text of the result window: fixed with NumDec decimals; one, two or
// three more decimals below 1, 0.1 and 0.01; scientific with NumDec + 1
// significant digits from 1e6 and below 0.001; 0 with NumDec decimals.
// NaN shows as "undefined".
std::string FitNumberText(int32_t NumDec, double Value);
