#pragma once
// The command line and the running executable.
//
// The program's main() hands its arguments over with
// Ucmdlineutils::SetCommandLine(argc, argv); until then the process's own
// command line is used. Switches are "/" or "-" followed by the word, in any
// case, as a whole argument ("-register", "/Register"; not "/REGISTERX");
// the first argument (the program) is never a switch.

#include <string>
#include <vector>

namespace Ucmdlineutils {

void SetCommandLine(int argc, char** argv);
void SetCommandLine(std::vector<std::string> args); // args[0] is the program
const std::vector<std::string>& CommandLine();

// Absolute file name of the running executable; tests may set another one
// (an empty name restores the real one).
std::string ProgramFileName();
void SetProgramFileName(const std::string& fileName);

// True when an argument after the first is "/" or "-" followed by `word`
// (case ignored).
bool FindSwitch(const std::string& word);

bool DoRegister();     // REGISTER
bool DoUnregister();   // UNREGISTER
bool DoRegServer();    // REGSERVER
bool DoUnregServer();  // UNREGSERVER
// True while settings must not be written (UNREGSERVER, REGSERVER or UNREGISTER).
bool SettingsWritesSuppressed();

// True when the running executable is the main program: its file name
// (without folder) is "tarvex", with or without ".exe", in any case. Only
// then are the data directories read from and written to the settings.
bool IsTARVEX();

} // namespace Ucmdlineutils

namespace Oleutils {
// True when started by the automation runtime (EMBEDDING or AUTOMATION).
bool RunningAsOLEServer();
} // namespace Oleutils
