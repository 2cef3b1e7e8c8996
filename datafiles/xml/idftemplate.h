#pragma once
// The native XML document's template "IDF_Template.xml": the skeleton of
// elements that every writer fills in place, and a check that a template file
// holds all of them.

#include "datafiles/xml/xmlio.h"

#include <string>
#include <vector>

namespace Idftemplate {

// The skeleton as indented lines, one element per line; "tarvex:" marks an
// element of the program namespace, the rest are IBA data format elements.
const std::string& Skeleton();

// The template document built from the skeleton.
TDocPtr TemplateDocument();

// Builds the template document from the skeleton and saves it; false when
// the file cannot be written.
bool WriteIDFTemplate(const std::string& fileName);

// The element paths of the skeleton that `fileName` lacks ("idf/sample/..."),
// or {"<unreadable>"} when it is no XML document with root "idf".
std::vector<std::string> MissingTemplateElements(const std::string& fileName);

} // namespace Idftemplate
