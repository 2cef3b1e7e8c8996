#include "engine/simfit.h"

#include "engine/fitresult.h"
#include "engine/calccontext.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "engine/parallelcalc.h"
#include "engine/regions.h"
#include "engine/simplexfit.h"
#include "engine/simulate.h"
#include "engine/spectrum.h"
#include "engine/status.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/element.h"
#include "physics/isotope.h"
#include "physics/crsecdata.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Simfit {

namespace {

TFitSummary& Summary()
{
    static TFitSummary s;
    return s;
}

// Channel range of region r for the chi-square: its lower bound (at least
// 1) to the smaller of its upper bound and the measured spectrum's
// HighChannel; empty when lo > hi. A region typed backwards (MinChannel
// above MaxChannel) is the region between its bounds, as the dialogs swap it.
// The simulated spectrum does not shorten a region: its channels above its
// HighChannel count as empty.
std::pair<int32_t, int32_t> RegionRange(int32_t r, int32_t HighE)
{
    const TRegion& reg = Regions->Region(r);
    const int32_t lo = std::max(std::min(reg.MinChannel(), reg.MaxChannel()), 1);
    const int32_t hi = std::min({std::max(reg.MinChannel(), reg.MaxChannel()), HighE, MaxSpectrumChannel});
    return {lo, hi};
}

// Counts of channel ch of the simulated spectrum S (0 above its HighChannel).
double SimulatedCounts(const TSpectrum& S, int32_t ch) { return ch <= S.HighChannel ? S.Data[size_t(ch)] : 0.0; }

// The data points of the measured spectrum E: channels left out of it
// (TSpectrum::LeaveOut) are no data points, and a region of them alone none.
int32_t DataPoints(const TSpectrum& E, int32_t Chi2Method)
{
    const int32_t HighE = E.HighChannel;
    if (Chi2Method == 1) {
        std::vector<std::pair<int32_t, int32_t>> ranges;
        for (int32_t r = 1; r <= Regions->NumRegions(); ++r) {
            const auto range = RegionRange(r, HighE);
            if (range.first <= range.second && std::find(ranges.begin(), ranges.end(), range) == ranges.end() &&
                E.NumLeftOut(range.first, range.second) <= range.second - range.first)
                ranges.push_back(range);
        }
        return int32_t(ranges.size());
    }
    std::vector<bool> used(size_t(NumSpectrumChannels), false);
    int32_t n = 0;
    for (int32_t r = 1; r <= Regions->NumRegions(); ++r) {
        const auto [lo, hi] = RegionRange(r, HighE);
        for (int32_t ch = lo; ch <= hi; ++ch)
            if (!used[size_t(ch)] && !E.IsLeftOut(ch)) {
                used[size_t(ch)] = true;
                ++n;
            }
    }
    return n;
}

double Weight(double counts) { return counts > 4 ? 1.0 / counts : 0.25; }

// Calls Term(measured, simulated) for every term of the chi-square of Sim
// against Measured: each channel of each region (method 0), or each region's
// integrals (method 1), without the channels the measurement left out; a
// term's weight is Weight(measured).
template <class TTerm>
void ForEachTerm(const TSpectrum& Measured, const TSpectrum& Sim, int32_t Chi2Method, TTerm&& Term)
{
    for (int32_t r = 1; r <= Regions->NumRegions(); ++r) {
        const auto [lo, hi] = RegionRange(r, Measured.HighChannel);
        if (Chi2Method == 1) {
            double se = 0, ss = 0;
            for (int32_t ch = lo; ch <= hi; ++ch) {
                if (Measured.IsLeftOut(ch))
                    continue;
                se += Measured.Data[size_t(ch)];
                ss += SimulatedCounts(Sim, ch);
            }
            Term(se, ss);
        } else {
            for (int32_t ch = lo; ch <= hi; ++ch)
                if (!Measured.IsLeftOut(ch))
                    Term(Measured.Data[size_t(ch)], SimulatedCounts(Sim, ch));
        }
    }
}

// The calibration that "Energy calibration" fits: the per-ion calibration of
// a detected particle when one is in use (the projectile's before the
// others'), since the calculation places that particle's counts with it;
// else the general one. Every other calibration that held the same values at
// the start of the fit (a document with one calibration naming its ion sets
// the general and that ion's alike) moves with it, so that the energy axis
// and the data reader follow. The quadratic term is not fitted.
class TFittedCalibration {
public:
    TFittedCalibration()
    {
        if (!Setup)
            return;
        const TCalibration& cal = Setup->Calibration;
        const int32_t maxZ = TCalibration::MaxZ;
        std::vector<int32_t> detected;
        if (Projectile && Projectile->Z >= 0 && Projectile->Z <= maxZ)
            detected.push_back(Projectile->Z);
        for (int32_t l = 1; Target && l <= Target->NumLayers(); ++l) {
            const TLayer& layer = Target->Layer(l);
            for (int32_t el = 1; el <= layer.NumElements(); ++el) {
                const TElement& e = layer.Element(el);
                for (int32_t i = 1; i <= e.NumIsotopes; ++i) {
                    const TIsotope* iso = e.Isotope[size_t(i)].get();
                    for (int32_t k = 1; iso && k <= iso->NumCrSecs; ++k) {
                        const TCrSecData* d = iso->CrSecData[size_t(k)];
                        if (d && d->ZB >= 0 && d->ZB <= maxZ &&
                            std::find(detected.begin(), detected.end(), d->ZB) == detected.end())
                            detected.push_back(d->ZB);
                    }
                }
            }
        }
        for (int32_t z : detected)
            if (z > 0 && cal.UseElementCalibration[size_t(z)]) {
                FZ = z;
                break;
            }
        const double a0 = a(cal), b0 = b(cal);
        const double c0 = FZ == 0 ? cal.c() : cal.ElementCalibration[size_t(FZ)].c();
        FGeneral = FZ == 0 || (cal.a() == a0 && cal.b() == b0 && cal.c() == c0);
        for (int32_t z = 0; z <= maxZ; ++z) {
            const TCalibrationData& d = cal.ElementCalibration[size_t(z)];
            if (cal.UseElementCalibration[size_t(z)] && d.a() == a0 && d.b() == b0 && d.c() == c0)
                FIons.push_back(z);
        }
    }

