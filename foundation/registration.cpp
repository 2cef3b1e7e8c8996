/*
 * Resets each program-wide path and preference object to its defaults and writes it to the
 * settings store; unregistering deletes the key of this version.
 */
#include "foundation/registration.h"

#include "foundation/globals.h"
#include "foundation/uregistry.h"

void RegisterSettingsDefaults()
{
    // An object is used only when its global pointer is non-null; a null one is skipped.
    if (Path) {
        Path->SetDefault();
        Path->WriteData();
    }
    if (PrintPreferences) {
        PrintPreferences->SetDefault();
        PrintPreferences->WriteRegistry();
    }
    if (DataPreferences) {
        DataPreferences->SetDefault();
        DataPreferences->WriteRegistry();
    }
    if (SavePreferences) {
        SavePreferences->SetDefault();
        SavePreferences->WriteRegistry();
    }
    if (AppearancePreferences) {
        AppearancePreferences->SetDefault();
        AppearancePreferences->WriteRegistry();
    }
    if (CalculationPreferences) {
        CalculationPreferences->SetDefault();
        CalculationPreferences->WriteRegistry();
    }
}

void UnregisterSettings() { Uregistry::DeleteVersionKey(); }
