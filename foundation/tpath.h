#pragma once
// The program's directories. Every directory ends with '/'.
//
// The program directory is the installed data tree <exe dir>/../share/tarvex/
// (also in the build tree: build/bin/tarvex -> build/share/tarvex/). Below it
// lie Atom/, Crsec/, Stop/, DLL/, UserDLL/, Default/, XML/, SigmaCalc/ and
// Tools/. The atom, cross-section and stopping data folders and the SRIM
// folder are kept in the settings of this version (values "AtomDataPath",
// "CrSecDataPath", "StopDataPath", "SRIM2003Path"), but only the main program
// reads and writes them (Ucmdlineutils::IsTARVEX); the companions always use
// the defaults.
//
// File names inside these folders are looked up through
// platform/fileresolver.h (files named in data files may differ in case).
//
// One program-wide instance `Path` (foundation/globals.h), created, set to
// its defaults and read by InitFoundationGlobals().

#include <string>

class TPath {
public:
    TPath() = default; // every field empty; SetDefault fills them

    std::string ProgramPath;
    std::string AtomDataPath;
    std::string CrSecDataPath;
    std::string StopDataPath;
    std::string DLLPath;
    std::string UserDllPath;
    std::string DefaultPath;
    std::string ManualPath;
    std::string LogFilePath;  // the temporary folder, later a document's folder
    std::string SRIM2003Path; // empty by default
    std::string XMLPath;
    std::string SigmaCalcPath;
    std::string ToolsPath;

    void SetDefault();
    // The folder the defaults hang from (<exe dir>/../share/tarvex/).
    static std::string DefaultProgramPath();
    std::string DefaultAtomDataPath() const;
    std::string DefaultCrSecDataPath() const;
    std::string DefaultStopDataPath() const;
    std::string DefaultSRIM2003Path() const;

    // Read one value from the settings: false (value unchanged) when the key
    // or the value is missing or the value is empty. A value read without a
    // trailing '/' gets one.
    bool ReadAtomDataPath();
    bool ReadCrSecDataPath();
    bool ReadStopDataPath();
    bool ReadSRIM2003Path();
    // Write one value (creating the key); true without writing while
    // REGSERVER, UNREGSERVER or UNREGISTER is on the command line; false when
    // the store cannot be written.
    bool WriteAtomDataPath();
    bool WriteCrSecDataPath();
    bool WriteStopDataPath();
    bool WriteSRIM2003Path();

    // Start-up: SetDefault; then, for the main program only, SRIM2003Path is
    // read (nothing written when missing) and the atom, cross-section and
    // stopping folders are read, each written back with its default when
    // missing or empty.
    void ReadData();
    // For the main program only: writes the four kept values (REGISTER).
    bool WriteData();

    // SRIM2003Path + "SR Module/": the folder of the SRIM stopping module.
    std::string SRIM2003ModulePath() const;
    // XMLPath + "IDF_Template.xml".
    std::string IDFTemplateFileName() const;
};