    double a(const TCalibration& cal) const { return FZ == 0 ? cal.a() : cal.ElementCalibration[size_t(FZ)].a(); }
    double b(const TCalibration& cal) const { return FZ == 0 ? cal.b() : cal.ElementCalibration[size_t(FZ)].b(); }
    void Set_a(TCalibration& cal, double v) const
    {
        if (FGeneral)
            cal.Set_a(v);
        for (int32_t z : FIons)
            cal.ElementCalibration[size_t(z)].Set_a(v);
    }
    void Set_b(TCalibration& cal, double v) const
    {
        if (FGeneral)
            cal.Set_b(v);
        for (int32_t z : FIons)
            cal.ElementCalibration[size_t(z)].Set_b(v);
    }
    // "general", "He", "He and general"
    std::string Name() const
    {
        if (FZ == 0)
            return "general";
        std::string name = ListOfElements ? ListOfElements->ElementName(FZ) : "Z=" + std::to_string(FZ);
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        while (!name.empty() && name.front() == ' ')
            name.erase(name.begin());
        return FGeneral ? name + " and general" : name;
    }

private:
    int32_t FZ = 0;
    bool FGeneral = true;
    std::vector<int32_t> FIons;
};

std::string Label(int32_t kind, int32_t layerNr, const std::string& calibration);

// The model of the fit: reads and writes the chosen parameters of Setup and
// Target and runs one calculation per chi-square.
class TModelFit : public TSpectrumFitProblem {
public:
    TModelFit(std::vector<int32_t> kinds, int32_t layerNr, int32_t method, const TSpectrum& measured, bool fitParticles,
              TFittedCalibration calibration)
        : TSpectrumFitProblem(CalculationThreads()), FKinds(std::move(kinds)), FLayerNr(layerNr), FMethod(method),
          FMeasured(measured), FFitParticles(fitParticles), FCalibration(std::move(calibration)),
          FDataPoints(Simfit::DataPoints(measured, method))
    {
        for (int32_t r = 1; r <= Regions->NumRegions(); ++r) {
            const auto [lo, hi] = RegionRange(r, measured.HighChannel);
            if (lo <= hi)
                FTopChannel = std::max(FTopChannel, hi);
        }
        FStart.resize(FKinds.size());
        for (size_t p = 0; p < FKinds.size(); ++p)
            FStart[p] = Get(FKinds[p]);
    }

    // Chi-square of the values at the start of the fit: its first spectrum,
    // whether the start is prepared or the simplex's first vertex (NaN until
    // then).
    double StartChi2() const { return FStartChi2; }
    // Iterations of the simplex runs so far (each run counts its own from
    // "Fitting step 0...").
    int32_t IterationsSeen() const { return FRunsIterations + FRunIterations; }
    // From here on the status says "Calculating fit errors...", also in the
    // re-fits of the error estimate, and no iterations are counted.
    void BeginErrorEstimate() { FErrorEstimate = true; }

    double Chi2(const std::vector<double>& x, bool& Aborted) override
    {
        const double y = TSpectrumFitProblem::Chi2(x, Aborted);
        if (!Aborted && std::isnan(FStartChi2) && x == FStart)
            FStartChi2 = ProfilingNdO() ? UnprofiledChi2(x) : y;
        return y;
    }

    std::vector<double> Chi2Many(const std::vector<std::vector<double>>& X, bool& Aborted) override
    {
        std::vector<double> y = TSpectrumFitProblem::Chi2Many(X, Aborted);
        if (!Aborted && std::isnan(FStartChi2))
            for (size_t j = 0; j < X.size() && j < y.size(); ++j)
                if (X[j] == FStart) {
                    FStartChi2 = ProfilingNdO() ? UnprofiledChi2(X[j]) : y[j];
                    break;
                }
        return y;
    }

    int32_t NumParameters() const override { return int32_t(FKinds.size()); }
    // The parameters the simplex moves (one may be held at its value).
    int32_t FittedParameters = 0;

    std::vector<double> Values() override
    {
        std::vector<double> x(FKinds.size());
        for (size_t p = 0; p < FKinds.size(); ++p)
            x[p] = Get(FKinds[p]);
        return x;
    }

    bool MayBeNegative(int32_t p) const override { return FKinds[size_t(p)] == 2; }

    // The calibration by three channels' worth (the slope at the highest
    // channel of the regions, the offset anywhere), whatever its value; a
    // tenth of the value for the others, a roughness by at least 1, an
    // element's amount by at least a hundredth of the layer's thickness: a
    // value of 0 moves as well.
    double FirstStep(int32_t p, const std::vector<double>& x) const override
    {
        const double d = 0.1 * std::fabs(x[size_t(p)]);
        const int32_t kind = FKinds[size_t(p)];
        double slope = 0;
        for (size_t k = 0; k < FKinds.size(); ++k)
            if (FKinds[k] == 1)
                slope = x[k];
        if (!(slope > 0))
            slope = FCalibration.a(Setup->Calibration);
        switch (kind) {
        case 1: return slope > 0 ? 3 * slope / double(std::max(FTopChannel, 1)) : 1e-3;
        case 2: return slope > 0 ? 3 * slope : 1.0;
        case 3: return d > 0 ? d : 1e-3 * std::max(Setup->NdO, 1.0);
        case 4: return std::max(d, 1.0);
        default: {
            double thickness = 0;
            for (size_t k = 0; k < FKinds.size(); ++k)
                if (FKinds[k] > 4)
                    thickness += std::fabs(x[k]);
            return std::max({d, 0.01 * thickness, 1e-4});
        }
        }
    }

    int32_t DataPoints() const override { return FDataPoints; }

