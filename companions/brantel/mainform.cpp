/*
 * Holds the model objects that a Brantel read fills and sends each read to either the document
 * reader or the old text reader. Every read resets all six held objects first. It then builds a
 * short-lived bundle that points the reader at them, with scratch objects for what Brantel does
 * not keep: calculation options, cross sections and chart settings. The stream reads turn bytes
 * into text with StreamText before reading.
 */
#include "companions/brantel/mainform.h"

#include "datafiles/legacy/simio.h"
#include "datafiles/xml/idfio.h"
#include "physics/calc.h"
#include "physics/crsecdata.h"
#include "engine/spectrum.h"
#include "foundation/globals.h"
#include "foundation/streamutils.h"
#include "physics/element.h"
#include "physics/setup.h"
#include "physics/target.h"

#include <QStringDecoder>

#include <string_view>

namespace Brantel {

// After construction all six objects exist, so callers never meet a null member. Messages are
// silenced only when the message service already exists.
TMainForm::TMainForm(QObject* parent)
    : QObject(parent), Setup(std::make_unique<TSetup>()), Projectile(std::make_unique<TElement>()),
      Target(std::make_unique<TTarget>()), Foil(std::make_unique<TTarget>()), Window(std::make_unique<TTarget>()),
      ListOfSpectra(std::make_unique<TListOfSpectra>())
{
    // Nobody sees Brantel's boxes: readers' messages are only stored, and a
    // document with several spectra gives its first.
    if (MessageDlgX)
        MessageDlgX->ShowMessage = false;
}

TMainForm::~TMainForm() = default;

// Every read calls this first, so nothing from an earlier file leaks into the next one.
void TMainForm::ResetObjects()
{
    Setup->Reset();
    Projectile->Reset();
    Target->Reset();
    Foil->Reset();
    Window->Reset();
    ListOfSpectra->Reset();
}

std::string TMainForm::StreamText(const QByteArray& Stream)
{
    // The stateless decoder is used only to check the bytes. A stream cut in the middle of a
    // multi-byte character counts as an error as well. The decoded QString is thrown away.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString checked = utf8.decode(Stream);
    if (utf8.hasError())
        return {};
    std::string text;
    // The returned text comes from the raw bytes through StreamToString, not from the decoder.
    Streamutils::StreamToString(std::string_view(Stream.constData(), size_t(Stream.size())), text);
    return text;
}

namespace {

// The objects of a document read: the holder's six, and scratch objects for
// the rest (calculation options as constructed, every option off; an empty
// cross-section list), dropped after the read.
struct TIDFRead {
    // Calc is left unset. Cross sections go into a scratch list that is dropped with this object.
    explicit TIDFRead(TMainForm& form)
    {
        // (Brantel takes no calculation options from a document)
        objects.Setup = form.Setup.get();
        objects.Projectile = form.Projectile.get();
        objects.Target = form.Target.get();
        objects.Foil = form.Foil.get();
        objects.Window = form.Window.get();
        objects.CrossSections = &crossSections;
        objects.Spectra = form.ListOfSpectra.get();
    }
    TListOfCrSecs crossSections;
    Idfio::TDocumentObjects objects;
    Idfio::TChartSettings chart;
};

// The old reader takes all of these by reference. They are scratch objects, dropped when the read
// method returns.
struct TTVDRead {
    TCalc calc;
    TListOfCrSecs crossSections;
    Simio::TTVDChart chart;
    bool crossSectionsRead = false;
};

} // namespace

bool TMainForm::ReadIDFFile(const std::string& FileName)
{
    ResetObjects();
    TIDFRead read(*this);
    // Only TReadResult::Ok gives true; every other result gives false.
    return Idfio::ReadIDFFile(FileName, read.objects, read.chart) == Idfio::TReadResult::Ok;
}

bool TMainForm::ReadIDFStream(const QByteArray& Stream)
{
    ResetObjects();
    TIDFRead read(*this);
    return Idfio::ReadIDFFromMemory(StreamText(Stream), read.objects, read.chart) == Idfio::TReadResult::Ok;
}

bool TMainForm::ReadTVDFile(const std::string& FileName)
{
    ResetObjects();
    TTVDRead read;
    // The old reader has no window argument, so Window stays as ResetObjects left it.
    return Simio::ReadTVDFile(FileName, *Setup, read.calc, *Projectile, *Target, *Foil, read.crossSections, read.chart,
                              *ListOfSpectra, read.crossSectionsRead);
}

bool TMainForm::ReadTVDStream(const QByteArray& Stream)
{
    ResetObjects();
    TTVDRead read;
    return Simio::ReadTVDFromMemory(StreamText(Stream), *Setup, read.calc, *Projectile, *Target, *Foil,
                                    read.crossSections, read.chart, *ListOfSpectra, read.crossSectionsRead);
}

} // namespace Brantel
