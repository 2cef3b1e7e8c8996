#pragma once
// What the REGISTER and UNREGISTER switches do to the settings (the main
// window runs these when first shown and then ends the program).

// REGISTER: the default directories (TPath::SetDefault + WriteData on Path)
// and every preference default (SetDefault + WriteRegistry of the four
// groups) are written to this version's settings. Needs the foundation and
// preference globals.
void RegisterSettingsDefaults();
// UNREGISTER: deletes this version's settings key (machine-wide and user).
void UnregisterSettings();
