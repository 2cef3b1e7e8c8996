#pragma once
// Program-wide objects of the physics library, created and freed in start-up order.

// Creates the physics library's program-wide objects (after those of the libraries below it).
void InitPhysicsGlobals();
// Frees them in reverse order.
void DonePhysicsGlobals();
