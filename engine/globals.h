#pragma once
// Program-wide objects of the engine library, created and freed in start-up order.

// Creates the engine library's program-wide objects (after those of the libraries below it).
void InitEngineGlobals();
// Frees them in reverse order.
void DoneEngineGlobals();
