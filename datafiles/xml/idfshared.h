#pragma once
// What the document reader and writer share with each other and with the XML
// layer: element look-ups in the IDF and in the program's own namespace, the
// text forms of isotope masses and file names, and two constants. Included by
// their source files only.

#include "datafiles/xml/xmlio.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Uidf {

// Coulomb per elementary charge, as the documents' charges have always been
// converted to particles.
inline constexpr double kElementaryCharge = 1.602176565e-19;

} // namespace Uidf

namespace Utarvex_idf {

// Area of an elliptic aperture per product of its two axes (pi / 4).
inline constexpr double kQuarterPi = 0.7853981633974483;

// The first child `name` in the IDF namespace, and in the program's own.
inline xmlNodePtr I(xmlNodePtr n, const char* name) { return Uidf::IDFGetFirstChild(n, name); }
inline xmlNodePtr P(xmlNodePtr n, const char* name) { return Uidf::TARVEXGetFirstChild(n, name); }

// An isotope's mass as the whole mass number documents write.
inline int RoundMass(double m) { return static_cast<int>(std::nearbyint(m)); }

// A file name without its folders; both '/' and '\\' separate them.
inline std::string BareFileName(std::string name)
{
    std::replace(name.begin(), name.end(), '\\', '/');
    const size_t p = name.find_last_of('/');
    return p == std::string::npos ? name : name.substr(p + 1);
}

} // namespace Utarvex_idf
