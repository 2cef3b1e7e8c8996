#pragma once
// Change notices that dialogs post to the main window (see platform/notices.h
// for how they travel). Each sender posts and returns at once; the code is a
// set of the bit flags below (0 = a plain value changed, ncEverything = all).
//
//   Umessages::SendMessageSetupChange(scProjectile | scTheta);
//
// The main window receives TChangeNoticeEvent with Message() ==
// WM_SETUP_CHANGE and Code() == the flags.

#include "platform/notices.h"

#include <cstdint>

constexpr int WM_TARGET_CHANGE = WM_APP + 1;
constexpr int WM_SETUP_CHANGE = WM_APP + 2;
constexpr int WM_CALC_CHANGE = WM_APP + 3;
constexpr int WM_FIT_PERFORM = WM_APP + 4;
constexpr int WM_PILEUP_CALCULATE = WM_APP + 5;
constexpr int WM_SMOOTH_CHANGE = WM_APP + 6;
constexpr int WM_CHI2_CHANGE = WM_APP + 7;

// Codes of every notice.
enum : int32_t {
    ncValue = 0,          // a plain value changed
    ncEverything = 65535, // a dialog was cancelled or read a file
};
// WM_TARGET_CHANGE
enum : int32_t {
    tcLayers = 1,      // layers or elements added, inserted, deleted, read, renamed
    tcStopFactors = 2, // stopping correction factors
};
// WM_SETUP_CHANGE
enum : int32_t {
    scProjectile = 1,
    scTheta = 2,       // scattering angle
    scCalibration = 4, // energy calibration
    scLiveTime = 8,    // live time, dead time or pile-up settings
    scDetectorType = 16,
};
// WM_CALC_CHANGE
enum : int32_t {
    ccIsotopes = 1,
    ccPileupModel = 2,
    ccStopping = 4,    // stopping model, high-energy stopping or outgoing step width
    ccScreening = 8,
    ccStraggling = 16, // straggling, multiple scattering or cross-section weighting
};
// WM_FIT_PERFORM
enum : int32_t {
    fpPerform = 0, // perform the fit set up in the fit dialog
};
// WM_PILEUP_CALCULATE
enum : int32_t {
    pcCalculate = 1,
    pcSubtract = 2,
};
// WM_SMOOTH_CHANGE
enum : int32_t {
    smShowHide = 1,
    smWidth = 2,
};
// WM_CHI2_CHANGE
enum : int32_t {
    c2Regions = 1,
    c2Method = 2,
};

namespace Umessages {
void SendMessageTargetChange(int Code);
void SendMessageSetupChange(int Code);
void SendMessageCalcChange(int Code);
void SendMessageFitPerform(int Code);
void SendMessagePileupCalculate(int Code);
void SendMessageSmoothChange(int Code);
void SendMessageChi2Change(int Code);
} // namespace Umessages
