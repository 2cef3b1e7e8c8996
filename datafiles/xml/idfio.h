#pragma once
// File level of the native XML format: whole documents (native ".xtvd" and
// IBA data format files of other programs), the partial files (layer, target,
// foil, window, setup, calculation options, sensitivity), the default setup
// and calculation files, and the kind of a data file by its extension.
//
// Saving never harms the previous file: the template is read into memory, the
// filled document is written to a temporary file in the destination's folder
// and renamed over the destination only when everything succeeded.

#include "datafiles/readresult.h"
#include "datafiles/xml/xmlio.h"

#include <cstdint>
#include <string>

// Kinds of data files by their extension (`TVDFileType`).
enum : int32_t {
    TVDFileTypOther = -1,
    TVDFileTypText = 0,   // old text family: ".tvd", ".tar", ".lay"
    TVDFileTypIDF = 1,    // IBA data format: ".xml", ".idf"
    TVDFileTypNative = 2, // native XML family: ".xtvd", ".xtarget", ".xlay", ...
};

class TSetup;
class TCalc;
class TElement;
class TTarget;
class TLayer;
class TSensitivity;
class TSpectrum;
class TListOfCrSecs;
class TListOfSpectra;
class TSpectrumGraphic;
class TRegions;
class IDefaultFiles;

