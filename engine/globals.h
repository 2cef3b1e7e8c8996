#pragma once
// Program-wide objects of the engine library, created and freed in start-up order.
//
// Start-up: InitEngineGlobals() after the physics globals (atom data) creates
// Projectile, Setup, Calc, Target/TargetOut, Foil, Window, Regions and then
// Status. After the data-file library's globals exist and its access to the
// default files is installed (InstallDefaultFiles), the program calls
// InitSimulate(), which creates ListOfCrSecs and Simulate and runs Preset
// (reading or writing the default setup and calculation files).

// Creates the engine library's program-wide objects (after those of the libraries below it).
void InitEngineGlobals();
// Frees them in reverse order (Simulate and ListOfCrSecs first when they exist).
void DoneEngineGlobals();
