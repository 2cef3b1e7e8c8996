#pragma once
// Start-up and shut-down of the program-wide objects, in the order the
// program relies on: message service and directories; replacement lists,
// stopping and straggling data, screening tables, multiple scattering, atom
// data; the model objects and the progress object; the XML binding and its
// namespaces (which install the access to the default files); the
// cross-section list and the simulation object, whose preset reads the
// default setup and calculation files; the preferences. Shut-down frees them
// in reverse order. The model's part, up to the XML binding, is
// Tarvex::StartupModel() (datafiles/startup.h), which Brantel runs alone.
// An automation start shows no box: the notes of the start (all of them, in
// order) are the last message its client reads, and messages stay off.

namespace Tarvex {

void Startup();
void Shutdown();

} // namespace Tarvex
