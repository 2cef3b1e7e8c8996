#pragma once
// Base of the dialogs that give detector values per detected ion species
// (energy calibration, detector resolution): a count of ion species and one
// row per species with the ion's symbol and its values. Rows hold up to
// MaxRows species; a count outside 0..MaxRows is brought into that range.
// Rows are made when first needed; a new row starts with the default values.
//
// Whenever a row or the count is left, SetValues rebuilds the model from the
// visible rows: each symbol is looked up and shown as found ("XX" when
// unknown), each value is shown with its decimals; a species named in two
// rows takes the lower row's values. A row keeps its values exactly as they
// came from the model or were typed: showing them rounded never changes them,
// and a value changes only when its own field is edited.

#include "desktop/dialogs/setupdialogbase.h"

#include <QStringList>

#include <string>
#include <vector>

class QGridLayout;
class QLabel;
class TElEdit;
class TNumEdit;

class TIonRowsForm : public TSetupDialogBase {
    Q_OBJECT
public:
    static constexpr int MaxRows = 100;

    struct TIonRow {
        TElEdit* ElementEdit = nullptr;
        std::vector<TNumEdit*> Values;
        std::vector<double> Stored; // the values as taken, one per field
    };

    void SetValues() override;

    int NumElements = 0;
    TNumEdit* NumIonsEdit = nullptr;
    std::vector<TIonRow> Rows; // Rows[0] is row 1; made up to the largest count shown

protected:
    // Columns: caption and decimals of each value.
    TIonRowsForm(QWidget* parent, const QString& caption, const std::string& helpName, const QString& note,
                 const QStringList& columns, const std::vector<int>& decimals);

    // Fills the rows from the model: one per species with its own values
    // (ascending Z), the rest with the default values; sets NumElements.
    void FillRows();
    // Values of the species Z that has its own, or the defaults for Z < 0.
    virtual std::vector<double> ModelValues(int Z) const = 0;
    virtual bool HasOwnValues(int Z) const = 0;
    // Clears every species' own values and sets the defaults again.
    virtual void ResetToDefault() = 0;
    virtual void SetOwnValues(int Z, const std::vector<double>& Values) = 0;

private:
    void EnsureRows(int Count);
    // A value field was left: an edited text becomes the stored value.
    void ValueExit(size_t Row, size_t Column);

    std::vector<int> decimals_;
    QWidget* box_ = nullptr;
    QGridLayout* grid_ = nullptr;
};
