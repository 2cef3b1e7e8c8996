#pragma once
// The user's preferences, four groups of yes/no values kept in the settings
// of this version (each value a number, 1 true and 0 false), and the number
// of calculation threads.
//
// Each constructor sets the defaults, reads the group and, when that read
// fails (first run, or one value of the group missing or not a number),
// writes the whole group with its defaults. A failed read leaves every value
// of the group as it was before the read. Writes do nothing (and succeed)
// while REGSERVER, UNREGSERVER or UNREGISTER is on the command line.
//
// Program-wide instances PrintPreferences, DataPreferences, SavePreferences,
// AppearancePreferences and CalculationPreferences (foundation/globals.h, InitPreferenceGlobals()).

class TPrintPreferences {
public:
    TPrintPreferences();
    bool WhiteBackground;  // "White Background", default true
    bool PrintWhatVisible; // "Print What Visible", default true
    void SetDefault();
    bool ReadRegistry();
    bool WriteRegistry();
};

// Which spectrum-import formats the spectrum-data menu offers.
class TDataPreferences {
public:
    TDataPreferences();
    bool ASCIIVisible;          // "ASCII Visible", true
    bool ASCIIOneColumnVisible; // "ASCII One Column Visible", false
    bool AVAVisible;            // "AVA Visible", true
    bool CAMVisible;            // "CAM Visible", true
    bool EnergyVisible;         // "Energy Visible", true
    bool IAEAVisible;           // "IAEA Visible", false
    bool IDFVisible;            // "IDF Visible", true
    bool ORVVisible;            // "ORV Visible", false
    bool ISIVisible;            // "ISI Visible", false
    bool MCERDVisible;          // "MCERD Visible", false
    bool MPAVisible;            // "MPA Visible", true
    bool SwallowVisible;        // "Swallow Visible", false
    bool UserVisible;           // "User Visible", true
    void SetDefault();
    bool ReadRegistry();
    bool WriteRegistry();
};

class TSavePreferences {
public:
    TSavePreferences();
    bool CreateBackup; // "Create Backup", default true: each save first writes a backup
    void SetDefault();
    bool ReadRegistry();
    bool WriteRegistry();
};

// How many spectra a fit calculates at once.
class TCalculationPreferences {
public:
    TCalculationPreferences();
    // "Calculation Threads", default 1: one spectrum after the other; 0 is
    // one per core of the machine. Negative values read as 0. One is the
    // default because the spectra a fit calculates side by side are partly
    // speculative: beside other work they cost more time than they save.
    int Threads;
    void SetDefault();
    bool ReadRegistry();
    bool WriteRegistry();
};

class TAppearancePreferences {
public:
    TAppearancePreferences();
    bool ToolbarVisible;  // "Toolbar Visible", default true
    bool ProgressVisible; // "Progress Visible", default true
    void SetDefault();
    bool ReadRegistry();
    bool WriteRegistry();
};
