#pragma once
// The model's texts (UTF-8) as the strings of a bus reply.

#include <QString>

#include <string>

namespace uOleAuto {

inline QString Text(const std::string& s) { return QString::fromStdString(s); }

} // namespace uOleAuto
