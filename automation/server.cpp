/*
 * Builds the automation server and its registration from one table of classes. Classes() gives
 * each class a name, an interface XML resource and a maker. CreateServer installs the exception
 * translators and adds every row to a single-use factory, replacing a missing maker by one that
 * always throws EClassNotRegistered. Registration lists the rows whose XML is given. A new class
 * is served by giving its row here a maker and an XML.
 */
#include "automation/server.h"

#include "automation/app.h"
#include "app_adaptor.h"
#include "automation/calc.h"
#include "automation/projectile.h"
#include "automation/setup.h"
#include "calc_adaptor.h"
#include "projectile_adaptor.h"
#include "setup_adaptor.h"
#include "automation/target.h"
#include "foil_adaptor.h"
#include "target_adaptor.h"
#include "targetout_adaptor.h"
#include "window_adaptor.h"
#include "automation/crosssec.h"
#include "automation/fit.h"
#include "automation/forms.h"
#include "automation/spectrum.h"
#include "automation/stopping.h"
#include "crosssec_adaptor.h"
#include "fit_adaptor.h"
#include "forms_adaptor.h"
#include "spectrum_adaptor.h"
#include "stopping_adaptor.h"
#include "engine/status.h"
#include "platform/dbus/automation.h"

#include <string>

namespace uOleAuto {

// Serves as the server's name, the registration's name and the prefix of the class name in the
// not-registered text.
const char* const LibraryName = "Tarvex";

namespace {

template <class T, class Adaptor>
Automation::TAutomationServer::ObjectMaker Maker()
{
    // The adaptor gets the new object as its parent, so it is deleted with it; the object goes
    // back as a plain QObject pointer.
    return [] {
        auto* object = new T;
        new Adaptor(object);
        return static_cast<QObject*>(object);
    };
}

} // namespace

const std::vector<TAutomationClass>& Classes()
{
    // Built once, on the first call, through thread-safe static initialization; the order is the
    // library's.
    static const std::vector<TAutomationClass> classes = {
        {"App", ":/dbus/org.orlavik.Tarvex.IApp.xml", Maker<TApp, AppAdaptor>()},
        {"Setup", ":/dbus/org.orlavik.Tarvex.ISetup.xml", Maker<TSetup, SetupAdaptor>()},
        {"Target", ":/dbus/org.orlavik.Tarvex.ITarget.xml", Maker<TTarget, TargetAdaptor>()},
        {"Fit", ":/dbus/org.orlavik.Tarvex.IFit.xml", Maker<TFit, FitAdaptor>()},
        {"Spectrum", ":/dbus/org.orlavik.Tarvex.ISpectrum.xml", Maker<TSpectrum, SpectrumAdaptor>()},
        {"Calc", ":/dbus/org.orlavik.Tarvex.ICalc.xml", Maker<TCalc, CalcAdaptor>()},
        {"Stopping", ":/dbus/org.orlavik.Tarvex.IStopping.xml", Maker<TStopping, StoppingAdaptor>()},
        {"Projectile", ":/dbus/org.orlavik.Tarvex.IProjectile.xml", Maker<TProjectile, ProjectileAdaptor>()},
        {"CrossSec", ":/dbus/org.orlavik.Tarvex.ICrossSec.xml", Maker<TCrossSec, CrossSecAdaptor>()},
        {"Foil", ":/dbus/org.orlavik.Tarvex.IFoil.xml", Maker<TFoil, FoilAdaptor>()},
        {"Window", ":/dbus/org.orlavik.Tarvex.IWindow.xml", Maker<TWindow, WindowAdaptor>()},
        {"TargetOut", ":/dbus/org.orlavik.Tarvex.ITargetOut.xml", Maker<TTargetOut, TargetOutAdaptor>()},
        {"Forms", ":/dbus/org.orlavik.Tarvex.IForms.xml", Maker<TForms, FormsAdaptor>()},
    };
    return classes;
}

void InstallErrorTranslators()
{
    // Makes a second call, such as from a second CreateServer, return at once.
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    // An EEngineBusy thrown inside a member reaches the client as a Busy error.
    Automation::mapException<EEngineBusy>(Automation::Busy);
}

std::unique_ptr<Automation::TAutomationServer> CreateServer(const QDBusConnection& connection)
{
    // Installed before the server exists, so the first call it serves already maps busy errors.
    InstallErrorTranslators();
    auto server = std::make_unique<Automation::TAutomationServer>(QString::fromLatin1(LibraryName),
                                                                  Automation::TInstancing::SingleUse, connection);
    for (const TAutomationClass& c : Classes()) {
        if (c.Make) {
            server->addClass(c.Name, c.Make);
            continue;
        }
        // Built outside the lambda and captured by value, e.g. LibraryName followed by ".Fit" for
        // the row named Fit.
        const std::string progId = std::string(LibraryName) + "." + c.Name.toStdString();
        server->addClass(c.Name, [progId]() -> QObject* {
            throw Automation::EClassNotRegistered("The class \"" + progId +
                                                  "\" is not available in this version of Tarvex.");
        });
    }
    return server;
}

Automation::TRegistration Registration(const QString& executable)
{
    Automation::TRegistration reg{QString::fromLatin1(LibraryName), executable, {}};
    for (const TAutomationClass& c : Classes())
        if (!c.InterfaceXml.isEmpty())
            reg.interfaces.append({c.Name, c.InterfaceXml});
    return reg;
}

} // namespace uOleAuto
