// Round trips through the native document and the six partial files:
// everything written is read back equal, and xmllint accepts every file.
#include "datafiles/xml/idfio.h"
#include "datafiles/xml/idfread.h"
#include "datafiles/xml/idfwrite.h"
#include "datafiles/xml/xmlio.h"
#include "datafilesfixture.h"
#include "support/documentmodel.h"
#include "xmllint.h"

#include "engine/calccontext.h"
#include "engine/defaultfiles.h"
#include "engine/globals.h"
#include "engine/modelcheck.h"
#include "engine/modelobjects.h"
#include "engine/simulate.h"
#include "engine/rbscolors.h"
#include "engine/regions.h"
#include "engine/spectrum.h"
#include "engine/spectrumorigin.h"
#include "foundation/datetime.h"
#include "foundation/globals.h"
#include "foundation/messagedlgx.h"
#include "foundation/units.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "physics/crsecio.h"
#include "physics/isotope.h"
#include "physics/layer.h"
#include "physics/setup.h"
#include "physics/target.h"
#include "platform/presenters.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

using namespace Idfio;

namespace {

using RoundTripModel = testsupport::TDocumentModel;

using testsupport::MakeLayer;

// Builds a spectrum whose channels 0 to high hold scale * i + 0.125. For high 2047 and scale 1.5,
// channel 0 holds 0.125 and channel 2047 holds 3070.625. Because of the added 0.125, no filled
// channel holds zero. That matters because ExpectSpectraEqual allows each channel a gap relative
// to its written value, and a zero written value would demand an exact match. The caller owns the
// returned spectrum.
std::unique_ptr<TSpectrum> MakeNamedSpectrum(const std::string& name, int high, double scale)
{
    auto s = std::make_unique<TSpectrum>();
    s->FileName = name;
    s->HighChannel = high;
    // The bound is inclusive, so high + 1 channels are filled and HighChannel holds the last
    // filled index, not a count.
    for (int i = 0; i <= high; ++i)
        s->Data[static_cast<size_t>(i)] = scale * i + 0.125;
    return s;
}

// A model that uses every part of the document.
void BuildRichModel(RoundTripModel& m, const std::string& folder)
{
    // The setup is given values for the fields ExpectSetupsEqual checks, so a field the writer or
    // the reader loses shows up as a mismatch there.
    TSetup& s = m.setup;
    // Angles are given in degrees and held in radians; after reading they must match to within
    // 1e-14 rad.
    s.SetAlpha(10 * Units::DegToRad);
    s.SetBeta(25 * Units::DegToRad);
    s.SetTheta(165 * Units::DegToRad);
    // The forced geometry is taken from what the three angles give, so after reading both the
    // angles and this separate field must agree.
    s.ForcedGeometry = s.Geometry();
    s.E0 = 2345.5;
    TDetectorGeometry& g = s.DetectorGeometry;
    g.BeamWidth = 1.5;
    g.BeamHeight = 2.5;
    g.BeamShape = 1;
    g.ApertureWidth = 10;
    g.ApertureHeight = 10;
    g.ApertureShape = 1;
    g.Distance = 100;
    s.NdO = 1.5e11;
    s.Calibration.Set_a(1.9);
    s.Calibration.Set_b(12.5);
    s.Calibration.Set_c(0.0001);
    // Calibration and resolution arrays are indexed by Z, as the comparison loop from 0 to
    // TCalibration::MaxZ shows. Index 2 is helium, the projectile set below, which gets its own
    // calibration and FWHM beside the general ones.
    s.Calibration.UseElementCalibration[2] = true;
    s.Calibration.ElementCalibration[2].Set_a(2.1);
    s.Calibration.ElementCalibration[2].Set_b(-5);
    s.Calibration.ElementCalibration[2].Set_c(0);
    s.SSDEnergyResolution.SetFWHM(14.5);
    s.SSDEnergyResolution.UseElementResolution[2] = true;
    s.SSDEnergyResolution.ElementResolution[2].SetFWHM(18);
    s.BeamSpread.slow = 1.2;
    s.BeamSpread.sup = 2.3;
    s.DetectorType = 2;
    s.ESDRatio = 0.003;
    // The detector layer is 5000 thick and made of silicon. Its x1 is then put at the full
    // thickness D. ExpectSetupsEqual compares this layer only when D is finite.
    MakeLayer(s.DetectorLayer, 5000, {{"Si", 1.0}});
    s.DetectorLayer.x1 = s.DetectorLayer.D;
    // Three sensitivity points in rising energy; their E and S arrays are compared with EXPECT_EQ
    // after reading, so they must come back exactly.
    s.DetectorSensitivity.AddPoint(100, 0.9);
    s.DetectorSensitivity.AddPoint(1000, 0.95);
    s.DetectorSensitivity.AddPoint(3000, 1.0);
    s.TReal = 120;
    s.TLive = 110;
    s.CalculateLiveTimeCorrection = false;
    s.PulseRiseTime = 1.9e-6;
    s.PUROn = true;
    s.PURTime = 5e-7;
    s.CalculatePileup = true;
    s.FastTime = 3e-7;
    s.DS_PsiIntervals = 7;
    s.DS_PhiIntervals = 9;
    s.DS_ThetaCutOffLength = 2.5;
    s.DS_ThetaCutOffMin = 0.001;
    s.DS_ThetaCutOffMax = 0.3;

    TCalc& c = m.calc;
    // Reset comes first so that the options not set below hold their defaults on both the written
    // and the read side.
    c.Reset();
    c.dEin = 20;
    c.dEout = 150;
    c.EMin = 15;
    // ElectronicStragglingModel is compared only while Straggling is true, so straggling is on
    // here for the model number to be checked.
    c.Straggling = true;
    c.ElectronicStragglingModel = 3;
    c.GeometricalStraggling = true;
    c.Isotopes = false;
    c.ElectronicStoppingModel = 4;
    c.NuclearStoppingModel = 0;
    c.HighEStopping = false;
    c.StragglingShape = 0;
    c.ScreeningModel = 3;
    c.DualScattering = true;
    c.DualScatteringRoughness = 0;
    c.MultipleScattering = true;
    c.AutoStepWidthIn = false;
    c.AutoStepWidthOut = true;
    c.AccuracyCrSecStragg = 1;
    c.NumDVariation = 12;
    c.NumAlphaVariation = 25;
    c.SubstrateRoughnessDim = 2;
    c.PUModel = 0;
    c.NumberofPUIterations = 5;
    c.Accuracy = 1;
    c.AccuracyRK = 0.002;
    c.AccuracyStragg = 0.02;

    // The projectile is helium at its most abundant isotope; the native test checks Z 2 and this
    // mass after reading.
    m.projectile.GetAtomData("He", true);
    m.projectile.SetToAbundantIsotope();

    TTarget& t = m.target;
    // Ampersand, angle brackets and quotes exercise XML escaping; the native document test looks
    // for the escaped "Fe &amp; Cr &lt;oxide&gt;" in the written text.
    t.Description = "Fe & Cr <oxide> \"x\"";
    // One TLayer is filled by MakeLayer, adjusted and handed to AddLayer, then filled again for
    // the next layer, the foil and the window.
    TLayer l;
    // Isotopically enriched carbon with oxygen; stopping factor, porosity, roughness file.
    MakeLayer(l, 1000, {{"C", 0.4}, {"O", 0.6}});
    // Element numbering starts at 1, so Element(1) is carbon, the first element passed to
    // MakeLayer.
    TElement& carbon = l.Element(1);
    for (int i = 1; i <= carbon.NumIsotopes; ++i)
        carbon.Isotope[i]->c = std::nearbyint(carbon.Isotope[i]->M()) == 13 ? 0.7 : 0.3;
    // Sets a stopping factor of 0.9 for Z 2. ExpectLayersEqual checks the factor of every Z from 0
    // to 100, so a factor stored under the wrong Z fails twice.
    l.StopFactor.SetFactor(2, 0.9);
    l.Porosity.HasPorosity = true;
    l.Porosity.Set_cV(0.1);
    l.Porosity.Set_D(50);
    l.LayerRoughness.RoughnessType = 4;
    // The roughness path has a subfolder, a space and an ampersand. The native document stores it
    // relative to the document's folder and escaped, and reading resolves it beside the document.
    l.LayerRoughness.FileName = folder + "/sub/rough & ready.dat";
    t.AddLayer(&l);
    MakeLayer(l, 2000, {{"Si", 1.0}});
    // The second layer is silicon with roughness type 3 and s2 400; ExpectLayersEqual checks s2
    // with a relative tolerance.
    l.LayerRoughness.RoughnessType = 3;
    l.s2 = 400;
    t.AddLayer(&l);
    // SubstrateRoughness and RoughnessFWHM are compared in ExpectTargetsEqual, the FWHM to within
    // 1e-15.
    t.SubstrateRoughness = 2;
    t.RoughnessFWHM = 0.05;
    // The foil is one 300-thick aluminium layer and the window one 50-thick carbon layer, each
    // checked by its own target comparison.
    MakeLayer(l, 300, {{"Al", 1.0}});
    m.foil.AddLayer(&l);
    MakeLayer(l, 50, {{"C", 1.0}});
    m.window.AddLayer(&l);

    // The file name carries angle brackets for escaping; high channel 2047 gives 2048 channels.
    m.spectra.ExpSpectrum = MakeNamedSpectrum("measured <1>.dat", 2047, 1.5);
    // Acquisition starts and ends one hour apart. The simulated spectrum is expected to read back
    // with these dates, not with its own.
    m.spectra.ExpSpectrum->StartAcquisition = EncodeDateTime(2020, 1, 2, 3, 4, 5);
    m.spectra.ExpSpectrum->EndAcquisition = EncodeDateTime(2020, 1, 2, 4, 4, 5);
    m.spectra.ExpSmoothSpectrum = MakeNamedSpectrum("Smoothed", 2047, 1.25);
    // The simulated spectrum runs to channel 4095, past the measured one's 2047, so HighChannel
    // has to be kept per spectrum.
    m.spectra.SimSpectrum = MakeNamedSpectrum("Simulated (fit)", 4095, 0.5);
    m.spectra.PileupSpectrum = MakeNamedSpectrum("Pile-up", 100, 0.01);
    // Adds two partial spectra, which read back as Spectrum[0] and Spectrum[1]. The per-partial
    // vectors of the graphic below have two entries each to match.
    m.spectra.AddSpectrum(MakeNamedSpectrum("Si", 3000, 0.25).get());
    m.spectra.AddSpectrum(MakeNamedSpectrum("13C", 1500, 0.75).get());
    TSpectrumGraphic& gr = m.graphic;
    // Each of these lines sets the four fields of one series through the comma operator.
    gr.ExpColor = 3, gr.ExpSymbol = 2, gr.ExpSymbolVisible = true, gr.ExpActive = false;
    gr.SmoothColor = 5, gr.SmoothSymbol = 3, gr.SmoothSymbolVisible = false, gr.SmoothActive = true;
    gr.SimColor = 7, gr.SimSymbol = 4, gr.SimSymbolVisible = true, gr.SimActive = true;
    gr.PileupColor = 9, gr.PileupSymbol = 6, gr.PileupSymbolVisible = true, gr.PileupActive = false;
    // ElementColor, ElementSymbol, ElementSymbolVisible and ElementActive hold one entry per
    // partial spectrum, in the order AddSpectrum was called.
    gr.ElementColor = {10, 11};
    gr.ElementSymbol = {4, 5};
    gr.ElementSymbolVisible = {true, false};
    gr.ElementActive = {false, true};

    // XLogarithmic and IsotopeSpectra keep their defaults here, and the native test still compares
    // them after reading.
    m.chart.XMin = 10;
    m.chart.XMax = 1500;
    m.chart.YMin = 1;
    m.chart.YMax = 1e5;
    m.chart.YLogarithmic = true;
    m.chart.AutoScale = true;
    m.chart.LegendOutside = false;
    m.chart.ElementSpectra = true;
    // Stored and compared only as a string.
    m.chart.SmoothingMethod = "(N-1)2N3Htwice";
    m.chart.SmoothingWindow = 5;

    // Regions are numbered from 1. Region i runs from 100*(2i-1) to 200i, which gives 100 to 200,
    // 300 to 400 and 500 to 600.
    m.regions.SetNumRegions(3);
    for (int i = 1; i <= 3; ++i) {
        m.regions.Region(i).SetMinChannel(100 * (2 * i - 1));
        m.regions.Region(i).SetMaxChannel(200 * i);
    }
    m.regions.Chi2Evaluation = 1;
    m.regions.Chi2 = 12.5;
    m.regions.Chi2Red = 1.25;
}

// --- comparisons ---------------------------------------------------------------

void ExpectElementsEqual(const TElement& a, const TElement& b, const std::string& where)
{
    // An ASSERT inside a void helper ends only the helper, not the calling test. So if the isotope
    // counts differ, the comparison stops before the loop that reads Isotope[i] from both sides.
    EXPECT_EQ(a.Z, b.Z) << where;
    EXPECT_NEAR(a.c, b.c, 1e-12) << where;
    EXPECT_NEAR(a.M, b.M, 1e-9) << where;
    ASSERT_EQ(a.NumIsotopes, b.NumIsotopes) << where;
    // Isotopes are numbered from 1 up to NumIsotopes inclusive.
    for (int i = 1; i <= a.NumIsotopes; ++i) {
        EXPECT_NEAR(a.Isotope[i]->M(), b.Isotope[i]->M(), 1e-9) << where;
        EXPECT_NEAR(a.Isotope[i]->c, b.Isotope[i]->c, 1e-12) << where;
    }
}

void ExpectLayersEqual(const TLayer& a, const TLayer& b, const std::string& where)
{
    // Thickness must match to 1e-9 of the written value. The s2 tolerance adds 1e-12, so a written
    // s2 of 0 still allows a read value up to 1e-12 instead of demanding exact zero.
    EXPECT_NEAR(a.D, b.D, 1e-9 * std::fabs(a.D)) << where;
    EXPECT_NEAR(a.s2, b.s2, 1e-9 * std::fabs(a.s2) + 1e-12) << where;
    ASSERT_EQ(a.NumElements(), b.NumElements()) << where;
    for (int i = 1; i <= a.NumElements(); ++i)
        ExpectElementsEqual(a.Element(i), b.Element(i), where + " element " + std::to_string(i));
    // Stopping factors are compared for every Z from 0 to 100, including those no element of the
    // layer uses.
    for (int Z = 0; Z <= 100; ++Z)
        EXPECT_DOUBLE_EQ(a.StopFactor.GetFactor(Z), b.StopFactor.GetFactor(Z)) << where << " Z " << Z;
    EXPECT_EQ(a.LayerRoughness.RoughnessType, b.LayerRoughness.RoughnessType) << where;
    // Both paths pass through QDir::cleanPath, so "docs/./sub/x" and "docs/sub/x" count as equal.
    // Dot segments and separators may differ, but the file they name may not.
    EXPECT_EQ(QDir::cleanPath(QString::fromStdString(a.LayerRoughness.FileName)).toStdString(),
              QDir::cleanPath(QString::fromStdString(b.LayerRoughness.FileName)).toStdString())
        << where;
    EXPECT_EQ(a.Porosity.HasPorosity, b.Porosity.HasPorosity) << where;
    EXPECT_NEAR(a.Porosity.cV(), b.Porosity.cV(), 1e-14) << where;
    EXPECT_NEAR(a.Porosity.D(), b.Porosity.D(), 1e-12) << where;
}

void ExpectTargetsEqual(const TTarget& a, const TTarget& b, const std::string& where)
{
    EXPECT_EQ(a.Description, b.Description) << where;
    EXPECT_EQ(a.SubstrateRoughness, b.SubstrateRoughness) << where;
    EXPECT_NEAR(a.RoughnessFWHM, b.RoughnessFWHM, 1e-15) << where;
    // Layer counts must match before the loop numbered from 1 reads Layer(i) from both; each
    // failure names its "layer i".
    ASSERT_EQ(a.NumLayers(), b.NumLayers()) << where;
    for (int i = 1; i <= a.NumLayers(); ++i)
        ExpectLayersEqual(a.Layer(i), b.Layer(i), where + " layer " + std::to_string(i));
}

void ExpectSetupsEqual(const TSetup& a, const TSetup& b)
{
    // Angles must match to within 1e-14 rad. NdO, about 1.5e11 here, gets a relative 1e-13, which
    // is about 0.015 absolute.
    EXPECT_NEAR(a.Alpha(), b.Alpha(), 1e-14);
    EXPECT_NEAR(a.Beta(), b.Beta(), 1e-14);
    EXPECT_NEAR(a.Theta(), b.Theta(), 1e-14);
    EXPECT_EQ(a.ForcedGeometry, b.ForcedGeometry);
    EXPECT_NEAR(a.E0, b.E0, 1e-10);
    EXPECT_NEAR(a.NdO, b.NdO, 1e-13 * a.NdO);
    const TDetectorGeometry &ga = a.DetectorGeometry, &gb = b.DetectorGeometry;
    EXPECT_DOUBLE_EQ(ga.BeamWidth, gb.BeamWidth);
    EXPECT_DOUBLE_EQ(ga.BeamHeight, gb.BeamHeight);
    EXPECT_EQ(ga.BeamShape, gb.BeamShape);
    EXPECT_DOUBLE_EQ(ga.ApertureWidth, gb.ApertureWidth);
    EXPECT_DOUBLE_EQ(ga.ApertureHeight, gb.ApertureHeight);
    EXPECT_EQ(ga.ApertureShape, gb.ApertureShape);
    EXPECT_NEAR(ga.Distance, gb.Distance, 1e-12);
    // Every per-element calibration and resolution slot from 0 to MaxZ is compared, in use or not,
    // so a reader that puts other values into unused slots fails.
    for (int Z = 0; Z <= TCalibration::MaxZ; ++Z) {
        EXPECT_EQ(a.Calibration.UseElementCalibration[Z], b.Calibration.UseElementCalibration[Z]) << Z;
        EXPECT_NEAR(a.Calibration.ElementCalibration[Z].a(), b.Calibration.ElementCalibration[Z].a(), 1e-14) << Z;
        EXPECT_NEAR(a.Calibration.ElementCalibration[Z].b(), b.Calibration.ElementCalibration[Z].b(), 1e-13) << Z;
        // With c of order 1e-4, c gets a far finer absolute tolerance (1e-18) than a (1e-14) and b
        // (1e-13).
        EXPECT_NEAR(a.Calibration.ElementCalibration[Z].c(), b.Calibration.ElementCalibration[Z].c(), 1e-18) << Z;
        EXPECT_EQ(a.SSDEnergyResolution.UseElementResolution[Z], b.SSDEnergyResolution.UseElementResolution[Z]);
        EXPECT_NEAR(a.SSDEnergyResolution.ElementResolution[Z].FWHM(),
                    b.SSDEnergyResolution.ElementResolution[Z].FWHM(), 1e-12)
            << Z;
    }
    EXPECT_NEAR(a.Calibration.a(), b.Calibration.a(), 1e-14);
    EXPECT_NEAR(a.Calibration.b(), b.Calibration.b(), 1e-13);
    EXPECT_NEAR(a.Calibration.c(), b.Calibration.c(), 1e-18);
    EXPECT_NEAR(a.SSDEnergyResolution.FWHM(), b.SSDEnergyResolution.FWHM(), 1e-12);
    // The format's FWHM factors are given to 12 digits.
    EXPECT_NEAR(a.BeamSpread.slow, b.BeamSpread.slow, 1e-10 * a.BeamSpread.slow);
    EXPECT_NEAR(a.BeamSpread.sup, b.BeamSpread.sup, 1e-10 * a.BeamSpread.sup);
    EXPECT_EQ(a.DetectorType, b.DetectorType);
    // BuildRichModel sets neither TOFLength nor the TOF resolution, so these lines compare the
    // written side's defaults with what the reader yields.
    EXPECT_NEAR(a.TOFLength, b.TOFLength, 1e-14);
    EXPECT_NEAR(a.TOFTimeResolution.FWHM(), b.TOFTimeResolution.FWHM(), 1e-22);
    EXPECT_NEAR(a.ESDRatio, b.ESDRatio, 1e-16);
    // A non-finite detector-layer thickness must stay non-finite; only a finite one is then
    // compared as a layer.
    ASSERT_EQ(std::isfinite(a.DetectorLayer.D), std::isfinite(b.DetectorLayer.D));
    if (std::isfinite(a.DetectorLayer.D))
        ExpectLayersEqual(a.DetectorLayer, b.DetectorLayer, "detector layer");
    // Sensitivity energies and values must come back exactly, and so must the name of the file the
    // sensitivity is tied to.
    EXPECT_EQ(a.DetectorSensitivity.EArray(), b.DetectorSensitivity.EArray());
    EXPECT_EQ(a.DetectorSensitivity.SArray(), b.DetectorSensitivity.SArray());
    EXPECT_EQ(a.DetectorSensitivity.FileName, b.DetectorSensitivity.FileName);
    EXPECT_DOUBLE_EQ(a.TReal, b.TReal);
    EXPECT_DOUBLE_EQ(a.TLive, b.TLive);
    EXPECT_EQ(a.CalculateLiveTimeCorrection, b.CalculateLiveTimeCorrection);
    // Pulse, pile-up rejection and fast times are of order 1e-7 to 1e-6 s and get absolute
    // tolerances of 1e-20.
    EXPECT_NEAR(a.PulseRiseTime, b.PulseRiseTime, 1e-20);
    EXPECT_EQ(a.PUROn, b.PUROn);
    EXPECT_NEAR(a.PURTime, b.PURTime, 1e-20);
    EXPECT_EQ(a.CalculatePileup, b.CalculatePileup);
    EXPECT_NEAR(a.FastTime, b.FastTime, 1e-20);
    EXPECT_EQ(a.DS_PsiIntervals, b.DS_PsiIntervals);
    EXPECT_EQ(a.DS_PhiIntervals, b.DS_PhiIntervals);
    EXPECT_DOUBLE_EQ(a.DS_ThetaCutOffLength, b.DS_ThetaCutOffLength);
    EXPECT_NEAR(a.DS_ThetaCutOffMin, b.DS_ThetaCutOffMin, 1e-16);
    EXPECT_NEAR(a.DS_ThetaCutOffMax, b.DS_ThetaCutOffMax, 1e-16);
}

void ExpectCalcsEqual(const TCalc& a, const TCalc& b)
{
    EXPECT_DOUBLE_EQ(a.dEin, b.dEin);
    EXPECT_DOUBLE_EQ(a.dEout, b.dEout);
    EXPECT_DOUBLE_EQ(a.EMin, b.EMin);
    EXPECT_EQ(a.Straggling, b.Straggling);
    // The straggling model number is checked only when straggling is on, so a document written
    // with it off need not keep that number.
    if (a.Straggling) {
        EXPECT_EQ(a.ElectronicStragglingModel, b.ElectronicStragglingModel);
    }
    EXPECT_EQ(a.GeometricalStraggling, b.GeometricalStraggling);
    EXPECT_EQ(a.Isotopes, b.Isotopes);
    EXPECT_EQ(a.ElectronicStoppingModel, b.ElectronicStoppingModel);
    EXPECT_EQ(a.NuclearStoppingModel, b.NuclearStoppingModel);
    EXPECT_EQ(a.HighEStopping, b.HighEStopping);
    EXPECT_EQ(a.StragglingShape, b.StragglingShape);
    EXPECT_EQ(a.ScreeningModel, b.ScreeningModel);
    EXPECT_EQ(a.DualScattering, b.DualScattering);
    EXPECT_EQ(a.DualScatteringRoughness, b.DualScatteringRoughness);
    EXPECT_EQ(a.MultipleScattering, b.MultipleScattering);
    EXPECT_EQ(a.AutoStepWidthIn, b.AutoStepWidthIn);
    EXPECT_EQ(a.AutoStepWidthOut, b.AutoStepWidthOut);
    EXPECT_EQ(a.AccuracyCrSecStragg, b.AccuracyCrSecStragg);
    EXPECT_EQ(a.NumDVariation, b.NumDVariation);
    EXPECT_EQ(a.NumAlphaVariation, b.NumAlphaVariation);
    EXPECT_EQ(a.SubstrateRoughnessDim, b.SubstrateRoughnessDim);
    EXPECT_EQ(a.PUModel, b.PUModel);
    EXPECT_EQ(a.NumberofPUIterations, b.NumberofPUIterations);
    EXPECT_EQ(a.Accuracy, b.Accuracy);
    EXPECT_DOUBLE_EQ(a.AccuracyRK, b.AccuracyRK);
    EXPECT_DOUBLE_EQ(a.AccuracyStragg, b.AccuracyStragg);
}

// Counts are stored with 15 significant digits. A simulation takes the
// acquisition dates of its spectrum element, i.e. the measured spectrum's.
void ExpectSpectraEqual(const TSpectrum* a, const TSpectrum* b, const std::string& where,
                        const TSpectrum* datesFrom = nullptr)
{
    // Both spectra must exist; on a null pointer the ASSERTs end the helper before anything is
    // dereferenced.
    ASSERT_NE(a, nullptr) << where;
    ASSERT_NE(b, nullptr) << where;
    EXPECT_EQ(a->FileName, b->FileName) << where;
    ASSERT_EQ(a->HighChannel, b->HighChannel) << where;
    // Every channel up to MaxSpectrumChannel is compared, not just up to HighChannel. A channel
    // fails when its gap exceeds 1e-14 of the written value, so a written 0 must read back as
    // exactly 0.
    for (int i = 0; i <= MaxSpectrumChannel; ++i)
        if (std::fabs(a->Data[static_cast<size_t>(i)] - b->Data[static_cast<size_t>(i)]) >
            1e-14 * std::fabs(a->Data[static_cast<size_t>(i)])) {
            // The loop stops at the first differing channel, so a broken spectrum gives one
            // failure naming that channel.
            ADD_FAILURE() << where << " channel " << i;
            break;
        }
    // Without datesFrom, the read spectrum must carry the written spectrum's own dates. A default
    // TSpectrum passed in asks for default dates. The measured spectrum, passed for the simulated
    // one, asks for its dates. Dates must match to within 1e-8.
    if (datesFrom == nullptr)
        datesFrom = a;
    EXPECT_NEAR(datesFrom->StartAcquisition, b->StartAcquisition, 1e-8) << where;
    EXPECT_NEAR(datesFrom->EndAcquisition, b->EndAcquisition, 1e-8) << where;
}

} // namespace

