#pragma once
// The geometry dialog "Detector Geometry": beam and detector-aperture shapes
// and sizes, the distance sample - aperture (mm, 2 decimals), the switch for
// geometrical straggling and, when the angles fit both the Cornell and an
// IBM arrangement, the choice between them. Sizes post setup notice 0; OK
// refuses negative sizes; Cancel restores geometry and switch and posts 0.

#include "desktop/dialogs/setupdialogbase.h"

#include "physics/setup.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class TNumEdit;

class TGeometryForm : public TSetupDialogBase {
    Q_OBJECT
public:
    explicit TGeometryForm(QWidget* parent = nullptr);
    ~TGeometryForm() override;

    void SetValues() override;
    // Choices as the user would make them.
    void ChooseBeamShape(int Item);
    void ChooseApertureShape(int Item);
    // 0 IBM, 1 Cornell, 2 General.
    void ChooseDetectorPosition(int Item);

    QCheckBox* GeometricalStragglingCheck = nullptr;
    QButtonGroup* BeamShapeGroup = nullptr;
    QLabel* BeamWidthLabel = nullptr;
    TNumEdit* BeamWidthEdit = nullptr;
    QLabel* BeamHeightLabel = nullptr;
    TNumEdit* BeamHeightEdit = nullptr;
    QGroupBox* ApertureShapeBox = nullptr;
    QButtonGroup* ApertureShapeGroup = nullptr;
    QLabel* ApertureWidthLabel = nullptr;
    TNumEdit* ApertureWidthEdit = nullptr;
    QLabel* ApertureHeightLabel = nullptr;
    TNumEdit* ApertureHeightEdit = nullptr;
    TNumEdit* DistanceEdit = nullptr;
    QGroupBox* DetectorPositionBox = nullptr;
    QButtonGroup* DetectorPositionGroup = nullptr;

protected:
    void TakeSnapshot() override;
    void RestoreSnapshot() override;
    std::string CheckValues() override;

private:
    void Changed();

    TDetectorGeometry OldDetectorGeometry;
    bool OldGeometricalStraggling = false;
    int OldForcedGeometry = 0;
};

extern TGeometryForm* GeometryForm;
