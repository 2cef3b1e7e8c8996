/*
 * Keeps one process-wide, unowned IDefaultFiles pointer; installing replaces it and returns the
 * previous one for restoring.
 */
#include "engine/defaultfiles.h"

namespace {
IDefaultFiles* gDefaultFiles = nullptr;
}

IDefaultFiles::~IDefaultFiles() = default;

IDefaultFiles* DefaultFiles() { return gDefaultFiles; }

IDefaultFiles* InstallDefaultFiles(IDefaultFiles* Files)
{
    IDefaultFiles* previous = gDefaultFiles;
    gDefaultFiles = Files;
    return previous;
}
