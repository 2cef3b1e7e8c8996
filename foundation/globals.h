#pragma once
// Program-wide objects of the foundation library, created and freed in
// start-up order by explicit calls (no static initialisation).
//
//   InitFoundationGlobals();   // MessageDlgX, then Path (defaults + settings)
//   ...                        // later libraries' Init*Globals()
//   InitPreferenceGlobals();   // the preference groups (late in start-up)
//   ...
//   DonePreferenceGlobals(); DoneFoundationGlobals();   // reverse order
//
// Tests may call Done*/Init* again to get fresh objects. Each Init creates
// only what does not exist yet, each Done frees and nulls its objects.

#include "foundation/messagedlgx.h"
#include "foundation/preferences.h"
#include "foundation/tpath.h"

extern TMessageDlgX* MessageDlgX;
extern TPath* Path;

extern TPrintPreferences* PrintPreferences;
extern TDataPreferences* DataPreferences;
extern TSavePreferences* SavePreferences;
extern TAppearancePreferences* AppearancePreferences;
extern TCalculationPreferences* CalculationPreferences;

// Creates MessageDlgX (boxes on) and then Path (TPath::ReadData).
void InitFoundationGlobals();
// Frees the preference objects (when still there), Path and MessageDlgX.
void DoneFoundationGlobals();

// Creates the preference groups in the order print, data, save,
// appearance, calculation (each reads the settings, writing its defaults when needed).
void InitPreferenceGlobals();
// Frees them without writing.
void DonePreferenceGlobals();
