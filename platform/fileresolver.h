#pragma once
// File names written by other systems: data files and documents may name
// files with '\' as separator and in any letter case ("Crsec\RBS\C_SIGMA.R33").
// These helpers find the file that is meant on a case-sensitive file system.

#include <string>

// '\' -> '/'.
std::string NormalizeSeparators(std::string name);

// Resolves `name` ('\' or '/' separated, absolute or relative to the working
// directory): the name as it stands when it exists; otherwise, starting from
// the longest leading part that exists, each further component is matched
// case-insensitively against the entries of its folder (an exact match
// wins). Returns the existing path, or the separator-normalised name
// unchanged when no match exists.
std::string ResolveFileName(const std::string& name);

// Resolves `relativeName` inside `directory` (which is taken as it stands);
// an absolute `relativeName` is resolved on its own. Same result rules as
// ResolveFileName (unresolved: directory + normalised name).
std::string ResolveFileNameIn(const std::string& directory, const std::string& relativeName);

// True when the name (after resolving) names an existing regular file.
bool DataFileExists(const std::string& name);
