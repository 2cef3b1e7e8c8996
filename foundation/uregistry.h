#pragma once
// The per-version settings key: organisation "Orlavik", application
// "TARVEX", group = the display version of the running program
// (platform/settingsstore.h says where the store lives).

#include "platform/settingsstore.h"

#include <string>

namespace Uregistry {

// The key's name as the user knows it: "SOFTWARE\Orlavik\TARVEX\" + version.
std::string TARVEX_VersionKey();
// The group of this version in the store (the display version).
std::string VersionGroup();
// The store of this version in the current user's scope (or machine-wide).
TSettingsStore VersionStore(TSettingsScope scope = TSettingsScope::CurrentUser);
// Deletes this version's key with everything below it, first machine-wide,
// then for the current user. Failures are ignored.
void DeleteVersionKey();

} // namespace Uregistry
