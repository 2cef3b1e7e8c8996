#pragma once
// The result of one calculation as the companion programs hold it: titled
// curves over depth with the kind of quantity of each (TSimData), and the
// results of a scan, one per scan point (TSimDataArray).

#include "companions/common/datacolumn.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// The kind of quantity a column holds.
enum TCategory : int {
    cat_Unknown = 0,
    cat_Energy = 1,
    cat_Straggling = 2,
    cat_Straggling_Asymmetry = 3,
    cat_Straggling_Shape = 4,
    cat_CrossSection = 5,
    cat_PartSr = 6,
    cat_Angle = 7,
    cat_NoUnits = 8,
    cat_ReducedUnits = 9,
    cat_StragglingFactor = 10,
    cat_Stopping = 11,
    cat_DepthResolution = 12,
};
inline constexpr int NumCategories = 13;

// A set of categories: bit n stands for category n.
using TCategories = uint32_t;
constexpr TCategories CategorySet(std::initializer_list<TCategory> Categories)
{
    TCategories s = 0;
    for (TCategory c : Categories)
        s |= TCategories(1) << c;
    return s;
}
constexpr bool InCategories(TCategory c, TCategories s) { return (s >> c) & 1u; }

// Title text of the final depth resolution (of a reaction).
inline constexpr const char* FinalDepthResolutionText = "Final depth resolution [1E15 at./cm2]";

// Reset, SetEqual and DeleteColumn replace those of TDataColumnArray (the
// category list goes along with the columns): call them on a TSimData, not
// through a TDataColumnArray reference.
class TSimData : public TDataColumnArray {
public:
    TSimData();
    ~TSimData() override;

    // No columns, no categories, Energy, Angle and Depth -1.
    void Reset();
    // Deep copy of columns, categories, Energy, Angle and Depth.
    void SetEqual(const TSimData& Source);

    // Deletes column i with its category.
    void DeleteColumn(int i);
    // Deletes every column of the category.
    void DeleteCategory(TCategory Category0);
    // Deletes the columns of every category not in the set.
    void DeleteAllCategoriesExcept(TCategories Keep);
    // Deletes every column without points.
    void DeleteAllNoDataColumns();
    // Deletes every column without points or with all values 0.
    void DeleteAllZeroColumns();

    // Reaction and data type of column i's title ("" out of range).
    std::string Get_Reaction(int i) const;
    std::string Get_DataType(int i) const;
    // Category of column i: cat_Unknown beyond the category list. Setting
    // beyond its end grows it with cat_Unknown; a negative index does nothing.
    TCategory Get_Category(int i) const;
    void Set_Category(int i, TCategory Value);
    // Category from the unit text of the title.
    void Categorize(int i);
    void CategorizeAll();

    // A final depth resolution of a reaction (category and title).
    bool ColumnIsFinalResolution(int i) const;
    int NumberOfFinalResolutionColums() const;

    // Value of column T at depth D of a depth profile calculated at energy E
    // and angle Ang; -1 and Success false when the data are not such a
    // profile, the column is missing or empty, or D lies outside it.
    double Resolution(const std::string& T, double E, double Ang, double D, bool& Success) const;

    std::vector<TCategory> fCategory;
    // Incident energy (keV), incident angle (deg) and depth (1e15 at/cm^2) of
    // the calculation; -1 when not fixed.
    double Energy = -1;
    double Angle = -1;
    double Depth = -1;
};

class TSimDataArray {
public:
    TSimDataArray();
    virtual ~TSimDataArray();
    TSimDataArray(const TSimDataArray&) = delete;
    TSimDataArray& operator=(const TSimDataArray&) = delete;

    // Appends an empty result and returns its index.
    int AddSimData();
    // Frees entry i and leaves its slot empty (nullptr).
    void DeleteSimData(int i);
    // Frees every entry.
    void Reset();

    std::vector<std::unique_ptr<TSimData>> SimData;
};
