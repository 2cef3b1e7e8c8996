/*
 * The settings group is the running program's display version, so each version keeps its own
 * settings; DeleteVersionKey clears that group in both scopes.
 */
#include "foundation/uregistry.h"

#include "foundation/version.h"

namespace Uregistry {

std::string VersionGroup() { return Progver::ProgramVersion(); }

std::string TARVEX_VersionKey() { return "SOFTWARE\\Orlavik\\TARVEX\\" + VersionGroup(); }

TSettingsStore VersionStore(TSettingsScope scope) { return TSettingsStore(scope, VersionGroup()); }

void DeleteVersionKey()
{
    VersionStore(TSettingsScope::LocalMachine).DeleteKey();
    VersionStore(TSettingsScope::CurrentUser).DeleteKey();
}

} // namespace Uregistry
