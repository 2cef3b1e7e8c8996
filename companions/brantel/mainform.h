#pragma once
// Brantel's holder: the model objects of the last data file read, owned by
// the holder itself (not the program-wide ones), reset before every read.
//
//   Brantel::TMainForm form;                 // silences the message service
//   if (form.ReadIDFFile("/data/run5.xtvd"))
//       use(form.Setup->E0, form.Target->NumLayers());
//
// A read that fails returns false; the reader's message stays in the
// message service's LastMessage and is not shown. A document with several
// spectra gives its first. After a failed read the objects hold their
// defaults plus whatever the reader stored before it stopped.
//
// Streams are a document's bytes, read as UTF-8 text; bytes that are not
// valid UTF-8 give an empty text, which every reader refuses.

#include <QByteArray>
#include <QObject>

#include <memory>
#include <string>

class TElement;
class TListOfSpectra;
class TSetup;
class TTarget;

namespace Brantel {

class TMainForm : public QObject {
    Q_OBJECT
public:
    explicit TMainForm(QObject* parent = nullptr);
    ~TMainForm() override;

    std::unique_ptr<TSetup> Setup;
    std::unique_ptr<TElement> Projectile;
    std::unique_ptr<TTarget> Target;
    std::unique_ptr<TTarget> Foil;
    std::unique_ptr<TTarget> Window;
    std::unique_ptr<TListOfSpectra> ListOfSpectra;

    // Every object back to its defaults; no measured spectrum.
    void ResetObjects();

    // Native and IBA data format documents.
    bool ReadIDFFile(const std::string& FileName);
    bool ReadIDFStream(const QByteArray& Stream);
    // Old text data files (no window: Window stays empty).
    bool ReadTVDFile(const std::string& FileName);
    bool ReadTVDStream(const QByteArray& Stream);

    // The bytes as UTF-8 text; empty when they are not valid UTF-8.
    static std::string StreamText(const QByteArray& Stream);
};

} // namespace Brantel
