#pragma once
// The offscreen application of Holvanta's window tests, scan points built
// from known curves, and the message boxes the windows showed.

#include "companions/common/datamatrix.h"
#include "companions/common/simdata.h"
#include "platform/presenters.h"
#include "support/testsupport.h"
#include "windowkit/testapp.h"

#include <functional>
#include <string>
#include <vector>

namespace holvantatest {

inline const std::string FinalA = "RBS 28Si(4He,4He)28Si : Final depth resolution [1E15 at./cm2]";
inline const std::string FinalB = "RBS 16O(4He,4He)16O : Final depth resolution [1E15 at./cm2]";
inline const std::string SurfaceA = "RBS 28Si(4He,4He)28Si : Total depth resolution at surface [1E15 at./cm2]";

// Appends a column titled Title with y = f(x) at x = 0, 20, .., 200.
inline void AddCurve(TSimData& d, const std::string& Title, const std::function<double(double)>& f,
                     TCategory Category = cat_DepthResolution)
{
    const int k = d.CreateColumn();
    d.SetTitle(k, Title);
    d.Set_Category(k, Category);
    for (int i = 0; i <= 10; ++i)
        d.Column[size_t(k)]->AddXY(20.0 * i, f(20.0 * i));
}

// A matrix titled Title over x 0..nx-1, y 0..ny-1 with z = i + j + Offset.
inline TDataMatrix Plane(const std::string& Title, double Offset, int nx = 6, int ny = 5)
{
    TDataMatrix m;
    m.SetSize(nx, ny, 0);
    m.Title = Title;
    for (int i = 0; i < nx; ++i)
        m.x[size_t(i)] = 10.0 * i;
    for (int j = 0; j < ny; ++j)
        m.y[size_t(j)] = 500.0 + 100 * j;
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            m.z[size_t(i)][size_t(j)] = i + j + Offset;
    return m;
}

// Texts of the boxes shown since the test began.
inline std::vector<std::string> Boxes()
{
    std::vector<std::string> t;
    for (const auto& m : HeadlessMessagePresenter().Shown)
        t.push_back(m.Text);
    return t;
}

} // namespace holvantatest

class HolvantaTest : public testsupport::TempDirTest {
protected:
    HolvantaTest() { testapp::App(); }
    void SetUp() override
    {
        TempDirTest::SetUp();
        SetMessagePresenter(nullptr);
        HeadlessMessagePresenter().Shown.clear();
    }
};
