#pragma once
// Start-up and shut-down of the model's program-wide objects, shared by every
// program built on the model (Tarvex, Brantel): the message service and the
// directories; replacement lists, stopping and straggling data, screening
// tables, multiple scattering and atom data; the model objects and the
// progress object; the XML binding with its namespaces, which installs the
// access to the default files. Shut-down frees them in reverse order.
//
// Programs with a desktop go on from here (desktop/startup.h): the
// simulation object with its preset and the preferences.

namespace Tarvex {

void StartupModel();
void ShutdownModel();

} // namespace Tarvex
