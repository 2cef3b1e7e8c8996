/*
 * Reads an AVA spectrum, an XML file with an "mcadata" root, into a TSpectrum plus its times and
 * PulseRiseTime. ReadAVAFile loads the file into memory and parses it. It takes the first
 * "spectrum" child's text as separated channel counts, and reads the real time, live time and
 * start time from that element's attributes. The helpers fetch trimmed attributes, element text
 * and named "parameter" values, falling back to a default when a number is absent or not finite.
 * Every refusal records its reason through Dataio::SetReadFailureReason before returning
 * TReadResult::Failed.
 */
#include "datafiles/import/ava.h"
#include "datafiles/import/dataio.h"
#include "datafiles/xml/xmlio.h"

#include "engine/spectrum.h"
#include "foundation/datetime.h"
#include "foundation/fileutils.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "foundation/stringutils.h"
#include "foundation/textio.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace Uava {

namespace {

// The vendor's elements are matched by local name, with or without the MCA
// namespace.
bool IsElement(const xmlNode* n, const char* name)
{
    return n && n->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0;
}

std::string AVAGetProperty(const xmlNode* n, const char* name)
{
    const TXmlStringPtr v(xmlGetProp(n, reinterpret_cast<const xmlChar*>(name)));
    return v ? Stringutils::Trim(reinterpret_cast<const char*>(v.get())) : std::string();
}

std::string AVAGetContent(const xmlNode* n)
{
    const TXmlStringPtr v(xmlNodeGetContent(n));
    return v ? std::string(reinterpret_cast<const char*>(v.get())) : std::string();
}

double AVAStrToFloat(const std::string& s, double def)
{
    double v;
    // A value that parses but is not finite, like inf or nan, also yields def.
    return TryStrToFloat(s, v) && std::isfinite(v) ? v : def;
}

double AVAGetParameter(const xmlNode* root, const char* name, double def)
{
    // Only direct children of root are searched, and the first parameter whose name matches
    // decides, even if its value is no number.
    for (const xmlNode* c = root->children; c; c = c->next)
        if (IsElement(c, "parameter") && AVAGetProperty(c, "name") == name)
            return AVAStrToFloat(AVAGetProperty(c, "value"), def);
    return def;
}

} // namespace

double AVAStrToDateTime(const std::string& text)
{
    // "Mon Jul 31 10:20:30 GMT+0200 2017"
    static const std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::string s = Stringutils::Trim(text);
    // The fixed layout needs at least 33 characters; every field below is cut at a fixed offset.
    if (s.size() < 33)
        return 0;
    const std::string mon = s.substr(4, 3);
    int month = 0;
    for (int i = 0; i < 12; ++i)
        if (mon == months[static_cast<size_t>(i)])
            month = i + 1;
    int day, year, hh, nn, ss, zh, zm;
    // The weekday in the first three characters is never checked; any field that is no integer, or
    // a missing "GMT", gives 0.
    if (month == 0 || !TryStrToInt(s.substr(8, 2), day) || !TryStrToInt(s.substr(11, 2), hh) ||
        !TryStrToInt(s.substr(14, 2), nn) || !TryStrToInt(s.substr(17, 2), ss) || s.substr(20, 3) != "GMT" ||
        !TryStrToInt(s.substr(24, 2), zh) || !TryStrToInt(s.substr(26, 2), zm) || !TryStrToInt(s.substr(29, 4), year))
        return 0;
    const char sign = s[23];
    if (sign != '+' && sign != '-')
        return 0;
    TDateTime value;
    if (!TryEncodeDateTime(year, month, day, hh, nn, ss, 0, value))
        return 0;
    // Local time east of Greenwich is ahead of universal time.
    const double zone = (zh * 60.0 + zm) / 1440.0;
    // The offset in days is subtracted for +: +0200 is 120/1440 of a day, so a local 10:20:30
    // becomes 08:20:30 universal time.
    return sign == '+' ? value - zone : value + zone;
}

