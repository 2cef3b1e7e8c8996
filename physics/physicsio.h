#pragma once
// Internal glue of the physics data readers: data directories and the
// message service.

#include <string>

namespace physicsio {

std::string StopDataDir();
// The user's stopping folder (created), where generated tables are written;
// the configured stopping folder when no user folder is known.
std::string WritableStopDataDir();
// A file of the stopping data: the user's copy first, then the shipped one.
std::string StopDataFile(const std::string& Name);
std::string AtomDataDir();
std::string SRIMModuleDir();
// Launcher prefix of the SRIM module from the settings (may be empty).
std::string SRIMLauncherSetting();

void ShowError(const std::string& Title, const std::string& Msg);
void ShowInputError(const std::string& Msg);
void ShowWarning(const std::string& Title, const std::string& Msg);

} // namespace physicsio
