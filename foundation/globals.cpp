#include "foundation/globals.h"

TMessageDlgX* MessageDlgX = nullptr;

void InitFoundationGlobals()
{
    if (!MessageDlgX)
        MessageDlgX = new TMessageDlgX();
}

void DoneFoundationGlobals()
{
    delete MessageDlgX;
    MessageDlgX = nullptr;
}