TReadResult ReadAVAFile(TSpectrum& Spectrum, double& TReal, double& TLive, double& PulseRiseTime, bool& PUROn)
{
    // Only a regular file is read, and it is parsed from memory.
    std::string bytes;
    if (const std::string problem = Fileutils::ReadRegularFile(Spectrum.FileName, bytes, Fileutils::MaxDataFileSize);
        !problem.empty()) {
        Dataio::SetReadFailureReason(problem);
        return TReadResult::Failed;
    }
    TDocPtr doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr,
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    const xmlNode* root = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
    if (!IsElement(root, "mcadata")) {
        Dataio::SetReadFailureReason(doc ? "The root element is not \"mcadata\": this is no Canberra AVA file."
                                         : "The file is not an XML document.");
        return TReadResult::Failed;
    }
    const xmlNode* spectrum = nullptr;
    for (const xmlNode* c = root->children; c && !spectrum; c = c->next)
        if (IsElement(c, "spectrum"))
            spectrum = c;
    if (!spectrum) {
        Dataio::SetReadFailureReason("The file holds no \"spectrum\" element.");
        return TReadResult::Failed;
    }
    std::string counts = AVAGetContent(spectrum);
    // Commas, semicolons, tabs and line breaks all become spaces, so counts may be separated by
    // any mix of them.
    for (char& ch : counts)
        if (ch == ',' || ch == ';' || ch == '\t' || ch == '\r' || ch == '\n')
            ch = ' ';
    int32_t n = 0;
    size_t i = 0;
    while (i < counts.size()) {
        while (i < counts.size() && counts[i] == ' ')
            ++i;
        if (i >= counts.size())
            break;
        const size_t start = i;
        while (i < counts.size() && counts[i] != ' ')
            ++i;
        // nan and inf are taken, for the import to leave the channel out
        // with a remark; text that is no number refuses the file.
        double v = 0;
        if (!TryStrToFloat(counts.substr(start, i - start), v)) {
            Dataio::SetReadFailureReason("The count of channel " + std::to_string(n) + ", \"" +
                                         counts.substr(start, std::min<size_t>(i - start, 40)) + "\", is no number.");
            return TReadResult::Failed;
        }
        // Counts past MaxSpectrumChannel are still parsed and counted but not stored, so n ends as
        // the file's full channel count for the warning.
        if (n <= MaxSpectrumChannel)
            Spectrum.Data[static_cast<size_t>(n)] = v;
        ++n;
    }
    // HighChannel is the last stored index: 5 counts give 4, an empty spectrum gives 0, and more
    // than MaxSpectrumChannel+1 counts are capped.
    Spectrum.HighChannel = std::clamp<int32_t>(n - 1, 0, MaxSpectrumChannel);
    if (n > MaxSpectrumChannel + 1)
        MessageDlgX->ShowWarning("Too many data points",
                                 "The file contains " + std::to_string(n) + " channels. Channels > 8192 are ignored.");
    // A time the file leaves out is 0 (none); one that is no number refuses
    // the file, one that is not finite or negative the import.
    double times[2] = {0, 0};
    const char* const timeNames[2] = {"elapsed_real", "elapsed_live"};
    for (size_t k = 0; k < 2; ++k) {
        const std::string text = Stringutils::Trim(AVAGetProperty(spectrum, timeNames[k]));
        if (!text.empty() && !TryStrToFloat(text, times[k])) {
            Dataio::SetReadFailureReason(std::string("The time ") + timeNames[k] + " \"" + text.substr(0, 40) +
                                         "\" is no number.");
            return TReadResult::Failed;
        }
    }
    TReal = times[0];
    TLive = times[1];
    Spectrum.StartAcquisition = AVAStrToDateTime(AVAGetProperty(spectrum, "start"));
    // Start and end are day fractions, so TReal seconds become TReal/86400 days, e.g. 3600 s adds
    // 1/24; with no readable start, the end is that offset from 0.
    Spectrum.EndAcquisition = Spectrum.StartAcquisition + TReal / 86400.0;
    const double rise = AVAGetParameter(root, "Rise Time (\xCE\xBCs)", 0);
    const double flat = AVAGetParameter(root, "Flat Top (\xCE\xBCs)", 0);
    // Traced: rise 2 and flat 1 give (2 + 0.5) * 0.8 * 1E-6 = 2E-6; an absent parameter counts as
    // 0.
    PulseRiseTime = (rise + flat / 2) * 0.8 * 1E-6;
    // PUROn is set true for every file that reads this far.
    PUROn = true;
    return TReadResult::Ok;
}

} // namespace Uava