    // NdO scaled to the counts of the regions when it is free; the start is
    // the result when NdO is the only free parameter.
    bool PrepareStart(int32_t Held, bool& Aborted) override
    {
        int32_t posNdO = -1, numFree = 0;
        for (size_t p = 0; p < FKinds.size(); ++p)
            if (int32_t(p) != Held) {
                ++numFree;
                if (FKinds[p] == 3)
                    posNdO = int32_t(p);
            }
        // a profiled NdO is at its best at every point already
        if (!FFitParticles || posNdO < 0 || ProfilingNdO())
            return false;
        // the spectrum of the start, calculated just before, when it is kept
        double sumE = 0, sumS = 0;
        const bool atStart = Values() == FStart;
        auto sums = [&](const TSpectrum& S) {
            if (atStart && std::isnan(FStartChi2))
                FStartChi2 = Chi2OfSpectra(FMeasured, S, FMethod);
            // the channels of the chi-square (the region integrals add the
            // same), without those the measurement left out
            ForEachTerm(FMeasured, S, 0, [&](double e, double s) {
                sumE += e;
                sumS += s;
            });
        };
        if (const TSpectrum* kept = KeptSpectrum(Values())) {
            sums(*kept);
        } else {
            if (Pump()) {
                Aborted = true;
                return false;
            }
            Aborted = !Calculate([&] { sums(*Spectrum); });
            if (Aborted) {
                NoteAborted();
                return false;
            }
        }
        // (a start only: the simplex goes on from it, and keeps the start
        // where that is better)
        if (sumE > 0 && sumS > 0 && Setup->NdO > 0)
            Setup->NdO = Setup->NdO * sumE / sumS;
        return false;
    }

    std::string ParameterName(int32_t p) const override
    {
        std::string name = Label(FKinds[size_t(p)], FLayerNr, FCalibration.Name());
        while (!name.empty() && (name.back() == ' ' || name.back() == ':'))
            name.pop_back();
        return name;
    }

