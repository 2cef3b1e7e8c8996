#pragma once
// The one road to file dialogs: open, save and directory questions.
//
// Filters are written as pairs "description|patterns" joined by '|', the
// patterns of one entry separated by ';':
//   "TARVEX data files (*.xtvd)|*.xtvd|All files (*.*)|*.*"
// The chosen entry comes back as a number from 1. The dialogs are Qt's own
// (non-native) file dialogs; a save dialog never asks about overwriting,
// callers ask themselves when they need to.
//
// Tests install a TFakeFileDialogs (scripted answers, recorded questions);
// the directory question can be given another window with
// SetDirectoryDialog.

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

class QWidget;

namespace Filedialogs {

enum class TDialogKind { Open, Save, Directory };

struct TFileDialogRequest {
    TDialogKind Kind = TDialogKind::Open;
    QString Title;
    QString Filter;      // "desc|patterns|..." (empty for a directory)
    QString FileName;    // preset name, or the start folder of a directory question
    int FilterIndex = 1; // the entry shown first, from 1
};

// What a dialog answered: the chosen name ("" when cancelled) and filter entry (from 1).
struct TFileDialogAnswer {
    QString FileName;
    int FilterIndex = 1;
};

class TFileDialogPresenter {
public:
    virtual ~TFileDialogPresenter() = default;
    virtual TFileDialogAnswer Present(QWidget* parent, const TFileDialogRequest& request) = 0;
};

// The installed presenter (nullptr: Qt's file dialogs).
void SetFileDialogPresenter(TFileDialogPresenter* presenter);

// The window behind the directory question (empty: a non-native Qt dialog).
using TDirectoryDialog = std::function<QString(QWidget* parent, const QString& title, const QString& folder)>;
void SetDirectoryDialog(TDirectoryDialog dialog);

// "desc|pat;pat|..." as Qt name filters ("desc (pat pat)"); "*.*" becomes "*".
QStringList QtNameFilters(const QString& Filter);

// The name of an existing file, or "" when cancelled. FilterIndex: the entry
// shown first (from 1) in, the entry chosen out.
QString GetOpenFileName(QWidget* parent, const QString& Filter, int& FilterIndex, const QString& Title = {},
                        const QString& FileName = {});
QString GetOpenFileName(QWidget* parent, const QString& Filter, const QString& Title = {});
// A name to write to ("" when cancelled); the file may exist.
QString GetSaveFileName(QWidget* parent, const QString& Filter, int& FilterIndex, const QString& Title = {},
                        const QString& FileName = {});
QString GetSaveFileName(QWidget* parent, const QString& Filter, const QString& Title = {},
                        const QString& FileName = {});
// A folder, or "" when cancelled.
QString GetDirectory(QWidget* parent, const QString& Title = {}, const QString& Folder = {});

// Answers the dialogs from a queue while it lives and records every question.
// An empty queue answers as Cancel.
class TFakeFileDialogs : public TFileDialogPresenter {
public:
    TFakeFileDialogs();
    ~TFakeFileDialogs() override;
    TFakeFileDialogs(const TFakeFileDialogs&) = delete;
    TFakeFileDialogs& operator=(const TFakeFileDialogs&) = delete;

    TFileDialogAnswer Present(QWidget* parent, const TFileDialogRequest& request) override;
    // Queues the next answer.
    void Answer(const QString& FileName, int FilterIndex = 1);
    void Cancel();

    std::deque<TFileDialogAnswer> Answers;
    std::vector<TFileDialogRequest> Asked;
};

} // namespace Filedialogs
