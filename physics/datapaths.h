#pragma once
// Files of the data directories as the physics library finds them.

#include <string>

// A file below the cross-section directory ('\' or '/' separated, any letter
// case); before the directory settings exist the name is taken as it stands.
std::string CrSecDataFile(const std::string& relativeName);
