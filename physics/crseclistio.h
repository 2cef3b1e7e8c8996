#pragma once
// The catalogue "CRSEC.LST" of the cross-section directory: one record of seven
// lines per usable R33 file (file name, reaction, source, kinds, atomic
// numbers, masses and Q, energy range), written by a scan of the directory
// tree and read record by record by the list builder and the kinematics
// calculator.

#include <functional>
#include <memory>
#include <string>
#include <vector>

class TCrSecData;
class TTextReader;
class TTextWriter;

// Progress window of a catalogue run with its "Stop" button. This class is the
// headless model: it keeps the counts and texts the window shows; the desktop
// derives a window from it and overrides the view hooks.
class TReactListProgressForm {
public:
    virtual ~TReactListProgressForm() = default;

    // Set by "Stop" (and when the window is destroyed); the scan reads it.
    bool Abort = false;

    // Shows the window: counts and progress 0, Abort false.
    virtual void FormShow();
    // Closes the window at the end of the run.
    virtual void Close() {}
    virtual void StopButtonClick() { Abort = true; }
    // Lets pending window messages run (the headless window has none).
    virtual void ProcessMessages() {}

    // Counts the R33 files below BaseDirName and shows the base directory.
    void SetBaseDirNameLabel(const std::string& BaseDirName);
    // One more file is being processed.
    void SetFileNameLabel(const std::string& Value);

    int NumFileNames() const { return NumFileNames_; }
    int MaxFileNames() const { return MaxFileNames_; }
    const std::string& Caption() const { return Caption_; }
    const std::string& BaseDirNameLabel() const { return BaseDirNameLabel_; }
    const std::string& FileNameLabel() const { return FileNameLabel_; }
    int Progress() const { return Progress_; }

protected:
    // Called after the texts or the progress changed (repaint at once).
    virtual void Changed() {}

private:
    int NumFileNames_ = 0;
    int MaxFileNames_ = 0;
    int Progress_ = 0;
    std::string Caption_ = "Creating List of Cross-section Data Files...";
    std::string BaseDirNameLabel_;
    std::string FileNameLabel_;
};

// The "Files Ignored" dialog: the files whose header could not be read. The
// headless dialog records its list and the number of times it was shown.
class TReactIgnoredForm {
public:
    virtual ~TReactIgnoredForm() = default;
    // Items of the list box.
    std::vector<std::string> ListBox;
    // Shows the dialog modally; returns the modal result (OK).
    virtual int ShowModal();
    int TimesShown = 0;
};

namespace Crseclistio {

// Makers of the two windows of a catalogue run; the desktop installs its own.
// Passing empty functions restores the headless windows.
using ProgressFormFactory = std::function<std::unique_ptr<TReactListProgressForm>()>;
using IgnoredFormFactory = std::function<std::unique_ptr<TReactIgnoredForm>()>;
void SetFormFactories(ProgressFormFactory Progress, IgnoredFormFactory Ignored);

// Rebuilds the catalogue "CRSEC.LST" from the R33 files below the
// cross-section directory and then below the user's cross-section folder;
// the catalogue is written into the user's folder (the shipped one stays
// read-only) and read from there first. The catalogue is replaced only when the scan ran
// to its end: after "Stop", or when the file cannot be written (reported), the
// previous catalogue stays. Returns true when a new catalogue was written.
bool WriteCrSecList();
// The catalogue the list builder reads exists.
bool CrSecListExists();

// Scans Dir (ending in a path separator) and its subfolders, subfolders
// first; appends the records to F. True when any file was ignored.
bool WriteCrSecListFromDirX(const std::string& Dir, TTextWriter& F, TReactListProgressForm& ProgressForm,
                            TReactIgnoredForm& IgnoredForm);
// The same for the R33 files directly in Dir.
bool WriteCrSecListFromDir(const std::string& Dir, TTextWriter& F, TReactListProgressForm& ProgressForm,
                           TReactIgnoredForm& IgnoredForm);

// Writes one seven-line record.
void WriteItemInCrSecList(TTextWriter& F, const TCrSecData& CrSecData);
// Reads one record into the set (without resetting it first). False when the
// record is incomplete or holds a number that cannot be read.
bool ReadItemInCrSecList(TTextReader& F, TCrSecData& CrSecData);

// The name of a cross-section file relative to its folder: behind the user's
// cross-section folder when Path starts with it, else behind the first
// occurrence of CrSecDataPath; empty when neither occurs.
std::string AbsPathToRelPath(const std::string& Path);

} // namespace Crseclistio
