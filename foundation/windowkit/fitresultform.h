#pragma once
// The fit-result window: "Fit Results", above its owner window (the main window), shown
// without being modal. The fit fills its two text lines and up to 45 result
// lines and shows it; the window computes nothing.
//
// The window knows nothing of the fit: ShowResults takes any set of texts
// with the members Label1, Label2, ResultLabel[1..45], ResultVisible[1..45]
// and NumResults (the engine's TFitResultTexts). The desktop creates one
// window at start-up and hands it to the fit through a small adapter:
//   struct TFitResultWindow : IFitResultWindow {
//       TFitResultForm form;
//       void ShowResults(const TFitResultTexts& t) override { form.ShowResults(t); }
//   };

#include "foundation/windowkit/pmform.h"

#include <array>
#include <string>

class QLabel;

class TFitResultForm : public TPMForm {
    Q_OBJECT
public:
    static constexpr int MaxResults = 45;

    explicit TFitResultForm(QWidget* parent = nullptr);

    QLabel* Label1;
    QLabel* Label2;
    QScrollArea* ScrollBox1;
    // Result line i, 1..MaxResults.
    QLabel* ResultLabel(int i) const { return results_.at(std::size_t(i)); }
    // The number of result lines in use.
    int NumResults = 0;

    void SetResultLine(int i, const std::string& text, bool visible);

    template <class Texts>
    void ShowResults(const Texts& t)
    {
        SetLabels(t.Label1, t.Label2);
        for (int i = 1; i <= MaxResults; ++i)
            SetResultLine(i, t.ResultLabel[std::size_t(i)], t.ResultVisible[std::size_t(i)]);
        NumResults = int(t.NumResults);
        show();
        raise();
    }

private:
    void SetLabels(const std::string& label1, const std::string& label2);

    QWidget* lines_;
    std::array<QLabel*, MaxResults + 1> results_{}; // [0] unused
};
