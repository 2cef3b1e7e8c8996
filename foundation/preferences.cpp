/*
 * Loads and stores the yes/no preference groups and the thread count in the settings store of this
 * version. Each yes/no group is a list of name/field pairs: ReadItems reads the whole list as one
 * unit, and WriteItems writes each field as 1 or 0. The thread count goes to the store directly.
 * Every constructor calls SetDefault before ReadRegistry, so a failed read, which restores the
 * earlier values, leaves the defaults in place; the constructor then writes the group.
 */
#include "foundation/preferences.h"

#include "foundation/cmdline.h"
#include "foundation/uregistry.h"

#include <initializer_list>
#include <vector>

namespace {

// Binds a settings name to the bool member it fills; the pointer points into the preferences
// object and is used only during the call.
struct TPrefItem {
    const char* Name;
    bool* Field;
};

// Reads the items in the given order; on any failure every field gets back
// the value it had before.
bool ReadItems(std::initializer_list<TPrefItem> items)
{
    // Copies every field in list order, so a failure partway through can undo the items already
    // read.
    std::vector<bool> saved;
    for (const TPrefItem& it : items)
        saved.push_back(*it.Field);
    TSettingsStore store = Uregistry::VersionStore();
    // A missing key returns before any field is touched.
    if (!store.KeyExists())
        return false;
    for (const TPrefItem& it : items) {
        int v = 0;
        // A missing or non-numeric value puts back all the fields, including those already set in
        // this loop; a failure on the third item, for example, restores the first two.
        if (!store.ReadInteger(it.Name, v)) {
            std::size_t i = 0;
            for (const TPrefItem& back : items)
                *back.Field = saved[i++];
            return false;
        }
        *it.Field = v != 0;
    }
    return true;
}

bool WriteItems(std::initializer_list<TPrefItem> items)
{
    // Reports success without writing while writes are suppressed, so the constructors then store
    // no defaults.
    if (Ucmdlineutils::SettingsWritesSuppressed())
        return true;
    TSettingsStore store = Uregistry::VersionStore();
    // Stops at the first failed write; the items before it stay written and the items after it are
    // not tried.
    for (const TPrefItem& it : items)
        if (!store.WriteInteger(it.Name, *it.Field ? 1 : 0))
            return false;
    return true;
}

} // namespace

// --- print -------------------------------------------------------------------

TPrintPreferences::TPrintPreferences()
{
    // Defaults come first: a failed read restores these values, so the group ends up holding the
    // defaults, which the write then stores.
    SetDefault();
    if (!ReadRegistry())
        WriteRegistry();
}

void TPrintPreferences::SetDefault()
{
    WhiteBackground = true;
    PrintWhatVisible = true;
}

bool TPrintPreferences::ReadRegistry()
{
    // Both names are read in one ReadItems call, so one missing value sets both fields back to
    // their earlier values.
    return ReadItems({{"White Background", &WhiteBackground}, {"Print What Visible", &PrintWhatVisible}});
}

bool TPrintPreferences::WriteRegistry()
{
    return WriteItems({{"White Background", &WhiteBackground}, {"Print What Visible", &PrintWhatVisible}});
}

// --- data --------------------------------------------------------------------

TDataPreferences::TDataPreferences()
{
    SetDefault();
    if (!ReadRegistry())
        WriteRegistry();
}

void TDataPreferences::SetDefault()
{
    ASCIIVisible = true;
    ASCIIOneColumnVisible = false;
    AVAVisible = true;
    CAMVisible = true;
    EnergyVisible = true;
    IAEAVisible = false;
    IDFVisible = true;
    ORVVisible = false;
    ISIVisible = false;
    MCERDVisible = false;
    MPAVisible = true;
    SwallowVisible = false;
    UserVisible = true;
}

bool TDataPreferences::ReadRegistry()
{
    // "MPA Visible" is read before "MCERD Visible".
    return ReadItems({{"ASCII Visible", &ASCIIVisible},
                      {"ASCII One Column Visible", &ASCIIOneColumnVisible},
                      {"AVA Visible", &AVAVisible},
                      {"CAM Visible", &CAMVisible},
                      {"Energy Visible", &EnergyVisible},
                      {"IAEA Visible", &IAEAVisible},
                      {"IDF Visible", &IDFVisible},
                      {"ORV Visible", &ORVVisible},
                      {"ISI Visible", &ISIVisible},
                      {"MPA Visible", &MPAVisible},
                      {"MCERD Visible", &MCERDVisible},
                      {"Swallow Visible", &SwallowVisible},
                      {"User Visible", &UserVisible}});
}

bool TDataPreferences::WriteRegistry()
{
    return WriteItems({{"ASCII Visible", &ASCIIVisible},
                       {"ASCII One Column Visible", &ASCIIOneColumnVisible},
                       {"AVA Visible", &AVAVisible},
                       {"CAM Visible", &CAMVisible},
                       {"Energy Visible", &EnergyVisible},
                       {"IAEA Visible", &IAEAVisible},
                       {"IDF Visible", &IDFVisible},
                       {"ORV Visible", &ORVVisible},
                       {"ISI Visible", &ISIVisible},
                       {"MCERD Visible", &MCERDVisible},
                       {"MPA Visible", &MPAVisible},
                       {"Swallow Visible", &SwallowVisible},
                       {"User Visible", &UserVisible}});
}

// --- save --------------------------------------------------------------------

TSavePreferences::TSavePreferences()
{
    SetDefault();
    if (!ReadRegistry())
        WriteRegistry();
}

void TSavePreferences::SetDefault() { CreateBackup = true; }
bool TSavePreferences::ReadRegistry() { return ReadItems({{"Create Backup", &CreateBackup}}); }
bool TSavePreferences::WriteRegistry() { return WriteItems({{"Create Backup", &CreateBackup}}); }

// --- calculation -------------------------------------------------------------

TCalculationPreferences::TCalculationPreferences()
{
    SetDefault();
    if (!ReadRegistry())
        WriteRegistry();
}

void TCalculationPreferences::SetDefault() { Threads = 1; }

bool TCalculationPreferences::ReadRegistry()
{
    TSettingsStore store = Uregistry::VersionStore();
    int v = 0;
    // Threads keeps its previous value when the key or the value is missing.
    if (!store.KeyExists() || !store.ReadInteger("Calculation Threads", v))
        return false;
    // Zero and negative values both become 0; -3, for example, reads as 0.
    Threads = v > 0 ? v : 0;
    return true;
}

bool TCalculationPreferences::WriteRegistry()
{
    if (Ucmdlineutils::SettingsWritesSuppressed())
        return true;
    // The value is written as held; only reading maps negatives to 0.
    return Uregistry::VersionStore().WriteInteger("Calculation Threads", Threads);
}

// --- appearance --------------------------------------------------------------

TAppearancePreferences::TAppearancePreferences()
{
    SetDefault();
    if (!ReadRegistry())
        WriteRegistry();
}

void TAppearancePreferences::SetDefault()
{
    ToolbarVisible = true;
    ProgressVisible = true;
}

bool TAppearancePreferences::ReadRegistry()
{
    return ReadItems({{"Toolbar Visible", &ToolbarVisible}, {"Progress Visible", &ProgressVisible}});
}

bool TAppearancePreferences::WriteRegistry()
{
    return WriteItems({{"Toolbar Visible", &ToolbarVisible}, {"Progress Visible", &ProgressVisible}});
}