// An empty subclass that gives this file's tests their own suite name over DocumentTest's fixture.
class IdfRoundTrip : public DocumentTest {};

TEST_F(IdfRoundTrip, NativeDocumentReadsBackEqual)
{
    // Both the folder path and the file name contain a space, which writing and reading must
    // survive.
    const std::string folder = path("docs");
    const std::string file = folder + "/sample one.xtvd";
    QDir().mkpath(QString::fromStdString(folder));
    RoundTripModel written;
    BuildRichModel(written, folder);
    // The sensitivity is named after the document itself, so ExpectSetupsEqual requires the read
    // sensitivity's FileName to be this same path.
    written.setup.DetectorSensitivity.FileName = file;
    // On a failed write, the last message is printed with the failure.
    ASSERT_TRUE(WriteIDFFile(TemplateFile(), file, written.Objects(), written.chart, false)) << LastMessage();
    // The written document must draw no problems from xmllint.
    EXPECT_EQ(xmlcheck::XmllintProblems(file), "");
    const std::string text = testsupport::readFile(file);
    EXPECT_NE(text.find("Fe &amp; Cr &lt;oxide&gt;"), std::string::npos);
    // The roughness path appears relative to the document's folder and escaped, as the whole text
    // between two tags.
    EXPECT_NE(text.find(">sub/rough &amp; ready.dat<"), std::string::npos); // relative to the document

    // Read from another working directory: the roughness file is found beside the document.
    const QString savedCwd = QDir::currentPath();
    // The working directory moves to an unrelated folder, so the relative roughness path can only
    // resolve against the document's folder.
    QDir().mkpath(QString::fromStdString(path("elsewhere")));
    QDir::setCurrent(QString::fromStdString(path("elsewhere")));
    RoundTripModel read;
    TDocumentObjects objects = read.Objects();
    const TReadResult r = ReadIDFFile(file, objects, read.chart);
    // The old directory is restored before the ASSERT below. A failed ASSERT returns from the
    // test, and doing it the other way round would leave later tests running in the other folder.
    QDir::setCurrent(savedCwd);
    ASSERT_EQ(r, TReadResult::Ok);

    ExpectSetupsEqual(written.setup, read.setup);
    ExpectCalcsEqual(written.calc, read.calc);
    // Z 2 is helium, the projectile BuildRichModel chose.
    EXPECT_EQ(read.projectile.Z, 2);
    EXPECT_NEAR(read.projectile.M, written.projectile.M, 1e-9);
    ExpectTargetsEqual(written.target, read.target, "target");
    ExpectTargetsEqual(written.foil, read.foil, "foil");
    ExpectTargetsEqual(written.window, read.window, "window");

    // A default-constructed spectrum stands for "no dates kept": the smoothed and pile-up spectra
    // must read back with its dates.
    const TSpectrum noDates;
    ExpectSpectraEqual(written.spectra.ExpSpectrum.get(), read.spectra.ExpSpectrum.get(), "measured");
    ExpectSpectraEqual(written.spectra.ExpSmoothSpectrum.get(), read.spectra.ExpSmoothSpectrum.get(), "smoothed",
                       &noDates);
    // The simulated spectrum must read back with the measured spectrum's acquisition dates, not
    // its own.
    ExpectSpectraEqual(written.spectra.SimSpectrum.get(), read.spectra.SimSpectrum.get(), "simulated",
                       written.spectra.ExpSpectrum.get());
    ExpectSpectraEqual(written.spectra.PileupSpectrum.get(), read.spectra.PileupSpectrum.get(), "pile-up", &noDates);
    // Both partial spectra must come back, in the order they were added.
    ASSERT_EQ(read.spectra.Spectrum.size(), 2u);
    ExpectSpectraEqual(written.spectra.Spectrum[0].get(), read.spectra.Spectrum[0].get(), "partial 1");
    ExpectSpectraEqual(written.spectra.Spectrum[1].get(), read.spectra.Spectrum[1].get(), "partial 2");

    const TSpectrumGraphic &gw = written.graphic, &gr = read.graphic;
    // The series fields are packed into vectors so that one expectation shows all of them side by
    // side on failure.
    EXPECT_EQ(std::vector<int>({gw.ExpColor, gw.ExpSymbol, gw.SmoothColor, gw.SmoothSymbol, gw.SimColor, gw.SimSymbol,
                                gw.PileupColor, gw.PileupSymbol}),
              std::vector<int>({gr.ExpColor, gr.ExpSymbol, gr.SmoothColor, gr.SmoothSymbol, gr.SimColor, gr.SimSymbol,
                                gr.PileupColor, gr.PileupSymbol}));
    EXPECT_EQ(std::vector<bool>({gw.ExpSymbolVisible, gw.ExpActive, gw.SmoothSymbolVisible, gw.SmoothActive,
                                 gw.SimSymbolVisible, gw.SimActive, gw.PileupSymbolVisible, gw.PileupActive}),
              std::vector<bool>({gr.ExpSymbolVisible, gr.ExpActive, gr.SmoothSymbolVisible, gr.SmoothActive,
                                 gr.SimSymbolVisible, gr.SimActive, gr.PileupSymbolVisible, gr.PileupActive}));
    EXPECT_EQ(gw.ElementColor, gr.ElementColor);
    EXPECT_EQ(gw.ElementSymbol, gr.ElementSymbol);
    EXPECT_EQ(gw.ElementSymbolVisible, gr.ElementSymbolVisible);
    EXPECT_EQ(gw.ElementActive, gr.ElementActive);

    const TChartSettings &cw = written.chart, &cr = read.chart;
    // Axis limits are compared exactly: 10, 1500, 1 and 1e5 must be written and read as the same
    // doubles.
    EXPECT_EQ(std::vector<double>({cw.XMin, cw.XMax, cw.YMin, cw.YMax}),
              std::vector<double>({cr.XMin, cr.XMax, cr.YMin, cr.YMax}));
    EXPECT_EQ(std::vector<bool>({cw.XLogarithmic, cw.YLogarithmic, cw.AutoScale, cw.LegendOutside, cw.ElementSpectra,
                                 cw.IsotopeSpectra}),
              std::vector<bool>({cr.XLogarithmic, cr.YLogarithmic, cr.AutoScale, cr.LegendOutside, cr.ElementSpectra,
                                 cr.IsotopeSpectra}));
    EXPECT_EQ(cw.SmoothingMethod, cr.SmoothingMethod);
    EXPECT_EQ(cw.SmoothingWindow, cr.SmoothingWindow);

    // Region bounds must come back as 100 to 200, 300 to 400 and 500 to 600, along with the
    // chi-square values.
    ASSERT_EQ(read.regions.NumRegions(), 3);
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(read.regions.Region(i).MinChannel(), written.regions.Region(i).MinChannel());
        EXPECT_EQ(read.regions.Region(i).MaxChannel(), written.regions.Region(i).MaxChannel());
    }
    EXPECT_EQ(read.regions.Chi2Evaluation, 1);
    EXPECT_DOUBLE_EQ(read.regions.Chi2, 12.5);
    EXPECT_DOUBLE_EQ(read.regions.Chi2Red, 1.25);
}

