#pragma once
// Canberra AVA spectra (format 10): an XML document with the root "mcadata"
// holding the counts in its first "spectrum" element and the acquisition
// parameters in "parameter" elements.

#include "datafiles/readresult.h"

#include <string>

class TSpectrum;

namespace Uava {

// Reads a start text of the form "Mon Jul 31 10:20:30 GMT+0200 2017" as a
// date-time in universal time (the zone offset taken off); 0 when it cannot
// be read.
double AVAStrToDateTime(const std::string& text);

// Reads the AVA file named by Spectrum.FileName; fills the counts, real and
// live time (s), the pulse rise time (s) and switches pile-up rejection on.
// Failed, without a message, when the file is no AVA document.
TReadResult ReadAVAFile(TSpectrum& Spectrum, double& TReal, double& TLive, double& PulseRiseTime, bool& PUROn);

} // namespace Uava
