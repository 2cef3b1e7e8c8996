/*
 * Defines the program-wide pointers and the functions that create and free them. Each Init
 * function only builds objects whose pointer is still null, so calling it twice keeps the existing
 * objects. Each Done function deletes and nulls its pointers, so a later Init builds fresh ones
 * and deleting again is a no-op.
 */
#include "foundation/globals.h"

TMessageDlgX* MessageDlgX = nullptr;
TPath* Path = nullptr;

TPrintPreferences* PrintPreferences = nullptr;
TDataPreferences* DataPreferences = nullptr;
TSavePreferences* SavePreferences = nullptr;
TAppearancePreferences* AppearancePreferences = nullptr;
TCalculationPreferences* CalculationPreferences = nullptr;

void InitFoundationGlobals()
{
    if (!MessageDlgX)
        MessageDlgX = new TMessageDlgX();
    if (!Path) {
        Path = new TPath();
        // The settings are read only when the object is new, so repeated Init calls do not re-read
        // them.
        Path->ReadData();
    }
}

void DoneFoundationGlobals()
{
    // The preference objects are freed here first, so DoneFoundationGlobals alone tears down
    // everything this file creates.
    DonePreferenceGlobals();
    delete Path;
    Path = nullptr;
    delete MessageDlgX;
    MessageDlgX = nullptr;
}

void InitPreferenceGlobals()
{
    if (!PrintPreferences)
        PrintPreferences = new TPrintPreferences();
    if (!DataPreferences)
        DataPreferences = new TDataPreferences();
    if (!SavePreferences)
        SavePreferences = new TSavePreferences();
    if (!AppearancePreferences)
        AppearancePreferences = new TAppearancePreferences();
    if (!CalculationPreferences)
        CalculationPreferences = new TCalculationPreferences();
}

void DonePreferenceGlobals()
{
    // Objects are deleted in the reverse of the order InitPreferenceGlobals creates them.
    delete CalculationPreferences;
    CalculationPreferences = nullptr;
    delete AppearancePreferences;
    AppearancePreferences = nullptr;
    delete SavePreferences;
    SavePreferences = nullptr;
    delete DataPreferences;
    DataPreferences = nullptr;
    delete PrintPreferences;
    PrintPreferences = nullptr;
}
