#pragma once
// What the companions (Holvanta, Grivola) call of one Tarvex instance.
//
// A TTarvexClient stands for the App, Setup, Calc and Target objects of one
// Tarvex; only the classes named at its creation are made. The members carry
// the names they have on the bus: a property X is get_X / put_X, an indexed
// one takes the index first. Every failed call throws ETarvexCallError with
// the error's text (a member of a class that was not made fails the same
// way). Destroying the client releases the instance.
//
//   std::unique_ptr<TTarvexClient> t = ...;
//   t->put_Energy(1500);
//   if (!t->CalculateSpectrum())
//       Show(t->get_LastMessage());

#include <cstdint>
#include <stdexcept>
#include <string>

// A call to Tarvex failed; what() is the error's text.
class ETarvexCallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The automation classes of Tarvex that a client may hold (bit set).
enum TTarvexClass : unsigned {
    tcApp = 1,
    tcSetup = 2,
    tcCalc = 4,
    tcTarget = 8,
};
inline constexpr unsigned AllTarvexClasses = tcApp | tcSetup | tcCalc | tcTarget;

// "App", "Setup", "Calc" or "Target".
const char* TarvexClassName(TTarvexClass Class);

class TTarvexClient {
public:
    explicit TTarvexClient(unsigned Classes) : classes_(Classes) {}
    virtual ~TTarvexClient();
    TTarvexClient(const TTarvexClient&) = delete;
    TTarvexClient& operator=(const TTarvexClient&) = delete;

    // The classes made for this client.
    unsigned Classes() const { return classes_; }
    bool HasClass(TTarvexClass Class) const { return (classes_ & Class) != 0; }

    // --- App ---
    // Name of the program that claimed the instance ("" while free, "User"
    // for one a user started).
    virtual std::string get_OLEUser() = 0;
    virtual void put_OLEUser(const std::string& Value) = 0;
    virtual void Hide() = 0;
    // Opens a document; FileType -1 picks the reader by the file's kind.
    virtual bool OpenAs(const std::string& FileName, int32_t FileType) = 0;
    // Full name of the open document ("" when none).
    virtual std::string get_FileName() = 0;
    virtual bool CalculateSpectrum() = 0;
    // Calculates down to Depth (1e15 atoms/cm^2).
    virtual bool CalculateSpectrumToDepth(double Depth) = 0;
    // Text of the last failure (reading clears it).
    virtual std::string get_LastMessage() = 0;
    virtual void put_SpectrumChanged(bool Value) = 0;
    virtual std::string get_Version() = 0;

    // --- Setup --- (energies in keV, angles in degrees)
    virtual double get_Energy() = 0;
    virtual void put_Energy(double Value) = 0;
    virtual double get_Alpha() = 0;
    virtual void put_Alpha(double Value) = 0;
    virtual double get_Beta() = 0;
    virtual void put_Beta(double Value) = 0;
    // Sets the exit angle of a standard geometry (0 IBM, 1 Cornell) for the
    // current incident and scattering angle and returns it.
    virtual double SetBeta(int32_t Geometry) = 0;
    virtual bool get_PUCalculation() = 0;
    virtual void put_PUCalculation(bool Value) = 0;

    // --- Calc ---
    virtual bool get_LogFile() = 0;
    virtual void put_LogFile(bool Value) = 0;
    virtual bool get_CreateSpectrum() = 0;
    virtual void put_CreateSpectrum(bool Value) = 0;
    virtual bool get_DualScattering() = 0;
    virtual void put_DualScattering(bool Value) = 0;
    // 1 fast, 2 accurate weighting of cross sections by straggling.
    virtual int32_t get_CrossSecStraggling() = 0;
    virtual void put_CrossSecStraggling(int32_t Value) = 0;

    // --- Target --- (layers numbered from 1)
    virtual int32_t get_NumberOfLayers() = 0;
    virtual bool get_HasLayerRoughness(int32_t i) = 0;
    virtual void put_HasLayerRoughness(int32_t i, bool Value) = 0;
    virtual bool get_HasSubstrateRoughness() = 0;
    virtual void put_HasSubstrateRoughness(bool Value) = 0;

protected:
    // Throws ETarvexCallError when the class was not made for this client.
    void Require(TTarvexClass Class, const char* Member) const;

private:
    unsigned classes_;
};

// Why Tarvex refused to open a document, taken from its LastMessage (which is
// read, and so cleared): the lines after the first, which only repeats that
// the file could not be read ("Unable to read file X."); a one-line message
// stands as it is unless it says no more than that. "" when Tarvex gave no
// reason or the question itself failed.
//
//   if (!t->OpenAs(name, -1)) {
//       const std::string why = OpenFailureReason(*t);
//       Show("Error reading file " + name + (why.empty() ? "" : "\r\n" + why));
//   }
std::string OpenFailureReason(TTarvexClient& Tarvex);
