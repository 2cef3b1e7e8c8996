#pragma once
// Access to the default setup and calculation files ("setup.xsetup" and
// "calc.xcalc" in the default directory).
//
// The engine does not link the data-file library. The data-file library
// implements IDefaultFiles with its native XML reader and writer (the routines
// Idfio::ReadIDFSetupFile, Idfio::ReadIDFCalcFile, Idfio::WriteIDFSetupFile and
// Idfio::WriteIDFCalcFile), and the program installs that implementation with
// InstallDefaultFiles at start-up, before TSimulate::Preset runs. Tests install a
// test double. While nothing is installed, Preset uses the built-in defaults
// without reading or writing any file and without messages.
//
// What the engine relies on:
// - ReadIDFSetupFile reads the setup and projectile parts of a native XML file
//   into Setup and Projectile (each created when the pointer is null), using
//   throwaway objects for every other part of the document. The setup's real
//   time and live time keep the values they had before the call, whether the
//   read succeeds or not. A missing or invalid file makes the reader show the
//   error titled "Unable to read file" with the text "Unable to read file " +
//   file name + "." + line break + "The file does not exist, or it is not a
//   valid IBA data format (IDF) file." through MessageDlgX, then return false.
// - ReadIDFCalcFile reads the calculation-options part into Calc (created, without
//   defaults, when null); the same result and error as above.
// - WriteIDFSetupFile writes a native XML document made from the template file
//   that holds the given setup and projectile and empty or default values for
//   every other part. False when the template cannot be read or the document
//   cannot be saved.
// - WriteIDFCalcFile likewise for the calculation options.

#include <string>

class TSetup;
class TElement;
class TCalc;

class IDefaultFiles {
public:
    virtual ~IDefaultFiles();
    virtual bool ReadIDFSetupFile(const std::string& FileName, TSetup*& Setup, TElement*& Projectile) = 0;
    virtual bool ReadIDFCalcFile(const std::string& FileName, TCalc*& Calc) = 0;
    virtual bool WriteIDFSetupFile(const std::string& TemplateFileName, const std::string& FileName, TSetup* Setup,
                                   TElement* Projectile) = 0;
    virtual bool WriteIDFCalcFile(const std::string& TemplateFileName, const std::string& FileName, TCalc* Calc) = 0;
};

// The installed implementation, or nullptr. Not owned by the engine.
IDefaultFiles* DefaultFiles();
// Installs (or with nullptr removes) the implementation; returns the previous one.
IDefaultFiles* InstallDefaultFiles(IDefaultFiles* Files);
