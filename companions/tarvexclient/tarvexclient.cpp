#include "companions/tarvexclient/tarvexclient.h"

const char* TarvexClassName(TTarvexClass Class)
{
    switch (Class) {
    case tcApp: return "App";
    case tcSetup: return "Setup";
    case tcCalc: return "Calc";
    case tcTarget: return "Target";
    }
    return "";
}

TTarvexClient::~TTarvexClient() = default;

std::string OpenFailureReason(TTarvexClient& Tarvex)
{
    std::string message;
    try {
        message = Tarvex.get_LastMessage();
    } catch (const ETarvexCallError&) {
        return {};
    }
    const auto trim = [](std::string s) {
        const char* space = " \t\r\n";
        const size_t first = s.find_first_not_of(space);
        if (first == std::string::npos)
            return std::string();
        return s.substr(first, s.find_last_not_of(space) - first + 1);
    };
    const size_t lineEnd = message.find('\n');
    if (lineEnd != std::string::npos)
        return trim(message.substr(lineEnd + 1));
    message = trim(message);
    // The message service puts the box's title before its text; a reader's
    // refusal without a reason then reads "Unable to read file Unable to read file X.".
    if (message.rfind("Unable to read file", 0) == 0)
        return {};
    return message;
}

void TTarvexClient::Require(TTarvexClass Class, const char* Member) const
{
    if (!HasClass(Class))
        throw ETarvexCallError(std::string("The TARVEX object ") + TarvexClassName(Class) +
                               " was not created: " + Member + " is not available.");
}
