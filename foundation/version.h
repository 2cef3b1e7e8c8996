#pragma once
#include <string>

// The program's version as built.
std::string TarvexVersion();
