/*
 * Shows the pick-list and re-bin questions through the installed presenters. Each form's state is
 * copied into the presenter's input, and the answer is written back only when the presenter
 * returns mrOk. When messages are switched off or no presenter exists, the form keeps its value
 * and reports mrOk.
 */
#include "foundation/windowservices.h"

#include "foundation/globals.h"

void TMultipleSelectForm::SetItemIndex(int Index)
{
    if (Items.empty())
        return;
    ItemIndex = (Index >= 0 && Index < int(Items.size())) ? Index : 0;
}

int TMultipleSelectForm::ShowModal()
{
    SetItemIndex(0); // the first entry is selected whenever the list is shown
    TPickListPresenter* presenter = PickListPresenter();
    const bool show = MessageDlgX ? MessageDlgX->ShowMessage : true;
    if (!show || !presenter)
        return mrOk;
    TPickListRequest request;
    request.FileText = FileText;
    request.MultipleItemText = MultipleItemText;
    request.Items = Items;
    request.ItemIndex = ItemIndex;
    // Works on a copy, so a cancelled pick leaves the selection at the first entry set above.
    int chosen = ItemIndex;
    const int result = presenter->Present(request, chosen);
    if (result == mrOk)
        SetItemIndex(chosen);
    return result;
}

int TRebinForm::ShowModal()
{
    TRebinPresenter* presenter = RebinPresenter();
    if (!presenter)
        return mrOk;
    double width = BinWidth;
    const int result = presenter->Present(width);
    if (result == mrOk)
        BinWidth = width;
    return result;
}
