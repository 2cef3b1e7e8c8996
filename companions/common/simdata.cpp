/*
 * Keeps one category per column beside the columns inherited from TDataColumnArray, so Reset,
 * SetEqual and DeleteColumn here change both lists together. Categorize derives a column's
 * category from the unit text in its title. Each delete helper walks the indexes from the last
 * down, so removing a column never shifts a column it has yet to visit. Resolution reads a column
 * only when the data form a depth profile for the asked energy and angle. TSimDataArray owns its
 * results through unique_ptr; deleting one leaves a null slot, so the other indexes keep their
 * meaning.
 */
#include "companions/common/simdata.h"

#include <cmath>

TSimData::TSimData() { Reset(); }

TSimData::~TSimData() = default;

void TSimData::Reset()
{
    TDataColumnArray::Reset();
    Energy = -1;
    Angle = -1;
    Depth = -1;
    fCategory.clear();
}

void TSimData::SetEqual(const TSimData& Source)
{
    // Without this guard, Reset would empty the source before it is copied.
    if (&Source == this)
        return;
    // Clears this object first, so none of its former columns or categories outlive the copy.
    Reset();
    TDataColumnArray::SetEqual(Source);
    fCategory = Source.fCategory;
    Energy = Source.Energy;
    Angle = Source.Angle;
    Depth = Source.Depth;
}

void TSimData::DeleteColumn(int i)
{
    if (!ValidIndex(i))
        return;
    TDataColumnArray::DeleteColumn(i);
    // The category list may be shorter than the column list, because Set_Category grows it only up
    // to the index it sets; there is then no entry to erase.
    if (size_t(i) < fCategory.size())
        fCategory.erase(fCategory.begin() + i);
}

void TSimData::DeleteCategory(TCategory Category0)
{
    // From the end: erasing column i moves only the columns above it, which have been checked
    // already.
    for (int i = NumberOfColums() - 1; i >= 0; --i)
        if (Get_Category(i) == Category0)
            DeleteColumn(i);
}

void TSimData::DeleteAllCategoriesExcept(TCategories Keep)
{
    // Example: Keep = CategorySet({cat_Energy, cat_Stopping}) deletes the columns of the other 11
    // categories.
    for (int c = 0; c < NumCategories; ++c)
        if (!InCategories(TCategory(c), Keep))
            DeleteCategory(TCategory(c));
}

void TSimData::DeleteAllNoDataColumns()
{
    for (int i = NumberOfColums() - 1; i >= 0; --i)
        if (Column[size_t(i)]->NumPoints == 0)
            DeleteColumn(i);
}

void TSimData::DeleteAllZeroColumns()
{
    for (int i = NumberOfColums() - 1; i >= 0; --i) {
        const TDataColumn& c = *Column[size_t(i)];
        // An empty column is tested first, before MinY and MaxY are asked for.
        if (c.NumPoints == 0 || (c.MinY() == 0 && c.MaxY() == 0))
            DeleteColumn(i);
    }
}

std::string TSimData::Get_Reaction(int i) const
{
    return ValidIndex(i) ? ReactionOfTitle(Column[size_t(i)]->Title) : std::string();
}

std::string TSimData::Get_DataType(int i) const
{
    return ValidIndex(i) ? DataTypeOfTitle(Column[size_t(i)]->Title) : std::string();
}

TCategory TSimData::Get_Category(int i) const
{
    return i >= 0 && size_t(i) < fCategory.size() ? fCategory[size_t(i)] : cat_Unknown;
}

void TSimData::Set_Category(int i, TCategory Value)
{
    if (i < 0)
        return;
    if (size_t(i) >= fCategory.size())
        fCategory.resize(size_t(i) + 1, cat_Unknown);
    fCategory[size_t(i)] = Value;
}

void TSimData::Categorize(int i)
{
    // Later matches win: "center energy [keV]" is a shape parameter, not an
    // energy, although it also contains "[keV]".
    static const struct {
        const char* Text;
        TCategory Category;
    } kUnits[] = {
        {"[keV]", cat_Energy},
        {"[keV FWHM]", cat_Straggling},
        {"[% Asymmetry]", cat_Straggling_Asymmetry},
        {"[keV HWHM]", cat_Straggling_Shape},
        {"center energy [keV]", cat_Straggling_Shape},
        {"[deg FWHM]", cat_Angle},
        {"[reduced units]", cat_ReducedUnits},
        {"[No units]", cat_NoUnits},
        {"[particles*sr]", cat_PartSr},
        {"[mb/sr]", cat_CrossSection},
        {"[1E15 keV^2*cm^2]", cat_StragglingFactor},
    };
    const std::string title = GetTitle(i);
    TCategory c = cat_Unknown;
    // Every entry is tried and the last match sets the category. "[keV FWHM]" does not contain
    // "[keV]", because "]" must follow "keV". A title with none of these units, such as "[keV/1E15
    // at/cm^2]", stays cat_Unknown.
    for (const auto& u : kUnits)
        if (title.find(u.Text) != std::string::npos)
            c = u.Category;
    Set_Category(i, c);
}

void TSimData::CategorizeAll()
{
    for (int i = 0; i < NumberOfColums(); ++i)
        Categorize(i);
}

bool TSimData::ColumnIsFinalResolution(int i) const
{
    return Get_Category(i) == cat_DepthResolution && GetTitle(i).find(FinalDepthResolutionText) != std::string::npos;
}

int TSimData::NumberOfFinalResolutionColums() const
{
    int n = 0;
    for (int i = 0; i < NumberOfColums(); ++i)
        if (ColumnIsFinalResolution(i))
            ++n;
    return n;
}

double TSimData::Resolution(const std::string& T, double E, double Ang, double D, bool& Success) const
{
    Success = false;
    // Only a depth profile qualifies: Depth unset (negative) and Energy and Angle equal to E and
    // Ang within 1e-6. For example, Energy 2000 with E 2000.0000005 passes.
    if (!(Depth < 0) || std::fabs(Energy - E) > 1e-6 || std::fabs(Angle - Ang) > 1e-6)
        return -1;
    const int i = Index(T);
    if (i < 0)
        return -1;
    const TDataColumn& c = *Column[size_t(i)];
    // A depth outside the column's x range fails instead of being extrapolated.
    if (c.NumPoints == 0 || D < c.MinX() || D > c.MaxX())
        return -1;
    Success = true;
    return c.Interpolate(D);
}

// ---------------------------------------------------------------------------

TSimDataArray::TSimDataArray() = default;

TSimDataArray::~TSimDataArray() { Reset(); }

int TSimDataArray::AddSimData()
{
    SimData.push_back(std::make_unique<TSimData>());
    // The index of the entry just appended.
    return int(SimData.size()) - 1;
}

void TSimDataArray::DeleteSimData(int i)
{
    // An index out of range is ignored. The slot stays in place, so the later entries keep their
    // indexes.
    if (i >= 0 && size_t(i) < SimData.size())
        SimData[size_t(i)].reset();
}

void TSimDataArray::Reset() { SimData.clear(); }
