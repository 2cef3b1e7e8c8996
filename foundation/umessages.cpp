/*
 * Each sender passes its own message identifier and the caller's flag code to PostChangeNotice;
 * the senders differ only in the identifier, and the code is forwarded unchanged.
 */
#include "foundation/umessages.h"

namespace Umessages {
void SendMessageTargetChange(int Code) { PostChangeNotice(WM_TARGET_CHANGE, Code); }
void SendMessageSetupChange(int Code) { PostChangeNotice(WM_SETUP_CHANGE, Code); }
void SendMessageCalcChange(int Code) { PostChangeNotice(WM_CALC_CHANGE, Code); }
void SendMessageFitPerform(int Code) { PostChangeNotice(WM_FIT_PERFORM, Code); }
void SendMessagePileupCalculate(int Code) { PostChangeNotice(WM_PILEUP_CALCULATE, Code); }
void SendMessageSmoothChange(int Code) { PostChangeNotice(WM_SMOOTH_CHANGE, Code); }
void SendMessageChi2Change(int Code) { PostChangeNotice(WM_CHI2_CHANGE, Code); }
} // namespace Umessages
