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

constexpr int WM_TARGET_CHANGE = WM_APP + 1;
constexpr int WM_SETUP_CHANGE = WM_APP + 2;
constexpr int WM_CALC_CHANGE = WM_APP + 3;
constexpr int WM_FIT_PERFORM = WM_APP + 4;
constexpr int WM_PILEUP_CALCULATE = WM_APP + 5;
constexpr int WM_SMOOTH_CHANGE = WM_APP + 6;
constexpr int WM_CHI2_CHANGE = WM_APP + 7;

// Everything changed (a dialog was cancelled or read a file).
constexpr int ncEverything = 65535;
constexpr int ncValue = 0;

// WM_TARGET_CHANGE
constexpr int tcLayers = 1;      // layers or elements added, inserted, deleted, read, renamed
constexpr int tcStopFactors = 2; // stopping correction factors
// WM_SETUP_CHANGE
constexpr int scProjectile = 1;
constexpr int scTheta = 2;        // scattering angle
constexpr int scCalibration = 4;  // energy calibration
constexpr int scLiveTime = 8;     // live time, dead time or pile-up settings
constexpr int scDetectorType = 16;
// WM_CALC_CHANGE
constexpr int ccIsotopes = 1;
constexpr int ccPileupModel = 2;
constexpr int ccStopping = 4;    // stopping model, high-energy stopping or outgoing step width
constexpr int ccScreening = 8;
constexpr int ccStraggling = 16; // straggling, multiple scattering or cross-section weighting
// WM_PILEUP_CALCULATE
constexpr int pcCalculate = 1;
constexpr int pcSubtract = 2;
// WM_SMOOTH_CHANGE
constexpr int smShowHide = 1;
constexpr int smWidth = 2;
// WM_CHI2_CHANGE
constexpr int c2Regions = 1;
constexpr int c2Method = 2;

namespace Umessages {
void SendMessageTargetChange(int Code);
void SendMessageSetupChange(int Code);
void SendMessageCalcChange(int Code);
void SendMessageFitPerform(int Code);
void SendMessagePileupCalculate(int Code);
void SendMessageSmoothChange(int Code);
void SendMessageChi2Change(int Code);
} // namespace Umessages
