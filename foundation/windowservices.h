#pragma once
// The two stock questions that readers ask while importing a file. They are
// plain objects here; showing them goes through the hooks of
// platform/presenters.h (the desktop installs dialogs, headless runs answer
// with the defaults below).
//
// Pick list, for a file holding several spectra:
//   TMultipleSelectForm pick;
//   pick.SetFileText(fileName);          // "The file " + name
//   pick.SetMultipleItemText("spectra"); // "contains multiple spectra."
//   pick.AddItems(names);
//   int index = pick.ShowModal() == mrOk ? pick.GetItemIndex() : 0;
// ShowModal shows nothing, selects the first item and returns mrOk when the
// message service shows no messages or no pick-list presenter is installed;
// otherwise the presenter answers mrOk with the chosen item or mrCancel.
//
// Re-bin question, for energy-and-counts spectra not equidistant in energy:
//   TRebinForm rebin;  rebin.BinWidth = proposed;
//   if (rebin.ShowModal() == mrOk) use(rebin.BinWidth);
// Without a presenter: mrOk with the proposed width.

#include "platform/presenters.h"

#include <string>
#include <vector>

class TMultipleSelectForm {
public:
    static constexpr const char* Caption = "Select items";
    static constexpr const char* ChoiceText = "TARVEX can read only one of these. Please select which one to read:";

    void SetFileText(const std::string& Name) { FileText = "The file " + Name; }
    void SetMultipleItemText(const std::string& What) { MultipleItemText = "contains multiple " + What + "."; }
    void AddItem(const std::string& Item) { Items.push_back(Item); }
    void AddItems(const std::vector<std::string>& List) { Items.insert(Items.end(), List.begin(), List.end()); }
    // Nothing on an empty list; the given entry when it exists, else the first.
    void SetItemIndex(int Index);
    // The selected entry (from 0), -1 when none.
    int GetItemIndex() const { return ItemIndex; }
    int ShowModal();

    std::string FileText;
    std::string MultipleItemText;
    std::vector<std::string> Items;

private:
    int ItemIndex = -1;
};

class TRebinForm {
public:
    static constexpr const char* Caption = "Re-bin channels";
    double BinWidth = 0; // keV
    int ShowModal();
};
