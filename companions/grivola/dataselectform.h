#pragma once
// Grivola's dialog that chooses the curves a chart window shows.
// "Available data" has three levels: the reaction ("Projectile data" for
// the beam), the category of the quantity ("Energies", "Stopping", ...)
// and the data type; "Selected data" is the flat list of full titles,
// reaction + " : " + data type, in the order they will be drawn.
//
//   form.SetValues(data, marks);   // marks[i]: column i starts out selected
//   form.exec();
//   for (const std::string& t : form.SelectedData()) ...

#include "companions/charts/dataselectbase.h"
#include "companions/common/simdata.h"

#include <string>
#include <vector>

class QTreeWidgetItem;

namespace Grivola {

class TDataSelectForm : public TDataSelectBase {
    Q_OBJECT
public:
    explicit TDataSelectForm(QWidget* parent = nullptr);
    ~TDataSelectForm() override;

    // Fills "Available data" with every column, in column order, and
    // "Selected data" with the titles of the marked columns.
    void SetValues(const TSimData& Data, const std::vector<bool>& DataSelected);

    // The top-level node of the reaction (the first of that text, else a
    // new one at the end).
    QTreeWidgetItem* AddReaction(const std::string& Reaction);
    // The category node below the reaction's node (reused the same way).
    QTreeWidgetItem* AddCategory(const std::string& Reaction, int Category);
    // A new data-type node below the category's node.
    QTreeWidgetItem* AddDataType(const std::string& Reaction, int Category, const std::string& DataType);

    // The name of a category's node: "Energies", "Straggling widths", ...,
    // "Other" for the categories without a group of their own, "Unknown"
    // for cat_Unknown and any value outside the categories.
    static std::string CategoryName(int Category);
    // The category node a column goes under: its category's name; a column
    // of no known category (the log's stopping power of the beam,
    // "[keV/1E15 at/cm^2]", and whatever else) under "Stopping" by that unit,
    // else under "Other", never under "Unknown".
    static std::string GroupName(int Category, const std::string& DataType);

    // A reaction node adds every data type of its categories, a category
    // node its data types, a data-type node itself; each once.
    void AddButtonClick() override;

private:
    void AddSelectedNode(QTreeWidgetItem* Node);
};

// The program's instance (made at start-up); nullptr when there is none.
extern TDataSelectForm* DataSelectForm;

} // namespace Grivola
