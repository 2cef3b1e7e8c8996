/*
 * An in-memory Tarvex client for tests. Every member first passes through Enter, which records the
 * call, checks its class and applies any failure chosen in Failures; the member then reads or
 * writes a plain field. A calculation writes TARVEX.LOG beside the document that OpenAs last
 * opened, but only while LogFile is on; its text comes from LogBuilder, and by default
 * FakeTarvexLog builds it from the Setup values. get_LastMessage hands over the pending message
 * and clears it.
 */
#include "support/faketarvex.h"

#include "support/logtext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>

namespace testsupport {

namespace {

// Gives the shortest text that reads back as v; this is the form in which arguments appear in
// Calls, such as "put_Energy(1500)".
std::string Num(double v)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string Bool(bool v) { return v ? "true" : "false"; }

} // namespace

std::string FakeTarvexLog(double Energy, double Alpha, double Depth)
{
    // S is the loss of detected energy per depth unit. For example, Energy 2000 and Alpha 0 give
    // 0.3 + 0.15 = 0.45.
    const double S = (0.3 + 300 / Energy) / std::cos(Alpha * std::numbers::pi / 180);
    // down to the first step at or past Depth, one step at least (as a
    // calculation to the surface still takes its first step)
    const double last = std::max(std::min(Depth, 500.0), 10.0);
    std::vector<std::vector<double>> rows;
    // The loop keeps a row while 10k < last + 10. Depth 25 gives rows 0 to 30, so the last row is
    // the first at or past 25. Depth 20 stops at 20, because the 1e-9 keeps 30 < 30 false. A
    // surface calculation (last 10) gives rows 0 and 10.
    for (int k = 0; 10.0 * k < last + 10 - 1e-9; ++k) {
        const double x = 10.0 * k;
        // The columns are depth, mean energy (0.1 keV lost per unit), detected energy, detector
        // resolution and energy resolution. Both energies are held at 0 or above.
        rows.push_back({x, std::max(Energy - 0.1 * x, 0.0), std::max(0.566 * Energy - S * x, 0.0), 15, 15 + 0.05 * x});
    }
    const TReactionBlock rbs{FakeTarvexReaction,
                             {"Detected energy [keV]", "Detector resolution [keV FWHM]",
                              "Energy resolution (straggling + detector) [keV FWHM]"}};
    return LogText()
        .Layer(1, {"Energy-loss of projectiles, mean energy [keV]"}, {rbs}, rows, 6)
        .line("End data")
        .line("Time needed for calculation (Sim): 1 ms")
        .text;
}

TFakeTarvex::TFakeTarvex(unsigned Classes) : TTarvexClient(Classes) {}

TFakeTarvex::~TFakeTarvex()
{
    // The callback runs in the destructor, so it sees the final state of the fake.
    if (OnRelease)
        OnRelease(*this);
}

int TFakeTarvex::CallCount(const std::string& Member) const
{
    // The match needs Member followed by "(". This keeps "get_Beta" from counting calls of a
    // member whose name only begins with it.
    return int(std::count_if(Calls.begin(), Calls.end(),
                             [&](const std::string& c) { return c.compare(0, Member.size() + 1, Member + "(") == 0; }));
}

bool TFakeTarvex::Enter(TTarvexClass Class, const char* Member, const std::string& Arguments, bool BooleanResult)
{
    // The call is recorded before the class check and before any failure, so even a call that then
    // throws appears in Calls.
    Calls.push_back(std::string(Member) + "(" + Arguments + ")");
    Require(Class, Member);
    auto f = Failures.find(Member);
    // The call goes ahead when no failure is set for this member, or when its When rejects this
    // call.
    if (f == Failures.end() || (f->second.When && !f->second.When(*this)))
        return true;
    // A member without a Boolean result throws, and so does any failure with Throw set. Either way
    // the member's own effect never happens.
    if (f->second.Throw || !BooleanResult)
        throw ETarvexCallError(f->second.Message);
    LastMessage = f->second.Message;
    return false;
}

int32_t TFakeTarvex::LayerIndex(int32_t i) const
{
    // Layers are numbered from 1. With the default single layer, only i = 1 is valid, and it maps
    // to index 0.
    if (i < 1 || i > int32_t(LayerRoughness.size()))
        throw ETarvexCallError("Invalid index");
    return i - 1;
}

// --- App ---

std::string TFakeTarvex::get_OLEUser()
{
    Enter(tcApp, "get_OLEUser", "");
    return OLEUser;
}

void TFakeTarvex::put_OLEUser(const std::string& Value)
{
    Enter(tcApp, "put_OLEUser", Value);
    OLEUser = Value;
}

void TFakeTarvex::Hide()
{
    Enter(tcApp, "Hide", "");
    Visible = false;
}

bool TFakeTarvex::OpenAs(const std::string& FileName0, int32_t FileType)
{
    // On a chosen failure, OpenAs answers false and leaves the failure's message as LastMessage.
    if (!Enter(tcApp, "OpenAs", FileName0 + ", " + std::to_string(FileType), true))
        return false;
    const QFileInfo info(QString::fromStdString(FileName0));
    if (!info.isFile()) {
        LastMessage = "Unable to read file " + FileName0 + ".";
        return false;
    }
    // The absolute path fixes the directory where Calculate later writes TARVEX.LOG.
    FileName = info.absoluteFilePath().toStdString();
    SpectrumChanged = false;
    return true;
}

std::string TFakeTarvex::get_FileName()
{
    Enter(tcApp, "get_FileName", "");
    return FileName;
}

// Because of the short-circuit, a chosen failure skips the calculation, so no log is written.
bool TFakeTarvex::CalculateSpectrum() { return Enter(tcApp, "CalculateSpectrum", "", true) && Calculate(WholeTarget); }

bool TFakeTarvex::CalculateSpectrumToDepth(double Depth)
{
    return Enter(tcApp, "CalculateSpectrumToDepth", Num(Depth), true) && Calculate(Depth);
}

bool TFakeTarvex::Calculate(double Depth)
{
    if (LogFile) {
        if (FileName.empty()) {
            LastMessage = "No document is open.";
            return false;
        }
        const QString log = QFileInfo(QString::fromStdString(FileName)).absoluteDir().filePath("TARVEX.LOG");
        QFile f(log);
        // Without a LogBuilder the log file is still written, but empty.
        const std::string text = LogBuilder ? LogBuilder(Energy, Alpha, Depth) : std::string();
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(text.data(), qint64(text.size())) != qint64(text.size())) {
            LastMessage = "Unable to write file " + log.toStdString() + ".";
            return false;
        }
    }
    // With CreateSpectrum off, SpectrumChanged keeps its earlier value.
    if (CreateSpectrum)
        SpectrumChanged = true;
    return true;
}

