#include "physics/globals.h"

#include "physics/crsecdata.h"
#include "physics/element.h"
#include "physics/msdata.h"
#include "physics/sigmacalc.h"
#include "physics/stopdata.h"
#include "physics/universal.h"

// Start-up order: cross-section replacement lists; stopping correction and
// straggling coefficients with the empty stopping and straggling lists;
// universal screening tables; multiple-scattering model; atom data; the
// reactions SigmaCalc can compute.
void InitPhysicsGlobals()
{
    InitReplaceCrSecFiles();
    InitStoppingData();
    InitUniversal();
    InitMSData();
    InitListOfElements();
    InitSigmaCalc();
}

void DonePhysicsGlobals()
{
    DoneSigmaCalc();
    DoneListOfElements();
    DoneMSData();
    DoneUniversal();
    DoneStoppingData();
    DoneReplaceCrSecFiles();
}
