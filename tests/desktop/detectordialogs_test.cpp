// The small setup dialogs opened from the Setup menu: energy spread,
// detector type, live time and pile-up, detector geometry. Each edits the
// live setup, posts its notice and restores its snapshot on Cancel.
#include "desktopfixture.h"

#include "desktop/dialogs/deadtimeform.h"
#include "desktop/dialogs/detectorform.h"
#include "desktop/dialogs/espreadform.h"
#include "desktop/dialogs/geometryform.h"
#include "engine/modelobjects.h"
#include "foundation/umessages.h"
#include "foundation/windowkit/changenotices.h"
#include "foundation/windowkit/numedit.h"
#include "physics/calc.h"
#include "physics/setup.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>
#include <string>
#include <vector>

namespace {
// Used to convert degrees to radians in the geometry tests.
constexpr double kDetectorPi = 3.141592653589793;

// Like RecordNotices, but fixed to WM_SETUP_CHANGE and connected in SetUp, with its own buffer.
class SetupDialogsTest : public DesktopTest {
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        auto* receiver = form->findChild<TChangeNoticeReceiver*>();
        ASSERT_NE(receiver, nullptr);
        QObject::connect(receiver, &TChangeNoticeReceiver::Notice, [this](int message, int code) {
            if (message == WM_SETUP_CHANGE)
                notices.push_back(code);
        });
        // Drops the boxes shown while the window was built.
        TakeMessages();
    }

    std::vector<int> Notices()
    {
        QCoreApplication::sendPostedEvents();
        std::vector<int> codes;
        codes.swap(notices);
        return codes;
    }

    // setText alone commits nothing; emitting Exit acts as if the user left the field, and that is
    // what runs the dialog's handler.
    static void Type(TNumEdit* edit, const QString& text)
    {
        edit->setText(text);
        Q_EMIT edit->Exit();
    }

    std::vector<int> notices;
};

// --- energy spread ---

TEST_F(SetupDialogsTest, EnergySpreadShapes)
{
    // A non-zero StragglingShape keeps the shape box enabled; the end of the test sets 0 and
    // expects it disabled.
    Calc->StragglingShape = 1;
    ::Setup->BeamSpread.slow = 1.0;
    ::Setup->BeamSpread.sup = 1.0005; // within 0.1 % of each other: Gaussian
    ESpreadForm->ShowForm();
    EXPECT_TRUE(ESpreadForm->GaussianShape());
    EXPECT_TRUE(ESpreadForm->ShapeBox->isEnabled());

    // Half-Gaussian shape: the low and high edits become separate widths, e.g. 2 gives 2 / 1.1774
    // ≈ 1.699.
    ESpreadForm->ChooseShape(1);
    Type(ESpreadForm->LowEdit, "2");
    Type(ESpreadForm->HighEdit, "4");
    // HWHM h of a half Gaussian: width h / sqrt(2 ln 2).
    EXPECT_NEAR(::Setup->BeamSpread.slow, 2 / 1.177410022515, 1e-9);
    EXPECT_NEAR(::Setup->BeamSpread.sup, 4 / 1.177410022515, 1e-9);
    // Drops the notices of the edits above so only the shape change is counted next.
    Notices();
    ESpreadForm->ChooseShape(0); // back to Gaussian: the mean of both
    EXPECT_NEAR(::Setup->BeamSpread.slow, 3 / 1.177410022515, 1e-9);
    EXPECT_NEAR(::Setup->BeamSpread.sup, 3 / 1.177410022515, 1e-9);
    // The common half width 3 appears as an FWHM of 6.000.
    EXPECT_EQ(ESpreadForm->FWHMEdit->text().toStdString(), "6.000");
    EXPECT_EQ(Notices(), std::vector<int>{0});

    // Cancel puts back the values from before ShowForm and posts one more notice with code 0.
    ESpreadForm->CancelButton()->click();
    EXPECT_DOUBLE_EQ(::Setup->BeamSpread.slow, 1.0);
    EXPECT_DOUBLE_EQ(::Setup->BeamSpread.sup, 1.0005);
    EXPECT_EQ(Notices(), std::vector<int>{0});

    Calc->StragglingShape = 0;
    ESpreadForm->ShowForm();
    EXPECT_FALSE(ESpreadForm->ShapeBox->isEnabled());
}