    void ShowStatus(const std::string& Text) override
    {
        // "Fitting step i...": a run's iteration i; step 0 starts a run
        static const std::string step = "Fitting step ";
        const bool isStep = Text.rfind(step, 0) == 0;
        const int32_t i = isStep ? std::atoi(Text.c_str() + step.size()) : 0;
        if (FErrorEstimate) {
            // the re-fits of the error estimate are a part of it
            if (Status)
                Status->Show(isStep && i > 0 ? "Calculating fit errors: re-fit step " + std::to_string(i) + "..."
                                             : std::string("Calculating fit errors..."));
            return;
        }
        if (isStep) {
            if (i == 0) {
                FRunsIterations += FRunIterations;
                FRunIterations = 0;
            } else {
                FRunIterations = std::max(FRunIterations, i);
            }
        }
        if (Status)
            Status->Show(Text);
    }

private:
    double Get(int32_t kind) const
    {
        switch (kind) {
        case 1: return FCalibration.a(Setup->Calibration);
        case 2: return FCalibration.b(Setup->Calibration);
        case 3: return Setup->NdO;
        case 4: return Target->Layer(FLayerNr).s2;
        default: return Target->Layer(FLayerNr).GetElementAmount(kind - 4);
        }
    }
    void Set(TCalcContext& C, int32_t kind, double v) const
    {
        switch (kind) {
        case 1: FCalibration.Set_a(C.Setup->Calibration, v); break;
        case 2: FCalibration.Set_b(C.Setup->Calibration, v); break;
        case 3: C.Setup->NdO = v; break;
        case 4: C.Target->Layer(FLayerNr).s2 = v; break;
        default: C.Target->Layer(FLayerNr).SetElementAmount(kind - 4, v); break;
        }
    }

protected:
    void Apply(TCalcContext& C, const std::vector<double>& x) override
    {
        for (size_t p = 0; p < FKinds.size(); ++p)
            Set(C, FKinds[p], x[p]);
    }
    double Chi2OfSpectrum(const TSpectrum& S) const override { return Chi2OfSpectra(FMeasured, S, FMethod); }
    bool CanProfileNdO() const override { return true; }
    // The factor k >= 0 of the lowest sum of w (e - k s)^2: sum w e s / sum w s^2
    // (1 where the regions hold no calculated counts).
    double ProfiledChi2OfSpectrum(const TSpectrum& S, double& Factor) const override
    {
        double es = 0, ss = 0;
        ForEachTerm(FMeasured, S, FMethod, [&](double e, double s) {
            es += Weight(e) * e * s;
            ss += Weight(e) * s * s;
        });
        Factor = ss > 0 ? std::max(es / ss, 0.0) : 1.0;
        if (!std::isfinite(Factor))
            Factor = 1;
        const double k = Factor;
        double chi2 = 0;
        ForEachTerm(FMeasured, S, FMethod, [&](double e, double s) {
            const double d = e - k * s;
            chi2 += Weight(e) * d * d;
        });
        return chi2;
    }
    // The end point of a fit about to converge is judged by itself, however
    // the fit came there and whatever the start held: the point is no result
    // where the fitted layer's amounts went to 0 (below 1e-4 of the start's)
    // from a start that held some (the layer has vanished), or where in a fit region the model's signal
    // does not lie under the measured signal (JudgeRegion: the model holds
    // next to nothing of a measured signal, or its signal sits where the
    // measurement has little). A model whose signal lies under the measured
    // one converges at its minimum however much of a background or a peak it
    // lacks stays unexplained, and says how much (UnexplainedShare). The
    // start is asked only for the words of a failure: what its spectrum held
    // in the region, and whether the fitted calibration took the signal away
    // (LossCause).
    std::string EndFinding(const std::vector<double>& x, bool& Aborted) override
    {
        Aborted = false;
        const TSpectrum* S = SpectrumOfPoint(x, Aborted);
        if (!S)
            return std::string();
        FSums = SumsOf(*S);
        FSumsX = x;
        // what each region shows, taken before any other spectrum replaces S
        const std::vector<TRegionFinding> found = FindingsOf(*S);
        const TSums end = FSums;
        const double measured = Total(end.e), calculated = Total(end.s);
        const std::string holding = "the calculated spectrum holds " + CountText(calculated) + " of the " +
                                    CountText(measured) + " measured counts in the fit regions";

        // the varied layer has vanished
        double amountEnd = 0, amountStart = 0;
        std::string amounts;
        for (size_t p = 0; p < FKinds.size(); ++p)
            if (FKinds[p] > 4) {
                amountEnd += std::fabs(x[p]);
                amountStart += std::fabs(FStart[p]);
                amounts += std::string(amounts.empty() ? "" : ", ") + ParameterName(int32_t(p)).substr(7) + " " +
                           NumberText(FStart[p]);
            }
        if (amountStart > 0 && amountEnd <= 1e-4 * amountStart)
            return "The amount of layer " + std::to_string(FLayerNr) + " went to 0 (the fit started from " + amounts +
                   "): its signal has vanished, and " + holding +
                   " - check the energy calibration, the regions and the start values";

        for (size_t r = 0; r < found.size(); ++r) {
            const TRegionFinding& f = found[r];
            if (f.Kind == TRegionKind::Sound)
                continue;
            const auto [lo, hi] = RegionRange(int32_t(r + 1), MaxSpectrumChannel);
            const std::string region = "fit region " + std::to_string(r + 1) + " (channels " + std::to_string(lo) +
                                       " to " + std::to_string(hi) + ")";
            if (f.Kind == TRegionKind::Misplaced)
                return CountText(f.Above) + " of the " + CountText(f.Calculated) +
                       " counts the calculated spectrum holds in " + region +
                       " lie above the measured counts by more than twice their error, and only " + CountText(f.Under) +
                       " of the " + CountText(f.Measured) +
                       " measured counts there lie under it: the model's signal sits where the measurement has "
                       "little - check the energy calibration, the layers and the start values";
            return "The calculated spectrum holds " + CountText(f.Calculated) + " counts in " + region +
                   " and covers " + CountText(f.Covered) + " of the " + CountText(f.Signal) +
                   " measured counts above the measurement's level there (" + NumberText(f.Level) +
                   " per channel): " + LossCause(x, r, f.Calculated, Aborted);
        }
        return std::string();
    }
    // A model that holds fewer counts in all the regions together than the
    // error of the measured counts there has no signal a fit could go on
    // with: a look at the curvature there ends the fit, judged as its end.
    std::string Hopeless(const std::vector<double>& x, bool& Aborted) override
    {
        Aborted = false;
        const TSums* at = SumsAt(x);
        if (!at)
            return std::string();
        const double e = Total(at->e), s = Total(at->s);
        if (!(e > 0) || s >= std::sqrt(e))
            return std::string();
        return EndFinding(x, Aborted);
    }
    // Parameters that change nothing: where the calculated spectrum holds
    // (next to) no counts in the regions, that is why.
    std::string NoChangeFinding(const std::vector<double>& x) override
    {
        const TSums* at = SumsAt(x);
        if (!at)
            return std::string();
        const double e = Total(at->e), s = Total(at->s);
        if (!(e > 0) || s >= 1e-6 * e)
            return std::string();
        return "the calculated spectrum holds " + CountText(s) + " counts in them, where the measurement holds " +
               CountText(e) + " - check the energy calibration, the regions and the start values";
    }

public:
    // The share (0..1) of the measured counts in the regions that the model
    // at x (the end of the fit, judged by EndFinding) leaves unexplained,
    // where that is more than half; 0 otherwise or where x was not judged.
    // Measured and Calculated: the counts.
    double UnexplainedShare(const std::vector<double>& x, double& Measured, double& Calculated)
    {
        const TSums* at = SumsAt(x);
        Measured = at ? Total(at->e) : 0.0;
        Calculated = at ? Total(at->s) : 0.0;
        if (!(Measured > 0) || Calculated >= 0.5 * Measured)
            return 0;
        return (Measured - std::max(Calculated, 0.0)) / Measured;
    }

protected:
    bool ResidualsOfSpectrum(const TSpectrum& S, std::vector<double>& R) const override
    {
        R.clear();
        ForEachTerm(FMeasured, S, FMethod, [&](double e, double s) { R.push_back(std::sqrt(Weight(e)) * (e - s)); });
        return true;
    }
    void ShowBestChi2(double Chi2) override
    {
        if (Status)
            Status->ShowFitChi2(Chi2, FDataPoints, FittedParameters);
    }
    int32_t NdOParameter() const override
    {
        for (size_t p = 0; p < FKinds.size(); ++p)
            if (FKinds[p] == 3)
                return int32_t(p);
        return -1;
    }

private:
    // The measured (e) and calculated (s) counts of each region, without the
    // channels the measurement left out.
    struct TSums {
        std::vector<double> e, s;
    };
    // The measured (e) and calculated (s) counts of the channels of region r
    // that the measurement did not leave out; Beyond (where asked for) the
    // calculated counts of the region's channels above the measured
    // spectrum's last channel, which were never measured (the chi-square
    // leaves them out, but a calculated signal there lies where nothing was
    // measured).
    void ChannelsOf(const TSpectrum& S, int32_t r, std::vector<double>& e, std::vector<double>& s,
                    std::vector<double>* Beyond = nullptr) const
    {
        e.clear();
        s.clear();
        const int32_t high = FMeasured.HighChannel;
        const auto [lo, hi] = RegionRange(r, high);
        for (int32_t ch = lo; ch <= hi; ++ch)
            if (!FMeasured.IsLeftOut(ch)) {
                e.push_back(FMeasured.Data[size_t(ch)]);
                s.push_back(SimulatedCounts(S, ch));
            }
        if (!Beyond)
            return;
        Beyond->clear();
        const auto [from, to] = RegionRange(r, MaxSpectrumChannel);
        for (int32_t ch = std::max(from, high + 1); ch <= to; ++ch)
            Beyond->push_back(SimulatedCounts(S, ch));
    }
    std::vector<TRegionFinding> FindingsOf(const TSpectrum& S) const
    {
        std::vector<TRegionFinding> found;
        std::vector<double> e, s, beyond;
        for (int32_t r = 1; r <= Regions->NumRegions(); ++r) {
            ChannelsOf(S, r, e, s, &beyond);
            found.push_back(JudgeRegion(e, s, beyond));
        }
        return found;
    }
    TSums SumsOf(const TSpectrum& S) const
    {
        TSums t;
        std::vector<double> e, s;
        for (int32_t r = 1; r <= Regions->NumRegions(); ++r) {
            ChannelsOf(S, r, e, s);
            t.e.push_back(Total(e));
            t.s.push_back(Total(s));
        }
        return t;
    }
    static double Total(const std::vector<double>& v)
    {
        double t = 0;
        for (const double c : v)
            t += c;
        return t;
    }
    static std::string CountText(double c) { return std::to_string(std::llround(c)); }
    static std::string NumberText(double v)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.4g", v);
        return text;
    }
    // The counts at x, read from the spectrum of the last residuals where
    // that was calculated at x (kept for later questions about x).
    const TSums* SumsAt(const std::vector<double>& x)
    {
        if (FSumsX == x && !FSumsX.empty())
            return &FSums;
        const TSpectrum* S = ResidualSpectrum(x);
        if (!S)
            return nullptr;
        FSums = SumsOf(*S);
        FSumsX = x;
        return &FSums;
    }
    // The spectrum at x (all parameters, NdO as given): the one calculated
    // last there where it is kept, else calculated once more; none after an
    // abort or where x cannot be calculated.
    const TSpectrum* SpectrumOfPoint(std::vector<double> x, bool& Aborted)
    {
        Aborted = false;
        if (const TSpectrum* S = ResidualSpectrum(x))
            return S;
        if (const TSpectrum* S = KeptSpectrum(x))
            return S;
        const int32_t n = NdOParameter();
        for (size_t p = 0; p < x.size(); ++p)
            if (x[p] < 0 && !MayBeNegative(int32_t(p)))
                x[p] = 0;
        if (ProfilingNdO() && n >= 0 && !(x[size_t(n)] > 0))
            x[size_t(n)] = 1;
        if (!Refuses(x).empty())
            return nullptr;
        std::vector<std::vector<double>> R;
        Residuals({x}, R, Aborted);
        return Aborted ? nullptr : ResidualSpectrum(x);
    }
    // The findings of the regions at x, calculated once more where needed;
    // false when x could not be calculated.
    bool FindingsAt(const std::vector<double>& x, std::vector<TRegionFinding>& found, bool& Aborted)
    {
        const TSpectrum* S = SpectrumOfPoint(x, Aborted);
        if (!S)
            return false;
        found = FindingsOf(*S);
        return true;
    }
    // Why region r (from 0), which the model at x does not cover, lacks the
    // model's signal, as the end of the sentence of the failure, from what
    // the start's spectrum held there: the fitted energy calibration took
    // that signal away only where it was fitted, has moved, the region's
    // calculated counts fell below half of the start's, and the calibration
    // of the start (with the other values of x) brings back at least half of
    // those; where the start's spectrum did not cover the region either, the
    // model has no signal there (the start held less than a tenth of the
    // measured signal there) or its signal does not lie under the measured
    // one; else the model lost that signal at these values.
    std::string LossCause(const std::vector<double>& x, size_t r, double end, bool& Aborted)
    {
        std::vector<TRegionFinding> start;
        if (!FindingsAt(FStart, start, Aborted) || r >= start.size())
            return "the model does not explain that signal at these values - check the layers, the regions and "
                   "the start values";
        const double then = start[r].Calculated;
        const std::string held = "the spectrum of the start values held " + CountText(then) + " there";
        bool calibrationFitted = false, calibrationMoved = false;
        std::vector<double> y = x;
        for (size_t p = 0; p < FKinds.size(); ++p)
            if (FKinds[p] == 1 || FKinds[p] == 2) {
                calibrationFitted = true;
                calibrationMoved = calibrationMoved || x[p] != FStart[p];
                y[p] = FStart[p];
            }
        std::vector<TRegionFinding> back;
        if (calibrationFitted && calibrationMoved && end < 0.5 * then && !Aborted && FindingsAt(y, back, Aborted) &&
            r < back.size() && back[r].Calculated >= 0.5 * then)
            return held + ", and with the calibration of the start the model holds " + CountText(back[r].Calculated) +
                   " there: the fitted energy calibration has moved the model's signal out of that region - check "
                   "the energy calibration, the regions and the start values";
        if (start[r].Kind == TRegionKind::Uncovered && then < 0.1 * start[r].Signal)
            return held + " and covered " + CountText(start[r].Covered) +
                   " of that signal: the model has no signal there, at these values or the start's - check the "
                   "energy calibration, the regions and the layers";
        if (start[r].Kind == TRegionKind::Uncovered)
            return held + " and covered " + CountText(start[r].Covered) +
                   " of that signal: the model's signal does not lie under the measured one, at these values or "
                   "the start's - check the energy calibration, the layers and the start values";
        return held + " and covered " + CountText(start[r].Covered) +
               " of that signal: the model has lost it at these values - check the layers, the regions and the start "
               "values";
    }