TEST_F(IdfRoundTrip, SeriesWithoutColourAndForcedGeometryReadBackAsSaved)
{
    // Each case gives the three angles in degrees and the ForcedGeometry to write. After reading,
    // both the forced value and the geometry the setup reports must match what was written.
    struct Case {
        double alpha, beta, theta;
        int forced;
    } cases[] = {
        {10, 25, 165, 0}, // general angles, nothing forced
        {10, 25, 165, 2},
        {0, 15, 165, 0},  // both IBM and Cornell: the forced value decides
        {0, 15, 165, 1},
    };
    // One file path is used for every case, so each pass overwrites the previous file.
    const std::string file = path("look.xtvd");
    for (const Case& c : cases) {
        // The forced value labels each pass, since the angles repeat across cases.
        SCOPED_TRACE(c.forced);
        RoundTripModel written;
        BuildRichModel(written, dir());
        written.setup.SetAlpha(c.alpha * Units::DegToRad);
        written.setup.SetBeta(c.beta * Units::DegToRad);
        written.setup.SetTheta(c.theta * Units::DegToRad);
        written.setup.ForcedGeometry = c.forced;
        TSpectrumGraphic& g = written.graphic;
        // Colour and symbol 0 are set on some series and on the first partial spectrum. They must
        // read back as 0, beside SimSymbol 3 and the second partial's 11 and 5.
        g.ExpColor = 0, g.ExpSymbol = 0, g.SimColor = 0, g.SimSymbol = 3;
        g.ElementColor = {0, 11};
        g.ElementSymbol = {0, 5};
        ASSERT_TRUE(WriteIDFFile(TemplateFile(), file, written.Objects(), written.chart, false)) << LastMessage();
        RoundTripModel read;
        TDocumentObjects objects = read.Objects();
        ASSERT_EQ(ReadIDFFile(file, objects, read.chart), TReadResult::Ok);
        EXPECT_EQ(read.setup.ForcedGeometry, c.forced);
        EXPECT_EQ(read.setup.Geometry(), written.setup.Geometry());
        const TSpectrumGraphic& r = read.graphic;
        EXPECT_EQ(std::vector<int>({r.ExpColor, r.ExpSymbol, r.SimColor, r.SimSymbol}), std::vector<int>({0, 0, 0, 3}));
        EXPECT_EQ(r.ElementColor, g.ElementColor);
        EXPECT_EQ(r.ElementSymbol, g.ElementSymbol);
    }
}

