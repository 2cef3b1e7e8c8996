#pragma once
// The guide a companion's Help opens: its own when installed, else Tarvex's,
// whose companions chapter covers it.

#include <string>

namespace Companions {

// The full name of the guide to open, in the manual folder (`Path->ManualPath`
// once the foundation is started, else the program's folder).
std::string UsersGuide(const std::string& OwnGuideName);

} // namespace Companions