    // One calculation at the present model; Use reads the spectrum before it
    // is freed. False when the calculation was aborted.
    template <class F>
    bool Calculate(F&& Use)
    {
        ++Evaluations;
        Simulate->CreateSpectrum(0, {});
        struct TDone {
            ~TDone() { Simulate->DoneSpectrum(); }
        } done;
        Simulate->DataOverflow = false;
        Simulate->SimulationAborted = false;
        Simulate->StartCalculateSpectrum();
        if (Simulate->SimulationAborted)
            return false;
        Use();
        return true;
    }

    std::vector<int32_t> FKinds;
    int32_t FLayerNr;
    int32_t FMethod;
    const TSpectrum& FMeasured;
    bool FFitParticles;
    TFittedCalibration FCalibration;
    int32_t FDataPoints;
    int32_t FTopChannel = 1; // the highest channel of the regions
    std::vector<double> FStart;
    double FStartChi2 = std::numeric_limits<double>::quiet_NaN();
    int32_t FRunsIterations = 0, FRunIterations = 0;
    bool FErrorEstimate = false;
    std::vector<double> FSumsX;
    TSums FSums;
};

std::string IterationsText(int32_t n) { return std::to_string(n) + (n == 1 ? " iteration" : " iterations"); }

// The cause of a failure as the middle of a sentence: no capital (unless a
// symbol), no final period.
std::string CauseText(std::string cause)
{
    while (!cause.empty() && (cause.back() == '.' || cause.back() == ' '))
        cause.pop_back();
    if (cause.size() > 1 && cause[0] >= 'A' && cause[0] <= 'Z' && cause[1] >= 'a' && cause[1] <= 'z')
        cause[0] = char(cause[0] - 'A' + 'a');
    return cause;
}

