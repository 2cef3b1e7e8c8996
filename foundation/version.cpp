#include "foundation/version.h"

std::string TarvexVersion() { return TARVEX_VERSION_STRING; }