// --- detector type ---

TEST_F(SetupDialogsTest, DetectorThicknessAndTimeOfFlight)
{
    ::Setup->DetectorType = 0;
    ::Setup->ResetDetectorLayer();
    form->Action("&Setup/Experiment: More options/Detector type...")->trigger();
    TDetectorForm* d = DetectorForm;
    ASSERT_TRUE(d->isVisible());
    // Id 0 is the thick detector, whose thickness cannot be typed.
    EXPECT_EQ(d->SSDThicknessGroup->checkedId(), 0);
    EXPECT_FALSE(d->SSDThicknessEdit->isEnabled());

    // Silicon: 2.329 g/cm^3, 28.0855 amu -> 4.994e22 atoms/cm^3.
    const double siARho = 2.329 / 28.0855 * 6.02214076e23;
    // Item 1 is 100 µm: 100e-4 cm × 4.994e22 atoms/cm³ ≈ 4.994e20 atoms/cm², which is 4.994e5 in
    // units of 1e15 at/cm², i.e. siARho × 1e-17.
    d->ChooseThicknessItem(1);
    EXPECT_NEAR(::Setup->DetectorLayer.D, siARho * 1e-17, 1e-3 * siARho * 1e-17); // 100 µm
    EXPECT_EQ(d->SSDThicknessEdit->text().toStdString(), "100.000");
    EXPECT_TRUE(d->SSDThicknessEdit->isEnabled());
    Type(d->SSDThicknessEdit, "300");
    EXPECT_NEAR(::Setup->DetectorLayer.D, 300e-4 * siARho * 1e-15, 1e-3 * 300e-4 * siARho * 1e-15);
    EXPECT_FALSE(::Setup->IsThickDetector());
    EXPECT_TRUE(Notices().empty()); // thickness posts nothing

    // Type 1 is time of flight: the time-of-flight box is enabled and the solid-state box
    // disabled.
    d->ChooseDetectorType(1);
    EXPECT_EQ(Notices(), std::vector<int>{scDetectorType});
    EXPECT_TRUE(d->TOFBox->isEnabled());
    EXPECT_FALSE(d->SolidStateBox->isEnabled());
    // The edit takes picoseconds: 150 ps is stored as 1.5e-10 s.
    Type(d->TOFResolutionEdit, "150");
    EXPECT_NEAR(::Setup->TOFTimeResolution.FWHM(), 1.5e-10, 1e-22);
    TakeMessages();
    // An out-of-range value keeps the previous resolution and shows a box with an empty title that
    // names the limit.
    Type(d->TOFResolutionEdit, "2e12");
    EXPECT_NEAR(::Setup->TOFTimeResolution.FWHM(), 1.5e-10, 1e-22);
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{" The time resolution must be in the range 0 to "
                                                       "1000000000000 ps, not 2e+12"});
    Type(d->ESDRatioEdit, "0.01");

    // Cancel brings back type 0 with its infinite thickness and the dE/E ratio of 0, and posts
    // scDetectorType again.
    d->CancelButton()->click();
    EXPECT_EQ(::Setup->DetectorType, 0);
    EXPECT_TRUE(std::isinf(::Setup->DetectorLayer.D));
    EXPECT_EQ(::Setup->ESDRatio, 0);
    EXPECT_EQ(Notices(), std::vector<int>{scDetectorType});
}

