#pragma once
// A document handed over as a stream of bytes (e.g. by an automation client).

#include <istream>
#include <string>
#include <string_view>

namespace Streamutils {
// The whole stream from its start, decoded as UTF-8 (invalid sequences
// become U+FFFD). False, with S empty, when the stream cannot be read.
// The stream itself is left open.
bool StreamToString(std::istream& Stream, std::string& S);
// The same for bytes already in memory.
bool StreamToString(std::string_view Bytes, std::string& S);
} // namespace Streamutils
