/*
 * Routes every open, save and directory question through Ask. Ask hands it to the installed
 * presenter when one is set and otherwise builds a non-native Qt dialog. The public wrappers pack
 * their arguments into a TFileDialogRequest and unpack the answer, with the filter index
 * travelling in and out as a number from 1. TFakeFileDialogs installs itself as the presenter
 * while it lives, so tests replace every dialog without touching the callers.
 */
#include "foundation/windowkit/filedialogs.h"

#include <QFileDialog>

#include <algorithm>

namespace Filedialogs {

namespace {

// These are process-wide settings shared by every dialog call. gPresenter is not owned here, so it
// must be cleared before the object it points to is destroyed.
TFileDialogPresenter* gPresenter = nullptr;
TDirectoryDialog gDirectoryDialog;

TFileDialogAnswer QtFileDialog(QWidget* parent, const TFileDialogRequest& r)
{
    if (r.Kind == TDialogKind::Directory) {
        // A directory answer carries filter index 1, since there are no filters.
        if (gDirectoryDialog)
            return {gDirectoryDialog(parent, r.Title, r.FileName), 1};
        return {QFileDialog::getExistingDirectory(parent, r.Title, r.FileName,
                                                  QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog),
                1};
    }
    QFileDialog dialog(parent, r.Title);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Overwrite confirmation is left to callers, so a save answer may name an existing file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    const bool save = r.Kind == TDialogKind::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    const QStringList filters = QtNameFilters(r.Filter);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        // The requested entry is clamped into the list: with two filters, 0 shows the first and 5
        // shows the second.
        dialog.selectNameFilter(filters.value(std::clamp(r.FilterIndex, 1, int(filters.size())) - 1));
    }
    if (!r.FileName.isEmpty())
        dialog.selectFile(r.FileName);
    // Cancelling hands back the caller's own filter index.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {QString(), r.FilterIndex};
    // The answer is the chosen filter's position plus one; max turns a not-found position of -1
    // into 1.
    return {dialog.selectedFiles().first(), std::max(1, int(filters.indexOf(dialog.selectedNameFilter())) + 1)};
}

TFileDialogAnswer Ask(QWidget* parent, const TFileDialogRequest& r)
{
    return gPresenter ? gPresenter->Present(parent, r) : QtFileDialog(parent, r);
}

QString AskFile(TDialogKind kind, QWidget* parent, const QString& Filter, int& FilterIndex, const QString& Title,
                const QString& FileName)
{
    TFileDialogRequest r;
    r.Kind = kind;
    r.Title = Title;
    r.Filter = Filter;
    r.FileName = FileName;
    r.FilterIndex = FilterIndex;
    const TFileDialogAnswer a = Ask(parent, r);
    // Only a chosen file updates FilterIndex, so a cancel leaves the caller's value as it was.
    if (!a.FileName.isEmpty())
        FilterIndex = a.FilterIndex;
    return a.FileName;
}

} // namespace

void SetFileDialogPresenter(TFileDialogPresenter* presenter) { gPresenter = presenter; }

void SetDirectoryDialog(TDirectoryDialog dialog) { gDirectoryDialog = std::move(dialog); }

QStringList QtNameFilters(const QString& Filter)
{
    QStringList out;
    const QStringList parts = Filter.split('|');
    // Parts are taken in pairs, and a trailing description without patterns is dropped. For
    // example, "All files (*.*)|*.*" gives "All files (*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i];
        const int paren = desc.indexOf('(');
        // The description's own parenthesised text is cut off, because the patterns are appended
        // again from the second part.
        if (paren >= 0)
            desc = desc.left(paren).trimmed();
        QStringList patterns;
        for (QString p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
            p = p.trimmed();
            patterns << (p == "*.*" ? QStringLiteral("*") : p);
        }
        out << desc + " (" + patterns.join(' ') + ")";
    }
    return out;
}

QString GetOpenFileName(QWidget* parent, const QString& Filter, int& FilterIndex, const QString& Title,
                        const QString& FileName)
{
    return AskFile(TDialogKind::Open, parent, Filter, FilterIndex, Title, FileName);
}

QString GetOpenFileName(QWidget* parent, const QString& Filter, const QString& Title)
{
    // Starts at the first entry and throws away the entry the user chose.
    int index = 1;
    return GetOpenFileName(parent, Filter, index, Title);
}

QString GetSaveFileName(QWidget* parent, const QString& Filter, int& FilterIndex, const QString& Title,
                        const QString& FileName)
{
    return AskFile(TDialogKind::Save, parent, Filter, FilterIndex, Title, FileName);
}

QString GetSaveFileName(QWidget* parent, const QString& Filter, const QString& Title, const QString& FileName)
{
    int index = 1;
    return GetSaveFileName(parent, Filter, index, Title, FileName);
}

QString GetDirectory(QWidget* parent, const QString& Title, const QString& Folder)
{
    TFileDialogRequest r;
    r.Kind = TDialogKind::Directory;
    r.Title = Title;
    r.FileName = Folder;
    // Filter stays empty, and the answer's filter index is ignored.
    return Ask(parent, r).FileName;
}

// --- fake ---

TFakeFileDialogs::TFakeFileDialogs() { SetFileDialogPresenter(this); }

TFakeFileDialogs::~TFakeFileDialogs()
{
    // Uninstalls only while it is still the installed presenter, so a later fake stays in place.
    if (gPresenter == this)
        SetFileDialogPresenter(nullptr);
}

TFileDialogAnswer TFakeFileDialogs::Present(QWidget*, const TFileDialogRequest& request)
{
    // Every request is recorded, whether or not an answer is queued.
    Asked.push_back(request);
    // An empty queue answers as a cancel that keeps the request's filter index.
    if (Answers.empty())
        return {QString(), request.FilterIndex};
    TFileDialogAnswer a = Answers.front();
    Answers.pop_front();
    return a;
}

void TFakeFileDialogs::Answer(const QString& FileName, int FilterIndex) { Answers.push_back({FileName, FilterIndex}); }

// The queued index 1 never reaches the caller, because an empty name leaves the caller's index
// unchanged.
void TFakeFileDialogs::Cancel() { Answers.push_back({QString(), 1}); }

} // namespace Filedialogs
