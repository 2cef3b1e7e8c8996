#pragma once
// Remarks a calculation makes on a model it calculates as it is, but whose
// spectrum is not what the document alone gives: the texts, empty when there
// is nothing to say. The caller shows them with its calculation.

#include <string>

struct TCalcContext;

namespace Calcremarks {

// The layers of the target, foil and window whose thickness steps leave out
// a noticeable share of their thickness distribution
// (TLayer::ShareLeftOutIsNoticeable), one line each with the share: every
// count is calculated that much too low.
std::string ThicknessStepsLeaveOut(const TCalcContext& C);

// A separate target of outgoing particles (one the document does not hold
// and does not save), named with its layers or as having none.
std::string SeparateTargetOut(const TCalcContext& C);

// The elements a correction table leaves out where the calculation's
// options use it: Chu + Yang straggling in an element of the target,
// target of outgoing particles, foil or window without a line in
// YANG_COEFF.DAT, and heavy ions (lithium on) without a line in
// LCORRHI.DAT under Chu + Yang straggling or the Andersen-Ziegler stopping.
// Such an element is calculated with the factor 1.
std::string CorrectionsNotTabulated(const TCalcContext& C);

} // namespace Calcremarks