namespace Idfio {

// Outcome of reading a document (datafiles/readresult.h). A cancelled choice
// among several spectra leaves every object as it was.
using ::TReadResult;

// Chart and smoothing settings stored with a document.
struct TChartSettings {
    double XMin = 0, XMax = 1000;
    bool XLogarithmic = false;
    double YMin = 0, YMax = 1000;
    bool YLogarithmic = false;
    bool AutoScale = false;
    bool LegendOutside = false;
    bool ElementSpectra = false;
    bool IsotopeSpectra = false;
    std::string SmoothingMethod;
    int SmoothingWindow = 0;
};

// Whether the model's reactions are chosen. Writing: a model whose choice is
// missing (`Chosen` false, `WhyNot` the reason the check before a
// calculation gives) is saved as one without a choice, whatever its list
// holds. Reading: set false, with the saved reason, for such a document.
struct TReactionChoiceState {
    bool Chosen = true;
    std::string WhyNot;
};

// The model objects a whole document fills or is written from. For reading,
// a null member stands for a scratch object whose content is discarded
// (`Regions`: nothing is read); for writing, for an empty or reset object.
struct TDocumentObjects {
    TSetup* Setup = nullptr;
    TCalc* Calc = nullptr;
    TElement* Projectile = nullptr;
    TTarget* Target = nullptr;
    TTarget* Foil = nullptr;
    TTarget* Window = nullptr;
    TListOfCrSecs* CrossSections = nullptr;
    TListOfSpectra* Spectra = nullptr;
    TSpectrumGraphic* Graphic = nullptr;
    TRegions* Regions = nullptr;
    // Null: the document's cross-section list is the choice, as it is for
    // documents written without the mark.
    TReactionChoiceState* ReactionChoice = nullptr;
};

// --- reading ---------------------------------------------------------------------
TReadResult ReadIDFFile(const std::string& fileName, TDocumentObjects& objects, TChartSettings& chart);
TReadResult ReadIDFFromMemory(const std::string& text, TDocumentObjects& objects, TChartSettings& chart);
TReadResult ReadIDF(xmlDocPtr doc, const std::string& fileName, TDocumentObjects& objects, TChartSettings& chart);
// Reads everything that belongs to one spectrum node into the objects and
// `spectrum`; the look of the node's series goes to colour, symbol, visible
// and active. False when the document or the node is null or a cross-section
// file named by the document is missing.
bool ReadIDFFileSingle(xmlDocPtr doc, xmlNodePtr node, const std::string& fileName, TDocumentObjects& objects,
                       TSpectrum& spectrum, TChartSettings& chart, int& color, int& symbol, bool& symbolVisible,
                       bool& active);

// The measured spectrum of a document alone, with the acquisition values.
TReadResult ReadIDFSpectrum(const std::string& fileName, TSpectrum& spectrum, double& realTime, double& liveTime,
                            double& pulseRiseTime, bool& purOn, double& purTime);
// Partial reads: true when the file was read; a refused file leaves the served
// object as it was. The served object is created when null.
bool ReadIDFLayerFile(const std::string& fileName, TLayer*& layer);
bool ReadIDFTargetFile(const std::string& fileName, TTarget*& target);
bool ReadIDFFoilFile(const std::string& fileName, TTarget*& foil);
bool ReadIDFWindowFile(const std::string& fileName, TTarget*& window);
bool ReadIDFSensitivityFile(const std::string& fileName, TSensitivity& sensitivity);
// The setup's real and live time keep their values.
bool ReadIDFSetupFile(const std::string& fileName, TSetup*& setup, TElement*& projectile);
bool ReadIDFCalcFile(const std::string& fileName, TCalc*& calc);

// --- writing ---------------------------------------------------------------------
// The template read into memory (null after a message when it cannot be used
// for `destination`).
TDocPtr ReadIDFTemplate(const std::string& templateFileName, const std::string& destination);
// Writes the whole document. With `backup` an existing destination is first
// copied to its backup beside it (Fileutils::BackupFileName: doc.xtvd ->
// doc.bak.xtvd, run.xml -> run.bak.xml).
bool WriteIDFFile(const std::string& templateFileName, const std::string& fileName, const TDocumentObjects& objects,
                  const TChartSettings& chart, bool backup);
bool WriteIDFLayerFile(const std::string& templateFileName, const std::string& fileName, const TLayer* layer);
bool WriteIDFTargetFile(const std::string& templateFileName, const std::string& fileName, const TTarget* target);
bool WriteIDFFoilFile(const std::string& templateFileName, const std::string& fileName, const TTarget* foil);
bool WriteIDFWindowFile(const std::string& templateFileName, const std::string& fileName, const TTarget* window);
bool WriteIDFSetupFile(const std::string& templateFileName, const std::string& fileName, const TSetup* setup,
                       const TElement* projectile);
bool WriteIDFCalcFile(const std::string& templateFileName, const std::string& fileName, const TCalc* calc);

// What a save over `fileName` would drop because the program does not keep
// it, in words ("2 further spectra, 2 molecules and 4 fit bounds
// (concentrationmin, concentrationmax)"): further spectra (beside the one a
// document holds), another program's simulations, constraints and notes that
// are not this program's, and every element holding a value that the writer
// does not write back for the model the file reads as (found by writing that
// model and comparing: molecules, fit bounds, reaction lists, the collected
// charge, data-file references, a layer's thickness variation without its
// roughness on, another program's additions to this program's document,
// ...); empty when the file holds none of these, is missing or is no IBA
// data format document. Opening a whole document names the same in its
// remarks.
std::string WhatSavingOverDrops(const std::string& fileName);

// The name the backup of `fileName` is made under before a save over it:
// its backup name (run.bak.xml) where nothing is there or a regular file
// holds the file as it is or an earlier save of this document by this
// program (holding nothing the writer does not write back for the model it
// reads as: no second value where the writer writes one, no attribute,
// comment or instruction the writer does not write there). Anything else
// there (another program's file, the original of a file saved over, a
// document with another program's additions or hand edits or of another
// name, a symbolic link wherever it points) is never replaced nor written
// through: the
// backup takes the first such name of run.bak2.xml, run.bak3.xml, ...;
// empty when none is.
// `required`: the file holds what the program does not keep; a backup that
// is only asked for goes to the backup name where that holds no file at all
// (a folder), so that the failure is reported.
std::string BackupNameFor(const std::string& fileName, bool required);

// True for a readable IBA data format document that another program wrote:
// its attributes lack our "filetype" "xtvd" and "xtvdversionnr" entries.
bool IsForeignIDFFile(const std::string& fileName);

// Kind of a data file by its extension (the TVDFileTyp constants).
int TVDFileType(const std::string& fileName);

// True when the file's first characters (after a byte-order mark and blanks)
// open an XML document: only such a file is worth the XML reader's try after
// the old text reader refused it, whose reason then stands.
bool LooksLikeXMLFile(const std::string& fileName);

// The default setup and calculation files for the engine, read and written
// with the routines above.
IDefaultFiles& DefaultFilesImplementation();

} // namespace Idfio