std::string TFakeTarvex::get_LastMessage()
{
    Enter(tcApp, "get_LastMessage", "");
    std::string m;
    // The swap empties LastMessage, so a second read returns "".
    m.swap(LastMessage);
    return m;
}

void TFakeTarvex::put_SpectrumChanged(bool Value)
{
    Enter(tcApp, "put_SpectrumChanged", Bool(Value));
    SpectrumChanged = Value;
}

std::string TFakeTarvex::get_Version()
{
    Enter(tcApp, "get_Version", "");
    return Version;
}

// --- Setup ---

double TFakeTarvex::get_Energy()
{
    Enter(tcSetup, "get_Energy", "");
    return Energy;
}

void TFakeTarvex::put_Energy(double Value)
{
    Enter(tcSetup, "put_Energy", Num(Value));
    Energy = Value;
}

double TFakeTarvex::get_Alpha()
{
    Enter(tcSetup, "get_Alpha", "");
    return Alpha;
}

void TFakeTarvex::put_Alpha(double Value)
{
    Enter(tcSetup, "put_Alpha", Num(Value));
    // The negated test also refuses NaN.
    if (!(Value >= 0 && Value <= MaxAlpha)) {
        LastMessage = "The incident angle must be in the range 0° to " + Num(MaxAlpha) + "°, not " + Num(Value);
        throw ETarvexCallError(LastMessage);
    }
    Alpha = Value;
}