TEST_F(IdfRoundTrip, PartialFilesReadBackTheirPart)
{
    RoundTripModel m;
    BuildRichModel(m, dir());
    // Before the layer file is written, the first layer's roughness file is given a path inside
    // the test folder.
    m.target.Layer(1).LayerRoughness.FileName = path("sub/rough.dat");
    const std::string tpl = TemplateFile();

    {   // layer
        const std::string f = path("one.xlay");
        // Each partial writer takes the template and a destination. Each reader is given a null
        // pointer and sets it to a new object, which the test then owns through a unique_ptr.
        ASSERT_TRUE(WriteIDFLayerFile(tpl, f, &m.target.Layer(1)));
        TLayer* layer = nullptr;
        ASSERT_TRUE(ReadIDFLayerFile(f, layer));
        std::unique_ptr<TLayer> owned(layer);
        ExpectLayersEqual(m.target.Layer(1), *layer, "layer file");
        EXPECT_EQ(xmlcheck::XmllintProblems(f), "");
    }
    // Target, foil and window files share the same write and read signatures, so one table drives
    // all three. A row names the file, its writer, its reader and the target written.
    const struct {
        const char* file;
        bool (*write)(const std::string&, const std::string&, const TTarget*);
        bool (*read)(const std::string&, TTarget*&);
        const TTarget* source;
    } targets[] = {
        {"t.xtarget", WriteIDFTargetFile, ReadIDFTargetFile, &m.target},
        {"f.xfoil", WriteIDFFoilFile, ReadIDFFoilFile, &m.foil},
        {"w.xwindow", WriteIDFWindowFile, ReadIDFWindowFile, &m.window},
    };
    for (const auto& c : targets) {
        const std::string f = path(c.file);
        // Each file name is printed with its failure, so a broken kind of part is named.
        ASSERT_TRUE(c.write(tpl, f, c.source)) << c.file;
        TTarget* back = nullptr;
        ASSERT_TRUE(c.read(f, back)) << c.file;
        std::unique_ptr<TTarget> owned(back);
        ExpectTargetsEqual(*c.source, *back, c.file);
        EXPECT_EQ(xmlcheck::XmllintProblems(f), "") << c.file;
    }
    {   // setup and projectile; the real and live time of the receiving setup stay
        const std::string f = path("s.xsetup");
        // The sensitivity is named after the setup file. ReadIDFSensitivityFile below must give
        // that same path back as its FileName.
        m.setup.DetectorSensitivity.FileName = f;
        ASSERT_TRUE(WriteIDFSetupFile(tpl, f, &m.setup, &m.projectile));
        // The receiving setup gets the written real and live time in advance. Reading a setup file
        // leaves those two as they were, and ExpectSetupsEqual compares them.
        auto setup = std::make_unique<TSetup>();
        setup->TReal = m.setup.TReal;
        setup->TLive = m.setup.TLive;
        // The setup pointer starts at this existing setup. The projectile pointer starts null and
        // after reading points to an element the test owns.
        TSetup* s = setup.get();
        TElement* projectile = nullptr;
        ASSERT_TRUE(ReadIDFSetupFile(f, s, projectile));
        std::unique_ptr<TElement> ownedProjectile(projectile);
        ExpectSetupsEqual(m.setup, *s);
        EXPECT_EQ(projectile->Z, 2);
        EXPECT_EQ(xmlcheck::XmllintProblems(f), "");
        TSensitivity sensitivity;
        // The sensitivity can also be read from the setup file on its own; its energies must match
        // the written ones.
        ASSERT_TRUE(ReadIDFSensitivityFile(f, sensitivity));
        EXPECT_EQ(sensitivity.EArray(), m.setup.DetectorSensitivity.EArray());
        EXPECT_EQ(sensitivity.FileName, f);
    }
    {   // calculation options
        const std::string f = path("c.xcalc");
        // The calculation options go through their own file and must compare equal field by field.
        ASSERT_TRUE(WriteIDFCalcFile(tpl, f, &m.calc));
        TCalc* calc = nullptr;
        ASSERT_TRUE(ReadIDFCalcFile(f, calc));
        std::unique_ptr<TCalc> owned(calc);
        ExpectCalcsEqual(m.calc, *calc);
        EXPECT_EQ(xmlcheck::XmllintProblems(f), "");
    }
}

