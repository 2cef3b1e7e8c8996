#include "physics/globals.h"

void InitPhysicsGlobals()
{
}

void DonePhysicsGlobals()
{
}