// The model as it was at the start of the fit, put back after a failure.
class TModelSnapshot {
public:
    TModelSnapshot()
    {
        FTarget.SetEqual(*Target);
        FSetup.SetEqual(*Setup);
        FCalc.SetEqual(*Calc);
    }
    void Restore()
    {
        Target->SetEqual(FTarget);
        Setup->SetEqual(FSetup);
        Calc->SetEqual(FCalc);
    }

private:
    TTarget FTarget;
    TSetup FSetup;
    TCalc FCalc;
};

std::string Label(int32_t kind, int32_t layerNr, const std::string& calibration)
{
    switch (kind) {
    case 1: return "Energy/channel (" + calibration + " calibration): ";
    case 2: return "Calib. offset (" + calibration + " calibration): ";
    case 3: return "Particles*sr: ";
    case 4: return "Layer roughness: ";
    default: {
        std::string name = Target->Layer(layerNr).Element(kind - 4).Name;
        while (!name.empty() && name.back() == ' ')
            name.pop_back();
        while (!name.empty() && name.front() == ' ')
            name.erase(name.begin());
        return "Amount " + name + ": ";
    }
    }
}

// The result window: the first line names how the fit ended, each result
// line the reason of an error that is unknown. Values and errors are shown
// as the model's dialogs give them (ShownFitResult).
void CreateFitResults(const std::string& ending, const std::vector<int32_t>& kinds, const std::vector<double>& x,
                      const std::vector<double>& err, const std::vector<TErrorWhy>& why, double chi2,
                      int32_t dataPoints, double Q, bool composition, int32_t layerNr, const std::string& calibration)
{
    TFitResultTexts t;
    const int32_t N = int32_t(kinds.size());
    t.NumResults = std::min(N + (composition ? 1 : 0), MaxFitResultLines);
    t.Label1 = ending + "   Number of fit parameters: " + std::to_string(N);
    if (composition)
        t.Label1 += "   Layer: " + std::to_string(layerNr);
    t.Label2 = "Chi^2: " + FitNumberText(4, chi2) +
               "   Reduced Chi^2: " + FitNumberText(4, ReducedChi2(chi2, dataPoints, N)) +
               "   Quality of fit Q: " + FitNumberText(4, Q);
    for (int32_t p = 1; p <= std::min(N, MaxFitResultLines); ++p) {
        const size_t i = size_t(p - 1);
        const TShownFitResult shown = ShownFitResult(kinds[i], x[i], err[i]);
        std::string line = Label(kinds[i], layerNr, calibration) + FitNumberText(4, shown.Value) + " +- ";
        if (shown.Error >= 0) {
            line += FitNumberText(4, shown.Error);
        } else {
            line += "unknown";
            const std::string reason = i < why.size() ? ErrorWhyText(why[i]) : std::string();
            if (!reason.empty())
                line += " (" + reason + ")";
        }
        t.ResultLabel[size_t(p)] = line;
        t.ResultVisible[size_t(p)] = true;
    }
    if (composition && N + 1 <= MaxFitResultLines) {
        // the thickness that the fitted amounts give the layer
        t.ResultLabel[size_t(N + 1)] = "Layer thickness: " + FitNumberText(4, Target->Layer(layerNr).D);
        t.ResultVisible[size_t(N + 1)] = true;
    }
    FitResultWindow().ShowResults(t);
}

} // namespace

double Chi2OfSpectra(const TSpectrum& Measured, const TSpectrum& Sim, int32_t Chi2Method)
{
    double chi2 = 0;
    if (Chi2Method == 1)
        ForEachTerm(Measured, Sim, Chi2Method,
                    [&](double se, double ss) { chi2 += (se - ss) * (se - ss) * Weight(se); });
    else
        ForEachTerm(Measured, Sim, Chi2Method, [&](double e, double s) {
            const double d = e - s;
            chi2 += Weight(e) * d * d;
        });
    return chi2;
}

int32_t NumDataPoints(const TSpectrum& Measured, int32_t Chi2Method) { return DataPoints(Measured, Chi2Method); }

TShownFitResult ShownFitResult(int32_t Kind, double Value, double Error)
{
    if (Kind != 4)
        return {Value, Error};
    const double v = std::max(Value, 0.0);
    const double fwhm = std::sqrt(v) * Units::SigmaToFWHM;
    if (!(Error >= 0))
        return {fwhm, Error};
    return {fwhm, std::sqrt(v + Error) * Units::SigmaToFWHM - fwhm};
}

TRegionFinding JudgeRegion(const std::vector<double>& E, const std::vector<double>& S,
                           const std::vector<double>& Beyond)
{
    TRegionFinding f;
    const size_t n = std::min(E.size(), S.size());
    double top = 0;
    for (size_t i = 0; i < n; ++i)
        top = std::max(top, S[i]);
    for (const double s : Beyond)
        top = std::max(top, s);
    std::vector<double> outside;
    for (size_t i = 0; i < n && top > 0; ++i)
        if (!(S[i] >= 0.01 * top))
            outside.push_back(E[i]);
    if (outside.size() >= 5) {
        const size_t half = outside.size() / 2;
        std::nth_element(outside.begin(), outside.begin() + std::ptrdiff_t(half), outside.end());
        f.Level = outside[half];
        if (outside.size() % 2 == 0)
            f.Level = 0.5 * (f.Level + *std::max_element(outside.begin(), outside.begin() + std::ptrdiff_t(half)));
        // a level only where those channels lie at it: where more than a
        // quarter of them lie off it by more than three errors, they hold a
        // signal of the measurement's own, and the level is 0
        const double error = std::sqrt(std::max(f.Level, 1.0));
        size_t off = 0;
        for (const double e : outside)
            off += std::fabs(e - f.Level) > 3 * error ? 1 : 0;
        if (4 * off > outside.size())
            f.Level = 0;
    }
    for (size_t i = 0; i < n; ++i) {
        const double e = E[i], s = S[i];
        f.Measured += e;
        f.Calculated += s;
        f.Signal += e - f.Level;
        f.Covered += std::max(std::min(s, e - f.Level), 0.0);
        f.Under += std::max(std::min(s, e), 0.0);
        f.Above += std::max(s - e - 2 * std::sqrt(std::max(s, 1.0)), 0.0);
    }
    // channels that were never measured: a calculated signal there lies
    // where nothing was measured
    for (const double s : Beyond) {
        f.Calculated += s;
        f.Above += std::max(s - 2 * std::sqrt(std::max(s, 1.0)), 0.0);
    }
    if (f.Signal >= std::max(100.0, 5 * std::sqrt(std::max(f.Measured, 0.0))) && f.Covered < 0.4 * f.Signal)
        f.Kind = TRegionKind::Uncovered;
    else if (f.Above > 0.5 * f.Calculated && !(f.Under > 0.5 * f.Measured))
        f.Kind = TRegionKind::Misplaced;
    return f;
}