TEST_F(IdfRoundTrip, PartialTargetFileAsWholeDocument)
{
    RoundTripModel m;
    BuildRichModel(m, dir());
    const std::string f = path("t.xtarget");
    // A target part file is opened through the whole-document reader.
    ASSERT_TRUE(WriteIDFTargetFile(TemplateFile(), f, &m.target));
    RoundTripModel read;
    // E0 is set to 999 before reading. The check below then shows the setup replaced by a default
    // one, not left as it was.
    read.setup.E0 = 999;
    TDocumentObjects o = read.Objects();
    ASSERT_EQ(ReadIDFFile(f, o, read.chart), TReadResult::Ok);
    ExpectTargetsEqual(m.target, read.target, "target");
    // A fresh TSetup supplies the default E0 the read setup must hold.
    TSetup reset;
    EXPECT_DOUBLE_EQ(read.setup.E0, reset.E0);
    // The part carries the default options, which a whole document takes
    // (straggling on, three pile-up iterations).
    TCalc defaults;
    defaults.Reset();
    EXPECT_TRUE(read.calc.Straggling);
    EXPECT_EQ(read.calc.NumberofPUIterations, defaults.NumberofPUIterations);
    // The target file holds no foil, so after reading the foil has no layers.
    EXPECT_EQ(read.foil.NumLayers(), 0);
}

TEST_F(IdfRoundTrip, SetupFileKeepsRealAndLiveTime)
{
    TSetup s;
    s.TReal = 50;
    s.TLive = 40;
    s.E0 = 1800;
    TElement projectile;
    projectile.GetAtomData("H", false);
    const std::string f = path("setup.xsetup");
    // The installed default-file object must be DefaultFilesImplementation; the rest of this test
    // works through that interface.
    ASSERT_EQ(DefaultFiles(), &DefaultFilesImplementation()); // installed at start-up
    IDefaultFiles& files = *DefaultFiles();
    // The file holds real time 50 and live time 40, while the receiving setup holds 100 and 90
    // before the read.
    ASSERT_TRUE(files.WriteIDFSetupFile(TemplateFile(), f, &s, &projectile));
    TSetup into;
    into.TReal = 100;
    into.TLive = 90;
    TSetup* p = &into;
    TElement* proj = &projectile;
    ASSERT_TRUE(files.ReadIDFSetupFile(f, p, proj));
    // E0 comes from the file, while real and live time stay at 100 and 90.
    EXPECT_DOUBLE_EQ(into.E0, 1800);
    EXPECT_DOUBLE_EQ(into.TReal, 100);
    EXPECT_DOUBLE_EQ(into.TLive, 90);
    // A missing default file: false, the setup keeps its times, the error is reported.
    EXPECT_FALSE(files.ReadIDFSetupFile(path("none.xsetup"), p, proj));
    // After the failed read the real time is still 100, and the last message names the missing
    // path.
    EXPECT_DOUBLE_EQ(into.TReal, 100);
    EXPECT_NE(LastMessage().find("Unable to read file " + path("none.xsetup")), std::string::npos);
    TCalc calc;
    calc.Reset();
    calc.dEin = 33;
    // A calc file is written and read through the same interface; dEin 33 must come back from the
    // file.
    ASSERT_TRUE(files.WriteIDFCalcFile(TemplateFile(), path("calc.xcalc"), &calc));
    TCalc* back = nullptr;
    ASSERT_TRUE(files.ReadIDFCalcFile(path("calc.xcalc"), back));
    std::unique_ptr<TCalc> owned(back);
    EXPECT_DOUBLE_EQ(back->dEin, 33);
}

// Spreads are written as FWHM and read back as sigma: saving and opening a
// document again and again must give back the same spreads (reading with
// rounded inverse factors grew them by 4e-12 on every save).
TEST_F(IdfRoundTrip, SpreadsStayTheSameThroughRepeatedSaves)
{
    // Pass 0 writes this model. Each later pass writes the model read in the pass before, so four
    // saves and opens follow one another.
    RoundTripModel m;
    m.calc.Reset();
    m.setup.BeamSpread.slow = 1.7e-6;
    m.setup.BeamSpread.sup = 3.4e-6;
    m.projectile.GetAtomData("He", false);
    TLayer layer;
    MakeLayer(layer, 1000, {{"Si", 1.0}});
    layer.LayerRoughness.RoughnessType = 3; // a Gaussian thickness spread
    layer.s2 = 37.5;
    m.target.AddLayer(&layer);
    // current starts as an empty model. Pass 0 does not use it and writes m; from then on it holds
    // the model each pass read.
    std::unique_ptr<RoundTripModel> current = std::make_unique<RoundTripModel>();
    double slow = 0, sup = 0, s2 = 0;
    for (int pass = 0; pass < 4; ++pass) {
        RoundTripModel& from = pass == 0 ? m : *current;
        const std::string file = path("pass" + std::to_string(pass) + ".xtvd");
        ASSERT_TRUE(from.WriteFile(TemplateFile(), file)) << LastMessage();
        auto read = std::make_unique<RoundTripModel>();
        ASSERT_EQ(read->ReadFile(file), TReadResult::Ok);
        ASSERT_EQ(read->target.NumLayers(), 1);
        // Pass 0 checks the first read against the set values to a relative 1e-13. Later passes
        // must stay within a relative 1e-15 of what pass 0 read, about 3.75e-14 for s2 37.5, so a
        // spread that changes on each save fails from pass 1 on.
        if (pass == 0) {
            slow = read->setup.BeamSpread.slow;
            sup = read->setup.BeamSpread.sup;
            s2 = read->target.Layer(1).s2;
            EXPECT_NEAR(slow, 1.7e-6, 1.7e-6 * 1e-13);
            EXPECT_NEAR(sup, 3.4e-6, 3.4e-6 * 1e-13);
            EXPECT_NEAR(s2, 37.5, 37.5 * 1e-13);
        } else {
            SCOPED_TRACE("pass " + std::to_string(pass));
            EXPECT_NEAR(read->setup.BeamSpread.slow, slow, slow * 1e-15);
            EXPECT_NEAR(read->setup.BeamSpread.sup, sup, sup * 1e-15);
            EXPECT_NEAR(read->target.Layer(1).s2, s2, s2 * 1e-15);
        }
        // Moving read into current releases the model written in this pass, which from refers to
        // only up to here.
        current = std::move(read);
    }
}

TEST_F(IdfRoundTrip, DataSetHeldInTheDocument)
{
    // The 4 given to the constructor comes back as DataTyp. The loop below adds five points:
    // energies 1000, 1500, 2000, 2500 and 3000 with values 100 to 104.
    TCrSecData d(4, false);
    d.CrSecDataTyp = 0;
    d.Typ = CrSecTypRBSData;
    d.ZA = 2;
    // Masses come from the element list: 4He for both projectile particles and 12C for both target
    // particles. That is why the reaction reads back as "12C(4He,4He)12C".
    d.MA = ListOfElements->IsotopeM(2, 4);
    d.ZAA = 6;
    d.MAA = ListOfElements->IsotopeM(6, 12);
    d.ZB = 2;
    d.MB = d.MA;
    d.ZBB = 6;
    d.MBB = d.MAA;
    d.EMin = 1000;
    d.EMax = 3000;
    for (int i = 0; i < 5; ++i)
        d.AddDataPoint(1000 + 500 * i, 100 + i, 0, 0, false);
    // Builds in memory a minimal document with one spectrum and an empty crosssections element;
    // TDocPtr holds it for the rest of the test.
    const TDocPtr owned = Uidf::IDFGetDocFromMemory(
        "<idf xmlns=\"http://idf.schemas.itn.pt\"><sample><spectra><spectrum><crosssections/></spectrum></spectra>"
        "</sample></idf>");
    xmlDocPtr doc = owned.get();
    // Spectra are numbered from 1; the data set is written into the first spectrum's crosssections
    // element.
    xmlNodePtr container = Uidf::IDFGetFirstChild(Uidf::IDFSpectrumPtr(doc, 1), "crosssections");
    Utarvex_idf::IDFWriteCrossSection(doc, container, d, true);
    TElement projectile;
    projectile.GetAtomData("He", true);
    projectile.SetToAbundantIsotope();
    std::unique_ptr<TCrSecData> back;
    // The path given is that of the document the data set is read from. The read set's FileName is
    // its bare name "doc.xtvd", without the folder.
    Utarvex_idf::IDFGetCrossSectionFromIDF(path("doc.xtvd"), Uidf::IDFGetFirstChild(container, "crosssection"),
                                           projectile, back);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->DataTyp, 4);
    EXPECT_EQ(back->CrSecDataTyp, 0);
    EXPECT_EQ(back->Typ, CrSecTypRBSData);
    EXPECT_EQ(back->ZAA, 6);
    EXPECT_EQ(back->FileName, "doc.xtvd");
    EXPECT_EQ(back->Reaction, "12C(4He,4He)12C");
    EXPECT_DOUBLE_EQ(back->EMin, 1000);
    EXPECT_DOUBLE_EQ(back->EMax, 3000);
    // Five points come back, and each energy and value must match the written one, numbered from
    // 1.
    ASSERT_EQ(back->NumPoints, 5);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_DOUBLE_EQ(back->PointE(i), d.PointE(i));
        EXPECT_DOUBLE_EQ(back->PointS(i), d.PointS(i));
    }
}

