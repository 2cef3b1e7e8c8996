#pragma once
// The application, setup, calculation and projectile objects of the
// automation in-process, over a started program with its main window
// (offscreen, no bus); messages taken before each test begins.

#include "../desktop/desktopfixture.h"

#include "automation/app.h"
#include "automation/calc.h"
#include "automation/projectile.h"
#include "automation/setup.h"
#include "engine/status.h"

#include <memory>

class AutomationObjectsTest : public DesktopTest {
public:
    void SetUp() override
    {
        DesktopTest::SetUp();
        app = std::make_unique<uOleAuto::TApp>();
        setup = std::make_unique<uOleAuto::TSetup>();
        calc = std::make_unique<uOleAuto::TCalc>();
        projectile = std::make_unique<uOleAuto::TProjectile>();
        TakeMessages();
    }
    void TearDown() override
    {
        Status->EventPump = nullptr;
        projectile.reset();
        calc.reset();
        setup.reset();
        app.reset();
        DesktopTest::TearDown();
    }

    std::unique_ptr<uOleAuto::TApp> app;
    std::unique_ptr<uOleAuto::TSetup> setup;
    std::unique_ptr<uOleAuto::TCalc> calc;
    std::unique_ptr<uOleAuto::TProjectile> projectile;
};
