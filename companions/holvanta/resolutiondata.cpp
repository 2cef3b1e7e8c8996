/*
 * Turns scan results into chart content. DataTypeTexts and FixedValuesSuffix build captions and
 * axis titles. The two data-window classes fill an XY chart with curves or a contour chart with
 * one matrix. The combine routines fold the depth profiles of a scan's points into curves or
 * matrices at one depth. A data window's Data is filled first; PutFinalToWindow or
 * SelectDataToWindow then draws from it, and SetWindowCaption reads DataType together with Data's
 * Energy, Angle and Depth, where a negative value means not fixed. Both windows' choices go
 * through ChooseTitles, which borrows the program's select dialog when one exists.
 */
#include "companions/holvanta/resolutiondata.h"

#include "companions/holvanta/dataselectform.h"
#include "foundation/numerics.h"
#include "foundation/textio.h"
#include "platform/presenters.h"

#include <qcustomplot.h>

#include <algorithm>

namespace Holvanta {

namespace {

const char* const DepthTitle = "Depth (10¹⁵ atoms/cm²)";
const char* const AngleTitle = "Angle of incidence [°]";
const char* const EnergyTitle = "Energy [keV]";
const char* const ResolutionTitle = "Depth resolution (10¹⁵ atoms/cm²)";
const char* const NoDataText = "No data available.";

// Numbers in captions: general format with 6 significant digits.
std::string General6(double v) { return FloatToStrF(v, TFloatFormat::ffGeneral, 6, 0); }

void NoDataWarning() { MessagePresenter().Present({"Warning", NoDataText, TMsgDlgType::mtWarning, mbOK}); }

// The program's select dialog, or one made for this choice.
template <class TData>
std::vector<std::string> ChooseTitles(const TData& Data, const std::vector<bool>& Marks, QWidget* Parent)
{
    // own holds a dialog made here and destroys it on return; a program-wide DataSelectForm is
    // only borrowed.
    std::unique_ptr<TDataSelectForm> own;
    TDataSelectForm* form = DataSelectForm;
    if (!form) {
        own = std::make_unique<TDataSelectForm>(Parent);
        form = own.get();
    }
    form->SetValues(Data, Marks);
    form->exec(); // closed by OK or by the window's close button alike
    // The result of exec is ignored, so the selection is read however the dialog was closed.
    return form->SelectedData();
}

void DrawWhole(TContourChartForm& w, const TDataMatrix& m, int Levels)
{
    // Draws the matrix's full index range, with the levels spread from its own smallest to its
    // largest value, and titles the chart after the matrix.
    w.DrawContours(m.z, 0, m.nx() - 1, 0, m.ny() - 1, m.x, m.y, m.MinZ(), m.MaxZ(), Levels);
    w.SetTitle(m.Title);
}

// The position of v in the list, appended when no entry equals it.
void AddDistinct(std::vector<double>& List, double v)
{
    // A linear search keeps the list in order of first appearance, unsorted; values that
    // FloatEqual finds equal within 1e-6 count as one.
    for (double e : List)
        if (Simmath::FloatEqual(e, v, 1e-6))
            return;
    List.push_back(v);
}

// CombineByAngle (ByAngle) and CombineByEnergy.
void CombineOver(const TSimDataArray& Points, TSimData& Result, double D, bool ByAngle)
{
    // Reset drops whatever columns Result held before.
    Result.Reset();
    for (const auto& p : Points.SimData) {
        if (!p)
            continue;
        // First pass: one column per distinct title over all points, so a title present in several
        // points gets a single column. The fixed Energy (or Angle) is written again with each new
        // column, so it ends as that of the last point that brought a new title.
        for (int j = 0; j < p->NumberOfColums(); ++j) {
            const std::string t = p->GetTitle(j);
            if (Result.Index(t) >= 0)
                continue;
            const int k = Result.CreateColumn();
            Result.SetTitle(k, t);
            Result.Set_Category(k, cat_DepthResolution);
            Result.Energy = ByAngle ? p->Energy : -1;
            Result.Angle = ByAngle ? -1 : p->Angle;
            Result.Depth = D;
        }
    }
    // Second pass: each point holding the column's title adds x = its angle or energy, y = that
    // curve's value at depth D; ok false (no value at D) adds nothing. Example: points at 10° and
    // 20° whose curve "Final" has 3.1 and 4.2 at D give "Final" the points (10, 3.1) and (20,
    // 4.2).
    for (int k = 0; k < Result.NumberOfColums(); ++k) {
        const std::string t = Result.GetTitle(k);
        for (const auto& p : Points.SimData) {
            if (!p || p->Index(t) < 0)
                continue;
            bool ok = false;
            const double v = p->Resolution(t, p->Energy, p->Angle, D, ok);
            if (ok)
                Result.Column[size_t(k)]->AddXY(ByAngle ? p->Angle : p->Energy, v, false);
        }
    }
    // Third pass, from the last column down, so a deletion leaves the indexes still to visit
    // unchanged: columns that no point filled are dropped.
    for (int k = Result.NumberOfColums() - 1; k >= 0; --k)
        if (Result.Column[size_t(k)]->NumPoints == 0)
            Result.DeleteColumn(k);
}

} // namespace

TDataTypeTexts DataTypeTexts(int32_t DataType)
{
    // Types 1 to 3 put the resolution on y; types 11 to 13 name two variables for x and y, and the
    // resolution is the contour value.
    switch (DataType) {
    case 1: return {"Resolution as function of depth", DepthTitle, ResolutionTitle};
    case 2: return {"Resolution as function of angle", AngleTitle, ResolutionTitle};
    case 3: return {"Resolution as function of energy", EnergyTitle, ResolutionTitle};
    case 11: return {"Resolution as function of angle and energy", AngleTitle, EnergyTitle};
    case 12: return {"Resolution as function of depth and angle", DepthTitle, AngleTitle};
    case 13: return {"Resolution as function of depth and energy", DepthTitle, EnergyTitle};
    default: return {};
    }
}

std::string FixedValuesSuffix(double Energy, double Angle, double Depth)
{
    std::string s;
    // A negative value marks a quantity that is not fixed and leaves it out. Example: Energy 500,
    // Angle -1, Depth 100 gives " - 500 keV - 100E15 at/cm2".
    if (Energy >= 0)
        s += " - " + General6(Energy) + " keV";
    if (Angle >= 0)
        s += " - " + General6(Angle) + "°";
    if (Depth >= 0)
        s += " - " + General6(Depth) + "E15 at/cm2";
    return s;
}

// ---------------------------------------------------------------------------

TDataWindow::TDataWindow(QWidget* AOwner) : Window(new TXYChartForm(AOwner)), Data(std::make_unique<TSimData>())
{
    // Resolution on y is the default; SetWindowCaption keeps it for a type that gives no y title.
    Window->SetYAxisTitle(ResolutionTitle);
}

// The chart has AOwner as parent; if the owner destroyed it first, the QPointer is null and the
// delete does nothing.
TDataWindow::~TDataWindow() { delete Window.data(); }

void TDataWindow::SetEqual(const TDataWindow& Source)
{
    Data->SetEqual(*Source.Data);
    Window->setWindowTitle(Source.Window->windowTitle());
    Window->SetXAxisTitle(Source.Window->GetXAxisTitle());
    Window->SetYAxisTitle(Source.Window->GetYAxisTitle());
    // Which curves show is read from the source's chart against the copied columns, and they are
    // added in this data's column order.
    std::vector<bool> shown;
    Source.MarkSelected(shown);
    Window->ClearAllSeries();
    for (int j = 0; j < Data->NumberOfColums(); ++j)
        if (shown[size_t(j)])
            Window->AddColumn(*Data->Column[size_t(j)]);
    Window->ScaleToData();
}

void TDataWindow::MarkSelected(std::vector<bool>& Selected) const { Selected = Window->ShownColumns(*Data); }

void TDataWindow::SetWindowCaption()
{
    const TDataTypeTexts t = DataTypeTexts(DataType);
    Window->SetXAxisTitle(t.XAxisTitle);
    // An unknown type has empty texts: the x-axis title is cleared, but the y axis keeps its
    // title.
    if (!t.YAxisTitle.empty())
        Window->SetYAxisTitle(t.YAxisTitle);
    Window->setWindowTitle(
        QString::fromStdString(t.Caption + FixedValuesSuffix(Data->Energy, Data->Angle, Data->Depth)));
}

void TDataWindow::SelectDataToWindow()
{
    // Without columns the dialog is not shown; a warning box says so and the chart stays as it
    // was.
    if (Data->NumberOfColums() == 0) {
        NoDataWarning();
        return;
    }
    std::vector<bool> marks;
    MarkSelected(marks);
    const std::vector<std::string> chosen = ChooseTitles(*Data, marks, Window);
    // The chart is rebuilt in the order of the chosen titles; a title that matches several columns
    // adds each of them.
    Window->ClearAllSeries();
    for (const std::string& title : chosen)
        for (int j = 0; j < Data->NumberOfColums(); ++j)
            if (Data->GetTitle(j) == title)
                Window->AddColumn(*Data->Column[size_t(j)]);
    Window->ScaleToData();
}

void TDataWindow::PutFinalToWindow()
{
    // Adds to the curves already shown; the chart is not cleared first.
    for (int j = 0; j < Data->NumberOfColums(); ++j)
        if (Data->ColumnIsFinalResolution(j))
            Window->AddColumn(*Data->Column[size_t(j)]);
    Window->ScaleToData();
}

// ---------------------------------------------------------------------------

TContourDataWindow::TContourDataWindow(QWidget* AOwner)
    : Window(new TContourChartForm(AOwner)), Data(std::make_unique<TSimMatrixData>())
{}

TContourDataWindow::~TContourDataWindow() { delete Window.data(); }

void TContourDataWindow::MarkSelected(std::vector<bool>& Selected) const
{
    // Matching is by substring: matrices whose titles contain the drawn title are marked, and an
    // empty drawn title marks none.
    const std::string drawn = Window->Title();
    Selected.assign(size_t(Data->NumberOfMatrices()), false);
    for (int i = 0; i < Data->NumberOfMatrices(); ++i)
        Selected[size_t(i)] = !drawn.empty() && Data->GetTitle(i).find(drawn) != std::string::npos;
}

void TContourDataWindow::SetWindowCaption()
{
    const TDataTypeTexts t = DataTypeTexts(DataType);
    Window->SetXAxisTitle(t.XAxisTitle);
    Window->SetYAxisTitle(t.YAxisTitle);
    std::string caption = t.Caption;
    // The drawn matrix's title goes between the type's caption and the fixed values.
    if (!Window->Title().empty())
        caption += " - " + Window->Title();
    caption += FixedValuesSuffix(Data->Energy, Data->Angle, Data->Depth);
    Window->setWindowTitle(QString::fromStdString(caption));
}

void TContourDataWindow::SelectDataToWindow()
{
    if (Data->NumberOfMatrices() == 0) {
        NoDataWarning();
        return;
    }
    std::vector<bool> marks;
    MarkSelected(marks);
    const std::vector<std::string> chosen = ChooseTitles(*Data, marks, Window);
    // Keeps the chart's current number of levels, or 25 when it has none yet.
    const int levels = Window->NumContours > 0 ? Window->NumContours : 25;
    Window->DeleteMatrixSeries();
    // Each chosen matrix replaces the one drawn before it, and the caption follows, so the last
    // one chosen stays; with none chosen the chart stays empty after DeleteMatrixSeries.
    for (const std::string& title : chosen)
        for (int i = 0; i < Data->NumberOfMatrices(); ++i)
            if (Data->GetTitle(i) == title) {
                DrawWhole(*Window, *Data->Matrix[size_t(i)], levels);
                SetWindowCaption();
            }
    Window->Chart()->replot();
}

void TContourDataWindow::PutFinalToWindow()
{
    // Walks backwards and stops at the first hit, so the last final matrix is drawn; the caption
    // is not touched here.
    for (int i = Data->NumberOfMatrices() - 1; i >= 0; --i)
        if (Data->MatrixIsFinalResolution(i)) {
            DrawWhole(*Window, *Data->Matrix[size_t(i)], 25);
            return;
        }
}

// ---------------------------------------------------------------------------

void CombineByAngle(const TSimDataArray& Points, TSimData& Result, double D) { CombineOver(Points, Result, D, true); }

void CombineByEnergy(const TSimDataArray& Points, TSimData& Result, double D) { CombineOver(Points, Result, D, false); }

void CombineByEnergyAndAngle(const TSimDataArray& Points, TSimMatrixData& Result, double D)
{
    // A point that failed holds no data, and perhaps not even its angle and
    // energy: it must not add a line to the grid.
    std::vector<double> angles, energies;
    // Only points with columns shape the grid.
    for (const auto& p : Points.SimData)
        if (p && p->NumberOfColums() > 0) {
            AddDistinct(angles, p->Angle);
            AddDistinct(energies, p->Energy);
        }

    Result.Reset();
    Result.Energy = -1;
    Result.Angle = -1;
    Result.Depth = D;
    for (const auto& p : Points.SimData) {
        if (!p)
            continue;
        for (int j = 0; j < p->NumberOfColums(); ++j) {
            const std::string t = p->GetTitle(j);
            if (Result.Index(t) >= 0)
                continue;
            // Each matrix gets the full angle-by-energy grid, created with -1 as its third
            // argument, the marker that the fill step below replaces.
            const int k = Result.CreateMatrix(int(angles.size()), int(energies.size()), -1);
            TDataMatrix& m = *Result.Matrix[size_t(k)];
            m.Title = t;
            m.SetX(angles);
            m.SetY(energies);
        }
    }
    for (const auto& m : Result.Matrix) {
        for (const auto& p : Points.SimData) {
            if (!p || p->Index(m->Title) < 0)
                continue;
            bool ok = false;
            // Each point sets the cell at its own angle and energy; ok false leaves that cell at
            // -1.
            const double v = p->Resolution(m->Title, p->Energy, p->Angle, D, ok);
            if (ok)
                m->SetZ(p->Angle, p->Energy, v);
        }
        // Unset cells take the matrix's largest value. Example: points at (10°, 500 keV), (20°,
        // 500 keV) and (10°, 1000 keV) make a 2 by 2 grid, and the cell (20°, 1000 keV) takes the
        // largest of the three values.
        const double top = m->MaxZ();
        for (auto& row : m->z)
            std::replace(row.begin(), row.end(), -1.0, top);
    }
}

} // namespace Holvanta
