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
// The shipped folders are read-only (installed, they belong to root). Every
// file the program writes -- generated stopping tables, the cross-section
// catalogue "CRSEC.LST", the default setup and calculation files, solid
// angles -- goes to the per-user data folder `UserDataPath`:
// $XDG_DATA_HOME/tarvex/ (default ~/.local/share/tarvex/), whatever the
// organisation and application names, with the same sub-folders Atom/,
// Crsec/, Stop/, Default/ and Tools/ (the solid angles). Reading looks there first, then in the shipped
// folder:
//   Path->FindDataFile(TDataFolder::Stop, "ZB_2_4_14.dat")  // read
//   Path->WritableDataFile(TDataFolder::Stop, "ZB_2_4_14.dat")  // write
// DefaultPath is the user's Default/ folder itself (the shipped one is
// ShippedFolder(TDataFolder::Default)).
//
// One program-wide instance `Path` (foundation/globals.h), created, set to
// its defaults and read by InitFoundationGlobals().

#include <string>

// The data folders that exist both shipped and per user.
enum class TDataFolder { Atom, CrSec, Stop, Default, Tools };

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
    // The per-user writable data folder (ends with '/').
    std::string UserDataPath;

    void SetDefault();
    // $XDG_DATA_HOME/tarvex/ as Qt finds it (GenericDataLocation).
    static std::string DefaultUserDataPath();

    // The user's folder of a kind: UserDataPath + "Atom/", "Crsec/", "Stop/",
    // "Default/" or "Tools/".
    std::string UserFolder(TDataFolder Folder) const;
    // The shipped (or configured) folder of a kind: AtomDataPath,
    // CrSecDataPath, StopDataPath, ProgramPath + "Default/" or ToolsPath.
    std::string ShippedFolder(TDataFolder Folder) const;
    // The file `Name` ('\' or '/' separated, any letter case) of a kind: the
    // user's copy when it exists, otherwise the shipped one; when neither
    // exists, the shipped folder + Name (so that messages name the usual
    // place). An absolute Name is resolved on its own.
    std::string FindDataFile(TDataFolder Folder, const std::string& Name) const;
    // Where the program writes `Name` of a kind: the user's folder + Name,
    // with the folders on the way created. Empty when they cannot be created.
    std::string WritableDataFile(TDataFolder Folder, const std::string& Name) const;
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