double ReducedChi2(double Chi2, int32_t DataPoints, int32_t FittedParameters)
{
    const int64_t dof = int64_t(DataPoints) - int64_t(std::max<int32_t>(FittedParameters, 0));
    return dof > 0 ? Chi2 / double(dof) : 0.0;
}

const TFitSummary& LastFitSummary() { return Summary(); }

void Fit(bool FitCalibration, bool FitParticles, bool FitRoughness, bool FitComposition, int32_t LayerNr,
         int32_t Chi2Method, const TSpectrum& Measured, int32_t MaxIterations, double MaxError, bool CalcError,
         int32_t FixedParameter, double& Chi2, bool& Failed, std::string& Reason)
{
    Reason.clear();
    Failed = false;
    if (Simulate->CalculatingSpectrum())
        throw EEngineBusy();
    TFitSummary& summary = Summary();
    summary = TFitSummary{};

    std::vector<int32_t> kinds;
    if (FitCalibration) {
        kinds.push_back(1);
        kinds.push_back(2);
    }
    if (FitParticles)
        kinds.push_back(3);
    const bool layerOK = LayerNr >= 1 && LayerNr <= Target->NumLayers();
    if ((FitRoughness || FitComposition) && !layerOK) {
        Failed = true;
        Reason = "The target has no layer " + std::to_string(LayerNr) + ".";
        summary.Ending = "Fit failed after " + IterationsText(0) + ": " + CauseText(Reason);
        return;
    }
    if (FitRoughness)
        kinds.push_back(4);
    if (FitComposition)
        for (int32_t el = 1; el <= Target->Layer(LayerNr).NumElements(); ++el)
            kinds.push_back(4 + el);
    const int32_t held = (FixedParameter >= 1 && FixedParameter <= int32_t(kinds.size())) ? FixedParameter - 1 : -1;
    const int32_t N = int32_t(kinds.size()) - (held >= 0 ? 1 : 0);
    if (N <= 0) {
        Failed = true;
        Reason = "Nothing to fit. All parameters are fixed.";
        summary.Ending = "Fit failed after " + IterationsText(0) + ": nothing to fit";
        return;
    }

    // a chi-square without a data point cannot guide a fit
    if (DataPoints(Measured, Chi2Method) == 0) {
        Failed = true;
        Reason = "No measured channel is left in the fit regions: the measurement left out every channel of them, "
                 "or they lie above its last channel. Check the regions.";
        summary.Ending = "Fit failed after " + IterationsText(0) + ": no measured channel is left in the fit regions";
        return;
    }

    TModelSnapshot snapshot;
    const bool elementSpectrum = Calc->ElementSpectrum;
    std::unique_ptr<TStatus::TBusyScope> busy;
    if (Status)
        busy = std::make_unique<TStatus::TBusyScope>(*Status);
    struct TEnd {
        bool elementSpectrum;
        ~TEnd()
        {
            Calc->ElementSpectrum = elementSpectrum;
            if (Status)
                Status->Show(std::string());
        }
    } end{elementSpectrum};
    Calc->ElementSpectrum = false;

    const TFittedCalibration calibration;
    if (FitCalibration)
        summary.Calibration = calibration.Name();
    TModelFit problem(kinds, LayerNr, Chi2Method, Measured, FitParticles, calibration);
    problem.FittedParameters = N;
    // the iterations of the fit itself, once its simplex has returned
    int32_t iterations = -1;
    // An ending that puts the model back: an abort, or a failure with its
    // cause (a sentence).
    auto endRestoring = [&](bool abort, const std::string& cause) {
        snapshot.Restore();
        Calc->ElementSpectrum = elementSpectrum;
        Chi2 = -1;
        Failed = true;
        const int32_t n = iterations >= 0 ? iterations : problem.IterationsSeen();
        if (abort)
            summary.End = TFitEnd::Aborted;
        summary.Iterations = n;
        summary.Restored = true;
        summary.StartChi2 = problem.StartChi2();
        summary.Evaluations = problem.Evaluations;
        if (abort) {
            Reason = "The fit was aborted after " + IterationsText(n) + ". Initial values restored.";
            summary.Ending = "Fit aborted after " + IterationsText(n) + "; initial values restored";
        } else {
            Reason = cause + " (after " + IterationsText(n) + "). Initial values restored.";
            summary.Ending =
                "Fit failed after " + IterationsText(n) + ": " + CauseText(cause) + "; initial values restored";
        }
    };
    auto aborted = [&] { endRestoring(true, std::string()); };

    try {
        TSimplexResult res = RunSimplex(problem, held, MaxIterations, MaxError);
        // an abort the fit saw only after its last calculation counts as well
        if (problem.Aborted())
            res.End = TFitEnd::Aborted;
        if (res.End != TFitEnd::Aborted)
            iterations = res.Iterations;
        summary.End = res.End;
        summary.Iterations = res.Iterations;
        summary.StartChi2 = problem.StartChi2();
        summary.Evaluations = problem.Evaluations;
        if (res.End != TFitEnd::Aborted && res.End != TFitEnd::Refused)
            summary.Reached = res.x;
        switch (res.End) {
        case TFitEnd::Aborted: aborted(); return;
        case TFitEnd::OutOfBounds:
            endRestoring(false, "out of bounds");
            Reason = "The fit ran out of bounds after " + IterationsText(res.Iterations) +
                     ". Initial values restored. Try again with better parameters.";
            return;
        case TFitEnd::IterationLimit:
            Failed = true;
            if (res.Moved) {
                Reason = "Iteration limit reached after " + IterationsText(res.Iterations) +
                         ": the fit did not reach the desired accuracy. The values reached are kept: press Fit "
                         "again to go on from them, or raise the maximum number of iterations.";
                summary.Ending = "Fit failed after " + IterationsText(res.Iterations) +
                                 ": iteration limit reached; press Fit again to go on, or raise the iteration limit";
            } else {
                Reason = "Iteration limit reached after " + IterationsText(res.Iterations) +
                         " without lowering χ²: the values are as they were. Raise the maximum number of "
                         "iterations, or give better start values.";
                summary.Ending = "Fit failed after " + IterationsText(res.Iterations) +
                                 ": iteration limit reached without lowering χ²; raise the iteration limit or give "
                                 "better start values";
            }
            break;
        case TFitEnd::NonFinite:
            endRestoring(false, "χ² is not a finite number (" + Modelcheck::ValueText(res.Chi2) +
                                    ") at a trial point; the spectra hold counts out of range");
            return;
        case TFitEnd::Refused:
            iterations = 0;
            endRestoring(false, "The start cannot be calculated: " + CauseText(res.Reason));
            return;
        case TFitEnd::NoChange:
            // where the point showed no cause, what can be done
            endRestoring(false, res.Reason.find(": ") == std::string::npos
                                    ? res.Reason + " at these values - hold it or leave it out of the fit, or "
                                                   "change the regions"
                                    : res.Reason);
            return;
        case TFitEnd::Implausible:
        case TFitEnd::Error: endRestoring(false, res.Reason); return;
        case TFitEnd::Unconfirmed: {
            // The values reached are kept, as at the iteration limit. A
            // press from them would take the same path, so the advice is
            // what else to do.
            Failed = true;
            const std::string advice = res.Moved ? "the values reached are kept - check them against what you know "
                                                   "(the calibration, say), start from other values or fit fewer "
                                                   "parameters at a time"
                                                 : "the values are as they were - start from other values or fit "
                                                   "fewer parameters at a time";
            Reason = "After " + IterationsText(res.Iterations) + ": " + res.Reason + "; " + advice + ".";
            summary.Ending = "Fit failed after " + IterationsText(res.Iterations) + ": " + res.Reason + "; " + advice;
            break;
        }
        case TFitEnd::Converged: {
            summary.Ending = "Fit converged after " + IterationsText(res.Iterations);
            // a minimum that leaves more than half the counts unexplained
            // says so
            double measured = 0, calculated = 0;
            const double share = res.Prepared ? 0.0 : problem.UnexplainedShare(res.x, measured, calculated);
            if (share > 0)
                summary.Ending += ": the model leaves " + std::to_string(std::lround(100 * share)) +
                                  " % of the measured counts in the fit regions unexplained (it holds " +
                                  std::to_string(std::llround(calculated)) + " of " +
                                  std::to_string(std::llround(measured)) + ")";
            break;
        }
        }
        if (res.Prepared) {
            // only NdO, scaled to the counts: no chi-square here
            summary.Ending += ": particles*sr scaled to the counts of the regions";
            return;
        }

        if (CalcError && !Failed)
            problem.BeginErrorEstimate();
        Chi2 = res.Chi2;
        summary.Kinds = kinds;
        summary.Values = res.x;
        summary.Errors.assign(kinds.size(), -1.0);
        summary.Why.assign(kinds.size(), Failed ? TErrorWhy::NotConverged : TErrorWhy::NoRise);
        summary.Chi2 = res.Chi2;
        summary.Evaluations = problem.Evaluations;
        if (CalcError) {
            TErrorResult e;
            if (!Failed) {
                e = ParameterErrors(problem, res.x, res.Chi2, MaxIterations, MaxError);
                if (e.Aborted || problem.Aborted()) {
                    aborted();
                    return;
                }
                summary.ErrorsEstimated = true;
            } else {
                e.Errors = summary.Errors;
                e.Why = summary.Why;
                e.Chi2M = res.Chi2;
            }
            Chi2 = e.Chi2M;
            summary.Errors = e.Errors;
            summary.Why = e.Why;
            summary.Chi2 = e.Chi2M;
            // degrees of freedom: the data points of the chi-square less the
            // free parameters
            summary.DegreesOfFreedom = DataPoints(Measured, Chi2Method) - N;
            const double Q = QualityOfFit(e.Chi2M, summary.DegreesOfFreedom);
            summary.Q = Q;
            summary.Evaluations = problem.Evaluations;
            std::vector<int32_t> freeKinds;
            std::vector<double> freeX, freeErr;
            std::vector<TErrorWhy> freeWhy;
            for (size_t p = 0; p < kinds.size(); ++p)
                if (int32_t(p) != held) {
                    freeKinds.push_back(kinds[p]);
                    freeX.push_back(res.x[p]);
                    freeErr.push_back(e.Errors[p]);
                    freeWhy.push_back(e.Why[p]);
                }
            // the window's first line is short: "Converged (37 iterations)"
            const std::string ending = (res.End == TFitEnd::Converged     ? "Converged ("
                                        : res.End == TFitEnd::Unconfirmed ? "Minimum not confirmed ("
                                                                          : "Iteration limit reached (") +
                                       std::to_string(res.Iterations) +
                                       (res.End == TFitEnd::Converged ? " iterations)" : ")");
            CreateFitResults(ending, freeKinds, freeX, freeErr, freeWhy, e.Chi2M, DataPoints(Measured, Chi2Method), Q,
                             FitComposition, LayerNr, summary.Calibration);
        }
    } catch (const EEngineBusy&) {
        endRestoring(false, "A calculation is under way");
        summary.End = TFitEnd::Error;
        summary.Ending = "Fit failed after " + IterationsText(summary.Iterations) +
                         ": a calculation is under way; initial values restored";
        throw;
    } catch (const std::exception& ex) {
        endRestoring(false, ex.what());
        summary.End = TFitEnd::Error;
    }
}

} // namespace Simfit
