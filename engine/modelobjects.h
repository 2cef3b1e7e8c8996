#pragma once
// The program-wide model objects: the projectile, the experimental setup, the
// calculation options, the target (and the target seen by outgoing particles),
// the detector foil, the beam window and the fit regions.
//
// They are created by InitModelObjects in start-up order (after the atom data)
// and freed by DoneModelObjects in reverse order. TargetOut is the same object
// as Target unless CreateTargetOut made a separate one.

class TElement;
class TSetup;
class TCalc;
class TTarget;
class TRegions;

extern TElement* Projectile;
extern TSetup* Setup;
extern TCalc* Calc;
extern TTarget* Target;
extern TTarget* TargetOut;
extern TTarget* Foil;
extern TTarget* Window;
extern TRegions* Regions;

// Creates the objects: Projectile, Setup, Calc (all fields zero until the
// simulation's Preset resets it), Target with TargetOut the same object, Foil,
// Window, Regions.
void InitModelObjects();
// Frees them: Projectile, Setup, Calc, TargetOut (only when separate), Target,
// Foil, Window, Regions.
void DoneModelObjects();
// Makes a new empty TTarget the TargetOut; a previous separate TargetOut is
// freed. Whoever still shows the old one (the target editor) must let go of
// it first.
void CreateTargetOut();
// Frees a separate TargetOut and makes TargetOut the same object as Target
// again; nothing happens when TargetOut already is Target.
void DestroyTargetOut();
