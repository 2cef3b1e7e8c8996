#pragma once
// Holvanta's dialog that chooses the curves (or matrices) a data window
// shows: "Available data" groups the titles by reaction (top level) and data
// type (below it); "Selected data" is the flat list of full titles,
// reaction + " : " + data type, in the order they will be drawn.
//
//   form.SetValues(data, marks);   // marks[i]: title i starts out selected
//   form.exec();
//   for (const std::string& t : form.SelectedData()) ...

#include "companions/charts/dataselectbase.h"

#include <string>
#include <vector>

class QTreeWidgetItem;
class TSimData;
class TSimMatrixData;

namespace Holvanta {

class TDataSelectForm : public TDataSelectBase {
    Q_OBJECT
public:
    explicit TDataSelectForm(QWidget* parent = nullptr);
    ~TDataSelectForm() override;

    // Fills "Available data" with every title and "Selected data" with the
    // marked ones.
    void SetValues(const TSimData& Data, const std::vector<bool>& DataSelected);
    void SetValues(const TSimMatrixData& Data, const std::vector<bool>& DataSelected);

    // The top-level node of the reaction (an existing one reused).
    QTreeWidgetItem* AddReaction(const std::string& Reaction);
    // A data-type node below the reaction's node.
    QTreeWidgetItem* AddDataType(const std::string& Reaction, const std::string& DataType);
    // Every data type of a reaction node.
    void AddSelectedReaction(QTreeWidgetItem* Node);

    // A reaction node adds all its data types, a data-type node itself.
    void AddButtonClick() override;
};

// The program's instance (made at start-up); nullptr when there is none.
extern TDataSelectForm* DataSelectForm;

} // namespace Holvanta
