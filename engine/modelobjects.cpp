/*
 * Owns the program-wide model objects: InitModelObjects frees any previous set and allocates new
 * ones, DoneModelObjects frees them, and CreateTargetOut and DestroyTargetOut swap TargetOut
 * between an alias of Target and a separate object.
 */
#include "engine/modelobjects.h"

#include "engine/regions.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/setup.h"
#include "physics/target.h"

TElement* Projectile = nullptr;
TSetup* Setup = nullptr;
TCalc* Calc = nullptr;
TTarget* Target = nullptr;
TTarget* TargetOut = nullptr;
TTarget* Foil = nullptr;
TTarget* Window = nullptr;
TRegions* Regions = nullptr;

void InitModelObjects()
{
    // Freeing first lets a repeated call replace the objects instead of leaking them.
    DoneModelObjects();
    Projectile = new TElement();
    Setup = new TSetup();
    Calc = new TCalc();
    Target = new TTarget();
    TargetOut = Target;
    Foil = new TTarget();
    Window = new TTarget();
    Regions = new TRegions();
}

void DoneModelObjects()
{
    delete Projectile;
    Projectile = nullptr;
    delete Setup;
    Setup = nullptr;
    delete Calc;
    Calc = nullptr;
    // When TargetOut aliases Target, deleting both would free Target twice.
    if (TargetOut != Target)
        delete TargetOut;
    TargetOut = nullptr;
    delete Target;
    Target = nullptr;
    delete Foil;
    Foil = nullptr;
    delete Window;
    Window = nullptr;
    delete Regions;
    Regions = nullptr;
}

void CreateTargetOut()
{
    // Allocating before freeing keeps the old TargetOut in place if new throws.
    auto* created = new TTarget();
    DestroyTargetOut();
    TargetOut = created;
}

void DestroyTargetOut()
{
    if (TargetOut != Target)
        delete TargetOut;
    TargetOut = Target;
}
