#pragma once
// Program-wide objects of the foundation library, created and freed in
// start-up order by explicit calls (no static initialisation).
//
//   InitFoundationGlobals();   // MessageDlgX, then Path (defaults + settings)
//   ...                        // later libraries' Init*Globals()
//   InitPreferenceGlobals();   // the four preference groups (late in start-up)
//   ...
//   DonePreferenceGlobals(); DoneFoundationGlobals();   // reverse order
//
// Tests may call Done*/Init* again to get fresh objects. Each Init creates
// only what does not exist yet, each Done frees and nulls its objects.

#include "foundation/messagedlgx.h"

extern TMessageDlgX* MessageDlgX;

// Creates MessageDlgX (boxes on) and then the directory settings Path.
void InitFoundationGlobals();
// Frees the preference objects (when still there), Path and MessageDlgX.
void DoneFoundationGlobals();
