// The window started with an atom-data folder without ATOMDATA.DAT (a moved
// data folder): opening the example, saving, calculating and choosing a
// projectile are refused with a message that names the file, and nothing is
// written; the default setup file is neither read nor replaced.
#include "desktopfixture.h"

#include "desktop/dialogs/setupexperimentform.h"
#include "desktop/dialogs/targetform.h"
#include "engine/modelobjects.h"
#include "foundation/globals.h"
#include "foundation/tpath.h"
#include "foundation/windowkit/numedit.h"
#include "physics/element.h"
#include "physics/layer.h"
#include "physics/target.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kGoldOnSilicon = std::string(TARVEX_BUILD_DATA_DIR) + "/Examples/Au-on-Si.xtvd";

class WindowWithoutAtomDataTest : public DesktopTest {
protected:
    WindowWithoutAtomDataTest() : DesktopTest(testsupport::DataFolder::Empty) {}
    std::string Missing() const
    {
        return "Unable to read file " + path("Atom") + "/ATOMDATA.DAT. The file could not be found.";
    }
    // The one message asked for since the last call, which names the file.
    std::string OneMessageNamingTheFile()
    {
        const std::vector<std::string> messages = TakeMessages();
        EXPECT_EQ(messages.size(), 1u) << desktoptest::Joined(messages);
        EXPECT_TRUE(desktoptest::Contains(messages, Missing())) << desktoptest::Joined(messages);
        return messages.empty() ? std::string() : messages.back();
    }
};

} // namespace

TEST_F(WindowWithoutAtomDataTest, OpenSaveAndCalculateAreRefusedNamingTheAtomData)
{
    const std::string document = path("Au-on-Si.xtvd");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(kGoldOnSilicon), QString::fromStdString(document)));
    const std::string original = testsupport::readFile(document);

    EXPECT_FALSE(form->OpenTVDFile(document, -1));
    std::string message = OneMessageNamingTheFile();
    EXPECT_NE(message.find("Unable to read file " + document + "."), std::string::npos) << message;
    EXPECT_EQ(message.find("neither an element"), std::string::npos) << message;
    EXPECT_EQ(form->TVDFileName, "");

    const std::string fresh = path("saved.xtvd");
    for (const std::string& name : {fresh, document}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(form->SaveTVDFile(name));
        OneMessageNamingTheFile();
    }
    EXPECT_FALSE(QFile::exists(QString::fromStdString(fresh)));
    EXPECT_EQ(testsupport::readFile(document), original);

    EXPECT_FALSE(form->SimulateSpectrum());
    message = OneMessageNamingTheFile();
    EXPECT_EQ(message.find("Impossible projectile"), std::string::npos) << message;

    // The default setup (with its projectile) was neither read nor replaced
    // at the start; the options, which need no element, were written.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(Path->DefaultPath + "setup.xsetup")));
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Path->DefaultPath + "calc.xcalc")));
    desktoptest::ShotScreen("atomdata-window.png");
}

TEST_F(WindowWithoutAtomDataTest, TheSetupDialogRefusesAProjectileNamingTheAtomData)
{
    TSetupExperimentForm* dlg = SetupExperimentForm;
    ASSERT_NE(dlg, nullptr);
    form->Action("&Setup/&Experiment...")->trigger();
    ASSERT_TRUE(dlg->isVisible());
    TakeMessages();
    const int z = Projectile->Z;

    dlg->ChooseIon(4); // 4He
    OneMessageNamingTheFile();
    EXPECT_EQ(Projectile->Z, z);

    dlg->ChooseIon(5);
    TakeMessages();
    dlg->ElementOtherEdit->setText("He");
    Q_EMIT dlg->ElementOtherEdit->Exit();
    OneMessageNamingTheFile();
    EXPECT_EQ(Projectile->Z, z);
    dlg->close();
}

TEST_F(WindowWithoutAtomDataTest, TheTargetDialogRefusesAnElementNamingTheAtomData)
{
    ASSERT_GE(Target->NumLayers(), 1);
    if (Target->Layer(1).NumElements() == 0) {
        ASSERT_TRUE(Target->Layer(1).AddElement());
    }
    TTargetForm* f = TargetForm;
    ASSERT_NE(f, nullptr);
    form->Action("&Target/&Target...")->trigger();
    ASSERT_TRUE(f->isVisible());
    TakeMessages();
    const int before = Target->Layer(1).Element(1).Z;
    f->ElementInput[1]->ElementNameEdit->setText("Si");
    Q_EMIT f->ElementInput[1]->ElementNameEdit->Exit();
    OneMessageNamingTheFile();
    EXPECT_EQ(Target->Layer(1).Element(1).Z, before);
    f->close();
}
