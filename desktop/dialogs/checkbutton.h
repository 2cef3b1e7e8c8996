#pragma once
// Choosing one radio button of a group by its id, as the setup dialogs show a
// stored choice.

#include <QAbstractButton>
#include <QButtonGroup>

// Checks the button `id` of `group`; an id without a button changes nothing.
inline void CheckButton(QButtonGroup* group, int id)
{
    if (QAbstractButton* b = group->button(id))
        b->setChecked(true);
}
