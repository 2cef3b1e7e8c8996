/*
 * Hands the fit a window for its result texts: the installed one, or else a recording window
 * created on first use. Also formats the numbers shown in it.
 */
#include "engine/fitresult.h"

#include <charconv>
#include <cmath>

IFitResultWindow* FitResultForm = nullptr;

IFitResultWindow::~IFitResultWindow() = default;

TRecordingFitResultWindow& HeadlessFitResultWindow()
{
    static TRecordingFitResultWindow window;
    return window;
}

IFitResultWindow& FitResultWindow() { return FitResultForm ? *FitResultForm : HeadlessFitResultWindow(); }

std::string FitNumberText(int32_t NumDec, double Value)
{
    if (std::isnan(Value))
        return "undefined";
    if (std::isinf(Value))
        return Value > 0 ? "+Inf" : "-Inf";
    const double a = std::fabs(Value);
    char buf[400];
    std::to_chars_result r{};
    // Zero takes the fixed branch, so it shows as 0 with NumDec decimals rather than in scientific
    // form.
    if (Value == 0) {
        r = std::to_chars(buf, buf + sizeof buf, 0.0, std::chars_format::fixed, NumDec);
    } else if (a >= 1e6 || a < 0.001) {
        r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific, NumDec);
    } else {
        // For example, NumDec 3 and Value 0.05 give dec 5, which prints 0.05000.
        int dec = NumDec;
        if (a < 0.01)
            dec = NumDec + 3;
        else if (a < 0.1)
            dec = NumDec + 2;
        else if (a < 1)
            dec = NumDec + 1;
        r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed, dec);
    }
    std::string s(buf, r.ptr);
    // to_chars writes a lowercase exponent; the window shows it as E.
    for (char& ch : s)
        if (ch == 'e')
            ch = 'E';
    return s;
}
