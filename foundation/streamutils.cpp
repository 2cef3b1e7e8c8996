/*
 * Decodes a byte buffer through QString into UTF-8 text; the stream overload rewinds the stream,
 * copies all its bytes and hands them to the buffer overload.
 */
#include "foundation/streamutils.h"

#include <QString>

#include <sstream>

namespace Streamutils {

bool StreamToString(std::string_view Bytes, std::string& S)
{
    S = QString::fromUtf8(Bytes.data(), qsizetype(Bytes.size())).toStdString();
    return true;
}

bool StreamToString(std::istream& Stream, std::string& S)
{
    S.clear();
    try {
        Stream.clear();
        Stream.seekg(0, std::ios::beg);
        if (!Stream)
            return false;
        std::ostringstream ss;
        // An empty stream skips the rdbuf copy, which would otherwise insert nothing and set
        // failbit on ss.
        if (Stream.peek() != std::char_traits<char>::eof())
            ss << Stream.rdbuf();
        if (Stream.bad())
            return false;
        return StreamToString(ss.str(), S);
    } catch (...) {
        S.clear();
        return false;
    }
}

} // namespace Streamutils
