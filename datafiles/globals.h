#pragma once
// Program-wide objects of the datafiles library, created and freed in start-up order.

// Creates the datafiles library's program-wide objects (after those of the libraries below it).
void InitDatafilesGlobals();
// Frees them in reverse order.
void DoneDatafilesGlobals();