double TFakeTarvex::get_Beta()
{
    Enter(tcSetup, "get_Beta", "");
    return Beta;
}

void TFakeTarvex::put_Beta(double Value)
{
    Enter(tcSetup, "put_Beta", Num(Value));
    Beta = Value;
}

double TFakeTarvex::SetBeta(int32_t Geometry)
{
    Enter(tcSetup, "SetBeta", std::to_string(Geometry));
    const double rad = 0.017453292519943295;
    const double a = Alpha * rad, t = Theta * rad;
    double beta = -std::numbers::pi / 2;
    // With Alpha 0 and Theta 165, geometry 0 gives |180 − 165| = 15°. Geometry 1 gives acos(−cos
    // 165°) = 15°. Any other geometry gives −90°. The clamp keeps rounding from pushing acos
    // outside [−1, 1].
    if (Geometry == 0)
        beta = std::fabs(std::numbers::pi - (a + t));
    else if (Geometry == 1)
        beta = std::acos(std::clamp(-std::cos(a) * std::cos(t), -1.0, 1.0));
    Beta = beta * 57.29577951308232;
    ForcedGeometry = Geometry;
    return Beta;
}

bool TFakeTarvex::get_PUCalculation()
{
    Enter(tcSetup, "get_PUCalculation", "");
    return PUCalculation;
}

void TFakeTarvex::put_PUCalculation(bool Value)
{
    Enter(tcSetup, "put_PUCalculation", Bool(Value));
    PUCalculation = Value;
}

// --- Calc ---

bool TFakeTarvex::get_LogFile()
{
    Enter(tcCalc, "get_LogFile", "");
    return LogFile;
}

void TFakeTarvex::put_LogFile(bool Value)
{
    Enter(tcCalc, "put_LogFile", Bool(Value));
    LogFile = Value;
}

bool TFakeTarvex::get_CreateSpectrum()
{
    Enter(tcCalc, "get_CreateSpectrum", "");
    return CreateSpectrum;
}

void TFakeTarvex::put_CreateSpectrum(bool Value)
{
    Enter(tcCalc, "put_CreateSpectrum", Bool(Value));
    CreateSpectrum = Value;
}

bool TFakeTarvex::get_DualScattering()
{
    Enter(tcCalc, "get_DualScattering", "");
    return DualScattering;
}

void TFakeTarvex::put_DualScattering(bool Value)
{
    Enter(tcCalc, "put_DualScattering", Bool(Value));
    DualScattering = Value;
}

int32_t TFakeTarvex::get_CrossSecStraggling()
{
    Enter(tcCalc, "get_CrossSecStraggling", "");
    return CrossSecStraggling;
}

void TFakeTarvex::put_CrossSecStraggling(int32_t Value)
{
    Enter(tcCalc, "put_CrossSecStraggling", std::to_string(Value));
    CrossSecStraggling = Value;
}

// --- Target ---

int32_t TFakeTarvex::get_NumberOfLayers()
{
    Enter(tcTarget, "get_NumberOfLayers", "");
    // The layer count is the size of LayerRoughness, so a test resizes that vector to change the
    // number of layers.
    return int32_t(LayerRoughness.size());
}

bool TFakeTarvex::get_HasLayerRoughness(int32_t i)
{
    Enter(tcTarget, "get_HasLayerRoughness", std::to_string(i));
    // LayerIndex throws before the vector is indexed, so an out-of-range i never reaches
    // LayerRoughness.
    return LayerRoughness[size_t(LayerIndex(i))];
}

void TFakeTarvex::put_HasLayerRoughness(int32_t i, bool Value)
{
    Enter(tcTarget, "put_HasLayerRoughness", std::to_string(i) + ", " + Bool(Value));
    LayerRoughness[size_t(LayerIndex(i))] = Value;
}

bool TFakeTarvex::get_HasSubstrateRoughness()
{
    Enter(tcTarget, "get_HasSubstrateRoughness", "");
    return SubstrateRoughness;
}

void TFakeTarvex::put_HasSubstrateRoughness(bool Value)
{
    Enter(tcTarget, "put_HasSubstrateRoughness", Bool(Value));
    SubstrateRoughness = Value;
}

} // namespace testsupport
