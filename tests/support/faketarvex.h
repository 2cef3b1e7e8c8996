#pragma once
// A Tarvex in memory for the companions' tests: it keeps the values the
// members read and write (refusing an incident angle out of Tarvex's
// range), records every call, opens any existing file and
// writes the calculation log of each calculation that runs with LogFile on.
//
//   auto fake = std::make_unique<testsupport::TFakeTarvex>();
//   fake->Theta = 165;
//   fake->LogBuilder = [](double E, double Alpha, double Depth) { return LogText()...text; };
//   fake->Failures["CalculateSpectrum"] = {"Out of memory", false,
//                                          [](const TFakeTarvex& t) { return t.Alpha > 89; }};

#include "companions/tarvexclient/tarvexclient.h"

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

class TFakeTarvex;

// A chosen failure of a member: a member with a Boolean result (OpenAs and
// the calculations) answers false and leaves Message as LastMessage; every
// other member, and any member with Throw set, throws ETarvexCallError with
// Message. When (if given) decides per call whether the failure applies.
struct TFakeFailure {
    std::string Message;
    bool Throw = false;
    std::function<bool(const TFakeTarvex&)> When;
};

// The text of "TARVEX.LOG" after a calculation at incident Energy (keV) and
// angle Alpha (degrees) down to Depth (1e15 atoms/cm^2; the largest double
// for the whole target).
using TFakeLogBuilder = std::function<std::string(double Energy, double Alpha, double Depth)>;

// The depth argument of a calculation of the whole target.
inline constexpr double WholeTarget = std::numeric_limits<double>::max();

// A log of one reaction, "RBS 28Si(4He,4He)28Si", over depth 0 .. min(Depth,
// 500) in steps of 10, the last step the first at or past Depth (one step
// at least, 0 and 10 for the surface): detected energy 0.566·E − S·x with S = (0.3 + 300/E) /
// cos(Alpha) keV per 1e15 atoms/cm^2 (not below 0), detector resolution 15
// keV and energy resolution 15 + 0.05·x keV FWHM; so the final depth
// resolution is (15 + 0.05·x) / S where the particles still leave.
std::string FakeTarvexLog(double Energy, double Alpha, double Depth);
inline constexpr const char* FakeTarvexReaction = "RBS 28Si(4He,4He)28Si";

class TFakeTarvex : public TTarvexClient {
public:
    explicit TFakeTarvex(unsigned Classes = AllTarvexClasses);
    ~TFakeTarvex() override;

    // App
    std::string OLEUser;
    std::string FileName;
    std::string LastMessage;
    std::string Version = "6.84";
    bool Visible = true;
    bool SpectrumChanged = false;
    // Setup (degrees, keV)
    double Energy = 2000;
    double Alpha = 0;
    double Beta = 10;
    double Theta = 165;
    // put_Alpha refuses an angle outside 0 .. MaxAlpha, as Tarvex does, with
    // Tarvex's text as the error and LastMessage.
    double MaxAlpha = 89.99;
    int ForcedGeometry = -1;
    bool PUCalculation = false;
    // Calc
    bool LogFile = false;
    bool CreateSpectrum = true;
    bool DualScattering = false;
    int32_t CrossSecStraggling = 1;
    // Target: one entry per layer
    std::vector<bool> LayerRoughness = {false};
    bool SubstrateRoughness = false;

    TFakeLogBuilder LogBuilder = FakeTarvexLog;
    std::map<std::string, TFakeFailure> Failures;
    // Every call in order: the member's name and its arguments,
    // "put_Energy(1500)", "OpenAs(/tmp/a.xtvd, -1)", "Hide()".
    std::vector<std::string> Calls;
    // Number of calls of a member.
    int CallCount(const std::string& Member) const;
    // Runs when the client is released (destroyed).
    std::function<void(TFakeTarvex&)> OnRelease;

    std::string get_OLEUser() override;
    void put_OLEUser(const std::string& Value) override;
    void Hide() override;
    bool OpenAs(const std::string& FileName0, int32_t FileType) override;
    std::string get_FileName() override;
    bool CalculateSpectrum() override;
    bool CalculateSpectrumToDepth(double Depth) override;
    std::string get_LastMessage() override;
    void put_SpectrumChanged(bool Value) override;
    std::string get_Version() override;

    double get_Energy() override;
    void put_Energy(double Value) override;
    double get_Alpha() override;
    void put_Alpha(double Value) override;
    double get_Beta() override;
    void put_Beta(double Value) override;
    double SetBeta(int32_t Geometry) override;
    bool get_PUCalculation() override;
    void put_PUCalculation(bool Value) override;

    bool get_LogFile() override;
    void put_LogFile(bool Value) override;
    bool get_CreateSpectrum() override;
    void put_CreateSpectrum(bool Value) override;
    bool get_DualScattering() override;
    void put_DualScattering(bool Value) override;
    int32_t get_CrossSecStraggling() override;
    void put_CrossSecStraggling(int32_t Value) override;

    int32_t get_NumberOfLayers() override;
    bool get_HasLayerRoughness(int32_t i) override;
    void put_HasLayerRoughness(int32_t i, bool Value) override;
    bool get_HasSubstrateRoughness() override;
    void put_HasSubstrateRoughness(bool Value) override;

private:
    // Records the call, checks its class and a chosen failure: false when a
    // Boolean member is to answer false (it throws otherwise).
    bool Enter(TTarvexClass Class, const char* Member, const std::string& Arguments, bool BooleanResult = false);
    bool Calculate(double Depth);
    int32_t LayerIndex(int32_t i) const;
};

} // namespace testsupport
