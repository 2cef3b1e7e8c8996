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

void TTarvexClient::Require(TTarvexClass Class, const char* Member) const
{
    if (!HasClass(Class))
        throw ETarvexCallError(std::string("The TARVEX object ") + TarvexClassName(Class) +
                               " was not created: " + Member + " is not available.");
}
