#include "physics/globals.h"

#include "physics/crsecdata.h"
#include "physics/universal.h"

void InitPhysicsGlobals()
{
    InitReplaceCrSecFiles();
    InitUniversal();
}

void DonePhysicsGlobals()
{
    DoneUniversal();
    DoneReplaceCrSecFiles();
}