TEST_F(SetupDialogsTest, DetectorSensitivityFromFile)
{
    DetectorForm->ShowForm();
    DetectorForm->ChooseSensitivity(1);
    EXPECT_TRUE(DetectorForm->SensitivityFileButton->isEnabled());
    // Choosing a file without reading one falls back to unity sensitivity when OK is pressed.
    DetectorForm->OkButton()->click(); // no file read: back to unity
    EXPECT_FALSE(DetectorForm->isVisible());
    EXPECT_EQ(DetectorForm->SensitivityGroup->checkedId(), 0);

    const std::string table = dir() + "/sens.dat";
    testsupport::writeFile(table, "1000 0.9\n2000 0.95\n3000 1.0\n");
    DetectorForm->ShowForm();
    // The second argument is the kind of table; 3 is accepted, while 7 is refused further down.
    ASSERT_TRUE(DetectorForm->ReadSensitivityFile(table, 3));
    // SetValues refreshes the dialog from the setup, which is how the group and label show the
    // table just read.
    DetectorForm->SetValues();
    EXPECT_EQ(::Setup->DetectorSensitivity.NumPoints(), 3);
    EXPECT_EQ(DetectorForm->SensitivityGroup->checkedId(), 1);
    EXPECT_EQ(DetectorForm->SensitivityLabel->text().toStdString(), "File contains 3 data points");

    // A failed read clears the current table and file name as well.
    EXPECT_FALSE(DetectorForm->ReadSensitivityFile(dir() + "/missing.dat", 3));
    EXPECT_EQ(::Setup->DetectorSensitivity.NumPoints(), 0);
    EXPECT_TRUE(::Setup->DetectorSensitivity.FileName.empty());
    EXPECT_FALSE(DetectorForm->ReadSensitivityFile(table, 7)); // unknown kind
}

// Edits that post no notice still mark the document as changed.
TEST_F(SetupDialogsTest, DetectorEditsWithoutNoticeMarkTheDocumentChanged)
{
    ::Setup->DetectorType = 0;
    ::Setup->ResetDetectorLayer();
    const std::string table = dir() + "/sens.dat";
    testsupport::writeFile(table, "1000 0.9\n2000 0.95\n3000 1.0\n");
    DetectorForm->ShowForm();
    GeometryForm->ShowForm();
    // Choosing 100 µm first enables the thickness edit; the notices of this step are dropped.
    DetectorForm->ChooseThicknessItem(1);
    Notices();
    const std::pair<const char*, std::function<void()>> edits[] = {
        {"thickness", [] { Type(DetectorForm->SSDThicknessEdit, "250"); }},
        {"time-of-flight length", [] { Type(DetectorForm->TOFLengthEdit, "1.5"); }},
        {"time-of-flight FWHM", [] { Type(DetectorForm->TOFResolutionEdit, "200"); }},
        {"dE/E ratio", [] { Type(DetectorForm->ESDRatioEdit, "0.02"); }},
        {"sensitivity file", [&] { DetectorForm->ReadSensitivityFile(table, 3); }},
        {"unity sensitivity", [] { DetectorForm->ChooseSensitivity(0); }},
        {"geometrical straggling", [] { GeometryForm->GeometricalStragglingCheck->click(); }},
    };
    for (const auto& [what, edit] : edits) {
        // DataSaved is set before each edit so every edit must clear it by itself.
        DataSaved = true;
        edit();
        EXPECT_FALSE(DataSaved) << what;
        EXPECT_TRUE(Notices().empty()) << what;
    }
}

// --- live time and pile-up ---