TEST_F(IdfRoundTrip, CrossSectionChoicesReadBackAndMissingFilesAreReported)
{
    // The model has a helium projectile at 2000, theta 165 degrees and one layer of half carbon
    // and half silicon.
    RoundTripModel m;
    m.projectile.GetAtomData("He", true);
    m.projectile.SetToAbundantIsotope();
    m.setup.SetTheta(165 * Units::DegToRad);
    m.setup.E0 = 2000;
    m.calc.Reset();
    TLayer l;
    MakeLayer(l, 1000, {{"C", 0.5}, {"Si", 0.5}});
    m.target.AddLayer(&l);
    // The list is built from the model. The Rutherford entries for 28Si and 12C must be in it, at
    // an index above 0.
    Crsecio::MakeListOfCrSecs(m.projectile, m.target, m.setup, m.calc, m.list);
    const double si28 = ListOfElements->IsotopeM(14, 28);
    const double c12 = ListOfElements->IsotopeM(6, 12);
    const int si = m.list.FindRutherford(14, si28, CrSecTypRBSRutherford);
    const int c = m.list.FindRutherford(6, c12, CrSecTypRBSRutherford);
    ASSERT_GT(si, 0);
    ASSERT_GT(c, 0);
    // 28Si's Rutherford entry is unchosen, and 12C's gets an upper energy of 3000. Both must come
    // back that way.
    m.list.UnselectRBSRutherford(14, si28);
    m.list.SetRBSRutherfordEMax(6, c12, 3000);
    // A data set held in the document and a data file that does not exist.
    TCrSecData held(4, false);
    // A data set of type 4 for 12C with two points, added chosen; after reading it is found again
    // by that type.
    held.Typ = CrSecTypRBSData;
    held.ZA = 2, held.MA = m.projectile.M, held.ZB = 2, held.MB = m.projectile.M;
    held.ZAA = 6, held.MAA = c12, held.ZBB = 6, held.MBB = c12;
    held.EMin = 1500, held.EMax = 2500;
    held.AddDataPoint(1500, 2.0, 0, 0, false);
    held.AddDataPoint(2500, 3.0, 0, 0, false);
    m.list.AddCrSec(held, true);
    // A chosen data file that does not exist. Its name must appear in the written text and in the
    // missing-file message.
    TCrSecData missing(2, false);
    missing.Typ = CrSecTypRBSData;
    missing.FileName = "RBS/NOPE_missing.R33";
    missing.ZA = 2, missing.MA = m.projectile.M, missing.ZB = 2, missing.MB = m.projectile.M;
    missing.ZAA = 14, missing.MAA = si28, missing.ZBB = 14, missing.MBB = si28;
    m.list.AddCrSec(missing, true);
    TCrSecData unchosen(2, false);
    // unchosen copies missing through SetEqual, then takes another file name and EMin 100. It is
    // added unchosen, and its name must not appear in the written text.
    unchosen.SetEqual(missing);
    unchosen.FileName = "RBS/UNCHOSEN.R33";
    unchosen.EMin = 100; // not identical to the entry above
    m.list.AddCrSec(unchosen, false);
    m.spectra.SimSpectrum = MakeNamedSpectrum("Simulated", 10, 1);

    const std::string file = path("cs.xtvd");
    ASSERT_TRUE(WriteIDFFile(TemplateFile(), file, m.Objects(), m.chart, false));
    // Data files are written only when chosen, Rutherford entries always.
    const std::string text = testsupport::readFile(file);
    EXPECT_EQ(text.find("UNCHOSEN"), std::string::npos);
    EXPECT_NE(text.find("NOPE_missing.R33"), std::string::npos);
    // At least one Rutherford entry is written with the value false, as for the unchosen 28Si
    // entry.
    EXPECT_NE(text.find("<Rutherford>false</Rutherford>"), std::string::npos);
    RoundTripModel read;
    TDocumentObjects o = read.Objects();
    // The entry of the missing data file is not in the model: opened, the
    // document names it among what a save over it drops.
    ASSERT_EQ(ReadIDFFile(file, o, read.chart), TReadResult::Ok); // missing data do not fail the read
    EXPECT_NE(LastMessage().find("The document holds what Tarvex does not keep: 1 <crosssectionfile> element."),
              std::string::npos);
    {
        // (read for its cross sections alone, where only the missing file is said)
        RoundTripModel part;
        TDocumentObjects p = part.Objects();
        // With no spectra object the read covers the cross sections alone. The only message left
        // is the list of missing files, whose lines are separated by CR LF.
        p.Spectra = nullptr;
        ASSERT_EQ(ReadIDFFile(file, p, part.chart), TReadResult::Ok);
        EXPECT_EQ(LastMessage(), "Missing cross-section data files The following cross-section data files could not "
                                 "be found:\r\nNOPE_missing.R33");
    }
    const TListOfCrSecs& r = read.list;
    const int si2 = r.FindRutherford(14, si28, CrSecTypRBSRutherford);
    const int c2 = r.FindRutherford(6, c12, CrSecTypRBSRutherford);
    ASSERT_GT(si2, 0);
    ASSERT_GT(c2, 0);
    // 28Si's Rutherford entry must come back unchosen, and 12C's chosen with EMax 3000.
    EXPECT_FALSE(r.Choose[si2]);
    EXPECT_TRUE(r.Choose[c2]);
    EXPECT_DOUBLE_EQ(r.CrSecData[c2]->EMax, 3000);
    int heldIndex = 0;
    // The held data set is found by DataTyp 4; if several matched, the last index would be kept.
    for (int i = 1; i <= r.NumberOfCrSecs; ++i)
        if (r.CrSecData[i]->DataTyp == 4)
            heldIndex = i;
    ASSERT_GT(heldIndex, 0);
    EXPECT_TRUE(r.Choose[heldIndex]);
    EXPECT_EQ(r.CrSecData[heldIndex]->NumPoints, 2);
    EXPECT_DOUBLE_EQ(r.CrSecData[heldIndex]->PointS(2), 3.0);
    // Every entry read back must be marked as selected by the user.
    for (int i = 1; i <= r.NumberOfCrSecs; ++i)
        EXPECT_TRUE(r.UserSelected[i]) << i;
}