TEST_F(SetupDialogsTest, LiveTimeAndPileup)
{
    // Model 0 uses the pulse rise time and allows the pile-up rejector.
    Calc->PUModel = 0;
    ::Setup->CalculateLiveTimeCorrection = true;
    ::Setup->CalculatePileup = true;
    ::Setup->PUROn = true;
    ::Setup->PulseRiseTime = 1e-6;
    form->Action("&Setup/Experiment: More options/Live time and pile-up...")->trigger();
    TDeadTimeForm* d = DeadTimeForm;
    ASSERT_TRUE(d->isVisible());
    EXPECT_TRUE(d->PURTimeEdit->isEnabled());
    // 1e-6 s is shown in microseconds as 1.000.
    EXPECT_EQ(d->RiseTimeEdit->text().toStdString(), "1.000");

    Type(d->RiseTimeEdit, "2.5");
    EXPECT_NEAR(::Setup->PulseRiseTime, 2.5e-6, 1e-18);
    // The real time is stored as typed, without unit scaling.
    Type(d->RealTimeEdit, "100");
    EXPECT_EQ(::Setup->TReal, 100);
    Type(d->PURTimeEdit, "0.5");
    EXPECT_NEAR(::Setup->PURTime, 5e-7, 1e-18);
    // Each of the three edits posts its own scLiveTime.
    EXPECT_EQ(Notices(), (std::vector<int>{scLiveTime, scLiveTime, scLiveTime}));
    // Times of the electronics beyond a second are refused naming the limit.
    TakeMessages();
    // 2000000 µs is above the limit of 1000000 µs, so the previous 2.5e-6 s stays.
    Type(d->RiseTimeEdit, "2000000");
    EXPECT_NEAR(::Setup->PulseRiseTime, 2.5e-6, 1e-18);
    Type(d->PURTimeEdit, "1e308");
    EXPECT_NEAR(::Setup->PURTime, 5e-7, 1e-18);
    EXPECT_EQ(TakeMessages(),
              (std::vector<std::string>{" The pulse rise time must be in the range 0 to 1000000 µs, not 2e+06",
                                        " The pile-up rejector resolution must be in the range 0 to 1000000 µs, "
                                        "not 1e+308"}));
    Notices();

    // Unticking the correction also turns pile-up off; the main window's
    // answer to the notice disables the fields.
    d->DeadTimeCheck->click();
    EXPECT_FALSE(::Setup->CalculateLiveTimeCorrection);
    EXPECT_FALSE(::Setup->CalculatePileup);
    EXPECT_EQ(Notices(), std::vector<int>{scLiveTime});
    EXPECT_FALSE(d->PileUpCheck->isEnabled());
    EXPECT_FALSE(d->RiseTimeEdit->isEnabled());

    // The fast model: fudge time, no rejector.
    ::Setup->CalculateLiveTimeCorrection = true;
    ::Setup->CalculatePileup = true;
    // The calculation-change message is what makes the open dialog switch its labels; the notices
    // it causes are dropped.
    Calc->PUModel = 1;
    Umessages::SendMessageCalcChange(ccPileupModel);
    Notices();
    EXPECT_EQ(d->RiseTimeLabel->text().toStdString(), "Fudge time parameter (µs)");
    EXPECT_FALSE(d->PUROnBox->isEnabled());
    // In the fast model the same edit feeds FastTime (0.4 µs = 4e-7 s) and leaves PulseRiseTime
    // alone.
    Type(d->RiseTimeEdit, "0.4");
    EXPECT_NEAR(::Setup->FastTime, 4e-7, 1e-18);
    EXPECT_NEAR(::Setup->PulseRiseTime, 2.5e-6, 1e-18);

    // Cancel restores the snapshot taken when the dialog opened, including TReal back to 0.
    d->CancelButton()->click();
    EXPECT_TRUE(::Setup->CalculateLiveTimeCorrection);
    EXPECT_TRUE(::Setup->CalculatePileup);
    EXPECT_NEAR(::Setup->PulseRiseTime, 1e-6, 1e-18);
    EXPECT_EQ(::Setup->TReal, 0);
    EXPECT_EQ(Notices().back(), scLiveTime);
}

// --- geometry ---

TEST_F(SetupDialogsTest, GeometrySizesShapesAndChecks)
{
    ::Setup->DetectorGeometry.Reset();
    ::Setup->DetectorGeometry.BeamShape = 0;
    form->Action("&Setup/Experiment: More options/Detector geometry...")->trigger();
    TGeometryForm* g = GeometryForm;
    ASSERT_TRUE(g->isVisible());
    // Beam shape 0 is circular: one diameter field, and the height edit is hidden inside the
    // dialog.
    EXPECT_EQ(g->BeamWidthLabel->text().toStdString(), "Diameter of incident beam (mm)");
    EXPECT_FALSE(g->BeamHeightEdit->isVisibleTo(g));

    Type(g->BeamWidthEdit, "1.5");
    EXPECT_EQ(::Setup->DetectorGeometry.BeamWidth, 1.5);
    EXPECT_EQ(::Setup->DetectorGeometry.BeamHeight, 1.5); // circular beam
    // Shape 1 gives separate width and height; going back to 0 copies the width 2 into the height.
    g->ChooseApertureShape(1);
    Type(g->ApertureWidthEdit, "2");
    Type(g->ApertureHeightEdit, "8");
    EXPECT_EQ(::Setup->DetectorGeometry.ApertureWidth, 2);
    EXPECT_EQ(::Setup->DetectorGeometry.ApertureHeight, 8);
    EXPECT_EQ(g->ApertureWidthLabel->text().toStdString(), "Width of detector aperture (mm)");
    g->ChooseApertureShape(0);
    EXPECT_EQ(::Setup->DetectorGeometry.ApertureHeight, 2);
    Type(g->DistanceEdit, "100");
    // Six notices with code 0: beam width, both shape choices, aperture width, aperture height and
    // distance.
    EXPECT_EQ(Notices(), (std::vector<int>{0, 0, 0, 0, 0, 0}));

    // Geometrical straggling changes Calc and posts no setup notice.
    g->GeometricalStragglingCheck->click();
    EXPECT_TRUE(Calc->GeometricalStraggling);
    EXPECT_TRUE(Notices().empty());

    // The edits accept negative values; only OK checks them, the distance first, and the dialog
    // stays open on a refusal.
    Type(g->BeamWidthEdit, "-1");
    Type(g->DistanceEdit, "-2");
    TakeMessages();
    g->OkButton()->click();
    EXPECT_TRUE(g->isVisible());
    EXPECT_EQ(TakeMessages(),
              std::vector<std::string>{" The distance target - detector aperture must be larger or equal to zero."});
    // The circular beam copied its width of -1 into its height, so the next refusal names the
    // height.
    Type(g->DistanceEdit, "2");
    g->OkButton()->click();
    EXPECT_EQ(TakeMessages(),
              std::vector<std::string>{" The height of the incident beam must be larger or equal to zero."});

    // Cancel restores the reset geometry and the straggling flag, and its last notice has code 0.
    g->CancelButton()->click();
    EXPECT_FALSE(g->isVisible());
    EXPECT_EQ(::Setup->DetectorGeometry.BeamWidth, 0);
    EXPECT_EQ(::Setup->DetectorGeometry.Distance, 0);
    EXPECT_FALSE(Calc->GeometricalStraggling);
    EXPECT_EQ(Notices().back(), 0);
}

TEST_F(SetupDialogsTest, GeometryPositionOnlyWhenAmbiguous)
{
    // Normal incidence: the exit angle fits both the Cornell and an IBM arrangement.
    ::Setup->SetAlpha(0);
    ::Setup->SetBeta(10 * kDetectorPi / 180);
    ::Setup->SetTheta(170 * kDetectorPi / 180);
    // The position box is enabled only for an arrangement that more than one detector position
    // fits.
    ASSERT_TRUE(::Setup->IsAmbiguousGeometry());
    GeometryForm->ShowForm();
    EXPECT_TRUE(GeometryForm->DetectorPositionBox->isEnabled());
    // Id 1 forces the Cornell geometry; id 0 forces one of the IBM geometries.
    GeometryForm->ChooseDetectorPosition(1);
    EXPECT_EQ(::Setup->ForcedGeometry, kGeometryCornell);
    GeometryForm->ChooseDetectorPosition(0);
    EXPECT_TRUE(::Setup->ForcedGeometry == kGeometryIBM1 || ::Setup->ForcedGeometry == kGeometryIBM3);
    EXPECT_EQ(GeometryForm->DetectorPositionGroup->checkedId(), 0);

    // A general arrangement: the group is disabled and shows "General".
    ::Setup->SetAlpha(30 * kDetectorPi / 180);
    ::Setup->SetBeta(20 * kDetectorPi / 180);
    ::Setup->SetTheta(100 * kDetectorPi / 180);
    ASSERT_EQ(::Setup->Geometry(), kGeometryGeneral);
    // The dialog is already open, so SetValues is needed to refresh it; a general arrangement
    // disables the box and selects id 2.
    GeometryForm->SetValues();
    EXPECT_FALSE(GeometryForm->DetectorPositionBox->isEnabled());
    EXPECT_EQ(GeometryForm->DetectorPositionGroup->checkedId(), 2);
}
} // namespace