// A chosen reaction entry that cannot be read (its target particle garbled,
// missing, or another line in its place) is named in a remark, and the
// document opens without a choice of reactions, as one saved without a
// choice does; a garbled entry that was not chosen changes nothing.
TEST_F(IdfRoundTrip, AChosenReactionEntryThatCannotBeReadLeavesNoChoice)
{
    RoundTripModel m;
    m.projectile.GetAtomData("He", true);
    m.projectile.SetToAbundantIsotope();
    m.setup.SetTheta(165 * Units::DegToRad);
    m.setup.E0 = 2000;
    m.calc.Reset();
    // With isotopes on, reactions are listed per isotope, which gives the separate 29Si and 30Si
    // entries the text is searched for below.
    m.calc.Isotopes = true;
    TLayer l;
    MakeLayer(l, 1000, {{"C", 0.5}, {"Si", 0.5}});
    m.target.AddLayer(&l);
    Crsecio::MakeListOfCrSecs(m.projectile, m.target, m.setup, m.calc, m.list);
    const double si29 = ListOfElements->IsotopeM(14, 29);
    ASSERT_GT(m.list.FindRutherford(14, si29, CrSecTypRBSRutherford), 0);
    // 29Si is unchosen while 30Si stays chosen. Damaging the 30Si entry therefore hits a chosen
    // entry, and damaging the 29Si entry an unchosen one.
    m.list.UnselectRBSRutherford(14, si29);
    m.spectra.SimSpectrum = MakeNamedSpectrum("Simulated", 10, 1);
    const std::string file = path("reactions.xtvd");
    ASSERT_TRUE(WriteIDFFile(TemplateFile(), file, m.Objects(), m.chart, false));
    const std::string text = testsupport::readFile(file);
    const std::string si30 = "<initialtargetparticle>30Si</initialtargetparticle>";
    const std::string si29Entry = "<initialtargetparticle>29Si</initialtargetparticle>";
    // Both entries must appear in the written text for the replacements below to apply.
    ASSERT_NE(text.find(si30), std::string::npos);
    ASSERT_NE(text.find(si29Entry), std::string::npos);
    const struct {
        const char* name;
        std::string what, with;
        std::string said; // empty: the choice stands
    } cases[] = {
        {"as written", si30, si30, ""},
        {"the target particle garbled", si30, "<initialtargetparticle>30Sx</initialtargetparticle>",
         "its target particle \"30Sx\" is no element or isotope the program knows"},
        {"the target particle missing", si30, "", "its target particle is missing"},
        {"another line in its place", si30, "<reactionQ units=\"keV\">0</reactionQ>", "its target particle is missing"},
        {"an entry not chosen garbled", si29Entry, "<initialtargetparticle>29Sx</initialtargetparticle>", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string damaged = text;
        // Each case starts from a fresh copy of the written text and replaces the first
        // occurrence; "as written" puts back the same text.
        damaged.replace(damaged.find(c.what), c.what.size(), c.with);
        const std::string name = path("damaged.xtvd");
        testsupport::writeFile(name, damaged);
        RoundTripModel read;
        TDocumentObjects o = read.Objects();
        TReactionChoiceState choice;
        // The reader reports its choice state into this object: Chosen, and WhyNot when the choice
        // is dropped.
        o.ReactionChoice = &choice;
        (void)LastMessage();
        ASSERT_EQ(ReadIDFFile(name, o, read.chart), TReadResult::Ok);
        const std::string said = LastMessage();
        // The choice stands exactly when no remark is expected.
        EXPECT_EQ(choice.Chosen, c.said.empty());
        if (c.said.empty()) {
            // When no remark is expected, the message must not mention a reaction entry at all.
            EXPECT_EQ(said.find("reaction entry"), std::string::npos) << said;
            continue;
        }
        EXPECT_NE(said.find("The document's choice of reactions holds the reaction entry "), std::string::npos) << said;
        // The remark names the entry, gives the reason, and ends by saying the document opens
        // without a choice; WhyNot carries the same reason.
        EXPECT_NE(said.find(c.said + "), which cannot be read: the document opens without a choice of reactions"),
                  std::string::npos)
            << said;
        EXPECT_NE(choice.WhyNot.find(c.said), std::string::npos) << choice.WhyNot;
    }
}

// The record of what the simulated spectrum was calculated from comes back
// bit for bit (values of no short decimal form, the value a model without
// it has, a field listed twice); a record that cannot be read is named and
// counts as none.
TEST_F(IdfRoundTrip, TheRecordOfTheSimulatedSpectrumsModelComesBackAsWritten)
{
    RoundTripModel m;
    m.spectra.SimSpectrum = MakeNamedSpectrum("Simulated", 10, 1);
    // A NaN marks a value with nothing listed for it; only the stopping factor has a listed value
    // here, 1.
    const double none = std::numeric_limits<double>::quiet_NaN();
    TStoredSpectrumOrigin origin;
    origin.Calculations = 3;
    origin.DualScattering = true;
    // Four changed values chosen to be awkward doubles: 0.1 + 0.2 (written as
    // 0.30000000000000004), the next double above 165, and the subnormal 2e-310. Two names are
    // listed absent. Printing too few digits, or losing the subnormal, breaks the bit-for-bit
    // match.
    origin.Models.push_back(
        {{{"Setup live time", 0.1 + 0.2, " s", Modelcheck::TValueKind::DetectorEffect, "Setup live time", none},
          {"Target layer 1 stopping factor of Z 2", 1.1, "", Modelcheck::TValueKind::Model,
           "Target layer 1 stopping factor of Z 2", 1},
          {"Setup scattering angle theta", std::nextafter(165.0, 180.0), "°", Modelcheck::TValueKind::Model,
           "Setup scattering angle theta", none},
          {"Target layer 1 roughness", 2e-310, "", Modelcheck::TValueKind::DualScattering, "Target layer 1 roughness#1",
           none}},
         {"Setup real time", "Setup pile-up"}});
    // A second, empty model, which must come back with no changed and no absent values.
    origin.Models.push_back({});
    m.spectra.SimOrigin = std::make_unique<TStoredSpectrumOrigin>(origin);
    const std::string file = path("origin.xtvd");
    ASSERT_TRUE(WriteIDFFile(TemplateFile(), file, m.Objects(), m.chart, false)) << LastMessage();
    {
        RoundTripModel read;
        TDocumentObjects o = read.Objects();
        ASSERT_EQ(ReadIDFFile(file, o, read.chart), TReadResult::Ok) << LastMessage();
        ASSERT_TRUE(read.spectra.SimOrigin);
        const TStoredSpectrumOrigin& r = *read.spectra.SimOrigin;
        EXPECT_EQ(r.Calculations, 3);
        EXPECT_TRUE(r.DualScattering);
        ASSERT_EQ(r.Models.size(), 2u);
        EXPECT_EQ(r.Models[0].Changed, origin.Models[0].Changed);
        for (size_t k = 0; k < r.Models[0].Changed.size(); ++k) {
            const Modelcheck::TModelValue &a = r.Models[0].Changed[k], &b = origin.Models[0].Changed[k];
            EXPECT_EQ(a.Name, b.Name);
            // NaN never compares equal, so two NaN Unlisted values count as a match only through
            // isnan.
            EXPECT_TRUE(a.Unlisted == b.Unlisted || (std::isnan(a.Unlisted) && std::isnan(b.Unlisted))) << a.Key;
        }
        EXPECT_EQ(r.Models[0].Absent, origin.Models[0].Absent);
        EXPECT_TRUE(r.Models[1].Changed.empty() && r.Models[1].Absent.empty());
    }
    const std::string text = testsupport::readFile(file);
    const struct {
        const char* name;
        std::string what, with, said;
    } damages[] = {
        {"a number of calculations that is none", "<tarvex:calculations>3</tarvex:calculations>",
         "<tarvex:calculations>3x</tarvex:calculations>", "the number of calculations \"3x\""},
        {"no calculation", "<tarvex:calculations>3</tarvex:calculations>",
         "<tarvex:calculations>0</tarvex:calculations>", "the number of calculations \"0\""},
        {"a value that is no number", ">0.30000000000000004<", ">0.3 0<", "Setup live time \"0.3 0\""},
        {"a kind the program does not know", "kind=\"dualscattering\"", "kind=\"other\"", "a value without its field"},
        {"no model", "<tarvex:model/>", "", ""},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        std::string damaged = text;
        // Each damage replaces the first occurrence of its text; the text must be present.
        const size_t at = damaged.find(d.what);
        ASSERT_NE(at, std::string::npos) << d.what;
        damaged.replace(at, d.what.size(), d.with);
        // In the "no model" case the replacement has removed the empty second model. The first is
        // then cut from its opening tag to the end of its closing tag, so no model remains.
        if (d.said.empty()) {
            // Both models gone.
            const size_t from = damaged.find("<tarvex:model>"), to = damaged.find("</tarvex:model>");
            ASSERT_NE(from, std::string::npos);
            damaged.erase(from, to + std::strlen("</tarvex:model>") - from);
        }
        const std::string name = path("damaged-origin.xtvd");
        testsupport::writeFile(name, damaged);
        RoundTripModel read;
        TDocumentObjects o = read.Objects();
        (void)LastMessage();
        ASSERT_EQ(ReadIDFFile(name, o, read.chart), TReadResult::Ok);
        const std::string said = LastMessage();
        // Any damage drops the whole record, and the message names the reason in parentheses, or
        // "no model".
        EXPECT_FALSE(read.spectra.SimOrigin);
        EXPECT_NE(said.find("The record of what the simulated spectrum was calculated from cannot be read (" +
                            (d.said.empty() ? std::string("no model") : d.said) + ")"),
                  std::string::npos)
            << said;
    }
}

// The record of a spectrum calculated with the live-time correction and the
// pile-up on (real time 10 s, live time 5 s, 2000 keV), saved after the live
// time was put to 2.5 s and the beam to 2100 keV: a value no calculation
// could have used, a time listed absent while the correction is on, a value
// or the record given twice, more models than calculations and a
// dual-scattering flag that is no flag are named at opening and the record
// counts as none; every record a sound save writes is read as written.
TEST_F(IdfRoundTrip, ARecordNoCalculationCouldHaveMadeIsNamedAndCountsAsNone)
{
    RoundTripModel m;
    m.spectra.SimSpectrum = MakeNamedSpectrum("Simulated", 10, 1);
    TSetup& s = m.setup;
    s.CalculateLiveTimeCorrection = true;
    s.CalculatePileup = true;
    s.TReal = 10;
    // The context points at the model's parts, so ModelValues reads the setup as it stands at each
    // call.
    TCalcContext c;
    c.Projectile = &m.projectile;
    c.Setup = &s;
    c.Calc = &m.calc;
    c.Target = c.TargetOut = &m.target;
    c.Foil = &m.foil;
    c.Window = &m.window;
    c.ListOfCrSecs = &m.list;
    // Live time 5 and energy 2000 are set before the values are recorded as those the spectrum was
    // calculated from.
    s.TLive = 5;
    s.E0 = 2000;
    TSpectrumOrigin calculated;
    // Marks the spectrum as calculated from the values at this point: real time 10, live time 5,
    // beam 2000.
    calculated.Calculated(Modelcheck::ModelValues(c), false, false);
    // The live time and beam change after the calculation. The stored record therefore lists the
    // calculated 5 and 2000 as changed, which the text checks below confirm.
    s.TLive = 2.5;
    s.E0 = 2100;
    m.spectra.SimOrigin = std::make_unique<TStoredSpectrumOrigin>(calculated.Stored(Modelcheck::ModelValues(c)));
    const std::string file = path("record.xtvd");
    ASSERT_TRUE(WriteIDFFile(TemplateFile(), file, m.Objects(), m.chart, false)) << LastMessage();
    const std::string text = testsupport::readFile(file);
    const std::string live = "kind=\"detectoreffect\">5</tarvex:changed>";
    const std::string energy = "kind=\"model\">2000</tarvex:changed>";
    ASSERT_NE(text.find(live), std::string::npos) << text;
    ASSERT_NE(text.find(energy), std::string::npos) << text;
    const size_t modelFrom = text.find("<tarvex:model>");
    ASSERT_NE(modelFrom, std::string::npos);
    const std::string modelEnd = "</tarvex:model>";
    // model is the first model element, from its opening tag through its closing tag; record is
    // the whole spectrumorigin element, taken the same way.
    const std::string model = text.substr(modelFrom, text.find(modelEnd) + modelEnd.size() - modelFrom);
    const std::string recordEnd = "</tarvex:spectrumorigin>";
    const size_t recordFrom = text.find("<tarvex:spectrumorigin>");
    const std::string record = text.substr(recordFrom, text.find(recordEnd) + recordEnd.size() - recordFrom);
    // liveElement runs from the last "<tarvex:changed" before the live value to the end of that
    // value, which is the whole changed element holding the live time.
    const std::string liveElement =
        text.substr(text.rfind("<tarvex:changed", text.find(live)),
                    text.find(live) + live.size() - text.rfind("<tarvex:changed", text.find(live)));
    const std::string calculations = "<tarvex:calculations>1</tarvex:calculations>";
    const std::string flag = "<tarvex:dualscattering>false</tarvex:dualscattering>";
    // The record must hold one calculation and a false dual-scattering flag.
    ASSERT_NE(text.find(calculations, recordFrom), std::string::npos);
    ASSERT_NE(text.find(flag, recordFrom), std::string::npos);

    // Accepted live times include 5e-1, 0, 1e-7, blanks around the number and the real time
    // itself. NaN, infinities, negatives and anything above the real time of 10, even
    // 10.000000000000002, are named. Two models pass only with two calculations or with the
    // dual-scattering flag true.
    const struct {
        const char* name;
        std::string what, with;
        // Named so, or "" for a record read as written, with the live time.
        std::string said;
        // The expected live time defaults to 5. what2 and with2 default to empty for cases with a
        // single change.
        double liveTime = 5;
        // And a second change.
        std::string what2 = {}, with2 = {};
    } cases[] = {
        {"as saved", live, live, "", 5},
        {"5e-1", live, "kind=\"detectoreffect\">5e-1</tarvex:changed>", "", 0.5},
        {"a live time of 0", live, "kind=\"detectoreffect\">0</tarvex:changed>", "", 0},
        {"below a microsecond", live, "kind=\"detectoreffect\">1e-7</tarvex:changed>", "", 1e-7},
        {"blanks around it", live, "kind=\"detectoreffect\">\n  5 \t</tarvex:changed>", "", 5},
        {"the real time itself", live, "kind=\"detectoreffect\">10</tarvex:changed>", "", 10},
        {"two models summed by two calculations", model, model + model, "", 5, calculations,
         "<tarvex:calculations>2</tarvex:calculations>"},
        // (a background added of another model joins its model without a calculation)
        {"two models of one calculation with dual scattering added", model, model + model, "", 5, flag,
         "<tarvex:dualscattering>true</tarvex:dualscattering>"},
        {"1e9 calculations", calculations, "<tarvex:calculations>1000000000</tarvex:calculations>", "", 5},
        {"the flag true", flag, "<tarvex:dualscattering> true </tarvex:dualscattering>", "", 5},
        {"live time nan", live, "kind=\"detectoreffect\">nan</tarvex:changed>", "Setup live time = nan"},
        {"live time inf", live, "kind=\"detectoreffect\">inf</tarvex:changed>", "Setup live time = +Inf"},
        {"live time -inf", live, "kind=\"detectoreffect\">-inf</tarvex:changed>", "Setup live time = -Inf"},
        {"live time -5", live, "kind=\"detectoreffect\">-5</tarvex:changed>", "Setup live time = -5"},
        {"live time above the real time", live, "kind=\"detectoreffect\">1e308</tarvex:changed>",
         "Setup live time = 1e+308 (above the real time, 10 s: with the live-time correction on, the live time is "
         "at most the real time)"},
        {"live time a rounding above the real time", live,
         "kind=\"detectoreffect\">10.000000000000002</tarvex:changed>", "Setup live time = 10.000000000000002 (above"},
        {"incident energy nan", energy, "kind=\"model\">nan</tarvex:changed>",
         "Setup incident energy = nan (1 to 1000000 keV)"},
        {"incident energy -2000", energy, "kind=\"model\">-2000</tarvex:changed>",
         "Setup incident energy = -2000 (1 to 1000000 keV)"},
        {"the live time listed absent", liveElement, "<tarvex:absent>Setup live time</tarvex:absent>",
         "Setup live time not listed (with the live-time correction on)"},
        {"the real time listed absent", liveElement, liveElement + "<tarvex:absent>Setup real time</tarvex:absent>",
         "Setup real time not listed (with the live-time correction on)"},
        {"a field listed absent without its name", liveElement, liveElement + "<tarvex:absent> </tarvex:absent>",
         "a value without its field"},
        {"a value given twice", liveElement, liveElement + liveElement, "Setup live time given twice"},
        {"a value given and listed absent", liveElement, liveElement + "<tarvex:absent>Setup live time</tarvex:absent>",
         "Setup live time given twice"},
        {"two records", record, record + record, "a second record"},
        {"two models of one calculation", model, model + model, "2 models for 1 calculation"},
        {"the number of calculations twice", calculations, calculations + calculations,
         "the number of calculations given twice"},
        {"the flag missing", flag, "", "no dual-scattering flag"},
        {"the flag blank", flag, "<tarvex:dualscattering></tarvex:dualscattering>", "the dual-scattering flag \"\""},
        {"the flag yes", flag, "<tarvex:dualscattering>yes</tarvex:dualscattering>",
         "the dual-scattering flag \"yes\""},
        {"the flag 1", flag, "<tarvex:dualscattering>1</tarvex:dualscattering>", "the dual-scattering flag \"1\""},
        {"the flag twice", flag, flag + flag, "the dual-scattering flag given twice"},
    };
    for (const auto& d : cases) {
        SCOPED_TRACE(d.name);
        // (every change within the record)
        std::string damaged = text;
        // The search starts at the record, so only text inside the record changes, even where the
        // same text appears earlier in the document.
        const size_t at = damaged.find(d.what, recordFrom);
        ASSERT_NE(at, std::string::npos) << d.what;
        damaged.replace(at, d.what.size(), d.with);
        if (!d.what2.empty())
            damaged.replace(damaged.find(d.what2, recordFrom), d.what2.size(), d.with2);
        const std::string name = path("damaged-record.xtvd");
        testsupport::writeFile(name, damaged);
        RoundTripModel read;
        TDocumentObjects o = read.Objects();
        (void)LastMessage();
        ASSERT_EQ(ReadIDFFile(name, o, read.chart), TReadResult::Ok);
        const std::string said = LastMessage();
        if (d.said.empty()) {
            // With no remark expected, the record must be kept with at least one model. Each model
            // must list the expected live time, for example 0.5 for "5e-1".
            EXPECT_EQ(said.find("The record"), std::string::npos) << said;
            ASSERT_TRUE(read.spectra.SimOrigin);
            const TStoredSpectrumOrigin& r = *read.spectra.SimOrigin;
            ASSERT_FALSE(r.Models.empty());
            for (const TStoredSpectrumOrigin::TModel& rm : r.Models)
                EXPECT_EQ(ListedValue(rm.Changed, "Setup live time"), d.liveTime);
            continue;
        }
        // Otherwise the record is dropped. The message gives the reason and says the spectrum is
        // taken as calculated from the document's model.
        EXPECT_FALSE(read.spectra.SimOrigin);
        EXPECT_NE(said.find("The record of what the simulated spectrum was calculated from cannot be read (" + d.said),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("the spectrum is taken as calculated from the document's model."), std::string::npos)
            << said;
    }
}

TEST_F(IdfRoundTrip, EngineStartUpWritesAndThenReadsTheDefaultFiles)
{
    // The default folder points inside the test folder, where no default files exist yet; XML data
    // come from the source tree.
    Path->DefaultPath = path("Default") + "/";
    Path->XMLPath = testsupport::sourceDataDir() + "/XML/";
    InitEngineGlobals();
    // Messages shown headlessly are collected, and the list is cleared so that only start-up's
    // messages count.
    HeadlessMessagePresenter().Shown.clear();
    const bool show = MessageDlgX->ShowMessage;
    // ShowMessage is forced on around InitSimulate so its notes reach the presenter, then put back
    // as it was.
    MessageDlgX->ShowMessage = true;
    InitSimulate(); // no default files yet: built-in defaults, written through the document writers
    MessageDlgX->ShowMessage = show;
    // One note per file created, and no read error about the files not there yet.
    std::string said;
    for (const TMessageRequest& r : HeadlessMessagePresenter().Shown)
        said += r.Title + "|";
    // The titles are joined with "|" in the order shown: one note for the setup file and one for
    // the calculations file.
    EXPECT_EQ(said, "Default setup file not found|Default file for calculations could not be found|");
    const std::string setupFile = path("Default/setup.xsetup");
    const std::string calcFile = path("Default/calc.xcalc");
    ASSERT_TRUE(QFile::exists(QString::fromStdString(setupFile)));
    ASSERT_TRUE(QFile::exists(QString::fromStdString(calcFile)));
    EXPECT_EQ(xmlcheck::XmllintProblems(setupFile), "");
    EXPECT_EQ(xmlcheck::XmllintProblems(calcFile), "");
    // The built-in beam energy, which start-up wrote into the new setup file.
    const double builtInEnergy = ::Setup->E0;

    ::Setup->E0 = builtInEnergy + 123;
    // The default files are rewritten with E0 raised by 123 and dEin set to 42. Both values are
    // then zeroed, so Preset can only restore them by reading the files.
    Calc->dEin = 42;
    ASSERT_TRUE(WriteIDFSetupFile(Path->IDFTemplateFileName(), setupFile, ::Setup, Projectile));
    ASSERT_TRUE(WriteIDFCalcFile(Path->IDFTemplateFileName(), calcFile, Calc));
    ::Setup->E0 = 0;
    Calc->dEin = 0;
    Simulate->Preset();
    EXPECT_DOUBLE_EQ(::Setup->E0, builtInEnergy + 123);
    EXPECT_DOUBLE_EQ(Calc->dEin, 42);
    // Shut down in the reverse order of start-up.
    DoneSimulate();
    DoneEngineGlobals();
}
