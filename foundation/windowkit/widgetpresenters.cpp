#include "foundation/windowkit/widgetpresenters.h"

#include "foundation/windowkit/stockdialogs.h"
#include "platform/pdfviewer.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

QMessageBox::Icon IconOf(TMsgDlgType kind)
{
    switch (kind) {
    case TMsgDlgType::mtWarning: return QMessageBox::Warning;
    case TMsgDlgType::mtError: return QMessageBox::Critical;
    case TMsgDlgType::mtInformation: return QMessageBox::Information;
    case TMsgDlgType::mtConfirmation: return QMessageBox::Question;
    case TMsgDlgType::mtCustom: break;
    }
    return QMessageBox::NoIcon;
}

struct TButtonMap {
    unsigned flag;
    QMessageBox::StandardButton button;
    int result;
};
constexpr TButtonMap buttonMap[] = {
    {mbYes, QMessageBox::Yes, mrYes},          {mbNo, QMessageBox::No, mrNo},          {mbOK, QMessageBox::Ok, mrOk},
    {mbCancel, QMessageBox::Cancel, mrCancel}, {mbClose, QMessageBox::Close, mrClose},
};

QString PlainLines(const std::string& text)
{
    QString s = QString::fromStdString(text);
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

// The start-up picture is the one window kept above all others.
bool IsSplash(const QWidget* w) { return w && w->windowType() == Qt::SplashScreen; }

// The window a box belongs to: the modal window waiting for an answer, else
// the active one; while none is active (the activation moving between
// windows) a shown tool or setup window, which stays above the main window,
// before the main window. The box becomes that window's transient and so
// opens and stays in front of it.
QWidget* DialogParent()
{
    if (QWidget* w = QApplication::activeModalWidget())
        return w;
    if (QWidget* w = QApplication::activeWindow())
        return w;
    QWidget* best = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow() && !w->isMinimized() &&
            (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog) &&
            (!best || (w->windowType() == Qt::Dialog && best->windowType() != Qt::Dialog)))
            best = w;
    return best;
}

// A box is kept on top of all windows only while the start-up picture shows,
// so that it never opens behind it; otherwise it stays above the window it
// belongs to, and any window it waits for (a modal dialog, another box) is
// never covered by a window kept on top.
void ComeToFront(QDialog& box)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != &box && w->isVisible() && IsSplash(w)) {
            box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
            return;
        }
}

// Windows need a widget application; without one (a console start that
// installed the presenters anyway) the headless answers stand.
bool CanShowWindows() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

} // namespace

int TWidgetMessagePresenter::Present(const TMessageRequest& request)
{
    if (!CanShowWindows())
        return HeadlessMessagePresenter().Present(request);
    QMessageBox box(DialogParent());
    box.setIcon(IconOf(request.Kind));
    box.setWindowTitle(request.Title.empty() ? QGuiApplication::applicationDisplayName()
                                             : QString::fromStdString(request.Title));
    box.setTextFormat(Qt::PlainText);
    box.setText(PlainLines(request.Text));
    unsigned buttons = request.Buttons ? request.Buttons : unsigned(mbOK);
    for (const TButtonMap& m : buttonMap)
        if (buttons & m.flag)
            box.addButton(m.button);
    // Yes, else OK, else Close is the default; Escape gives Cancel, else No,
    // else the only way out.
    for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::Ok, QMessageBox::Close})
        if (box.button(b)) {
            box.setDefaultButton(b);
            break;
        }
    for (QMessageBox::StandardButton b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Close, QMessageBox::Ok})
        if (box.button(b)) {
            box.setEscapeButton(b);
            break;
        }
    ComeToFront(box);
    box.exec();
    const QMessageBox::StandardButton pressed = box.standardButton(box.clickedButton());
    for (const TButtonMap& m : buttonMap)
        if (m.button == pressed)
            return m.result;
    return mrCancel;
}

int TWidgetPickListPresenter::Present(const TPickListRequest& request, int& itemIndex)
{
    if (!CanShowWindows())
        return mrOk; // the preselected item
    TMultipleSelectDialog dialog(DialogParent());
    dialog.SetFileText(request.FileText);
    dialog.SetMultipleItemText(request.MultipleItemText);
    dialog.AddItems(request.Items);
    ComeToFront(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return mrCancel;
    itemIndex = dialog.GetItemIndex();
    return mrOk;
}

int TWidgetRebinPresenter::Present(double& binWidth)
{
    if (!CanShowWindows())
        return mrOk; // the proposed width
    TRebinDialog dialog(DialogParent());
    dialog.BinWidth = binWidth;
    ComeToFront(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return mrCancel;
    binWidth = dialog.BinWidth;
    return mrOk;
}

bool OpenUrlWithDesktop(const std::string& url)
{
    const QUrl u(QString::fromStdString(url), QUrl::StrictMode);
    const QString scheme = u.scheme().toLower();
    if (!u.isValid() || !(scheme == "http" || scheme == "https" || scheme == "mailto"))
        return false;
    return QDesktopServices::openUrl(u);
}

void InstallWidgetPresenters()
{
    static TWidgetMessagePresenter messages;
    static TWidgetPickListPresenter pickList;
    static TWidgetRebinPresenter rebin;
    SetMessagePresenter(&messages);
    SetPickListPresenter(&pickList);
    SetRebinPresenter(&rebin);
    SetPdfOpener(&Pdfviewer::OpenPdf);
    SetUrlOpener(&OpenUrlWithDesktop);
}

void RemoveWidgetPresenters()
{
    SetMessagePresenter(nullptr);
    SetPickListPresenter(nullptr);
    SetRebinPresenter(nullptr);
    SetPdfOpener(nullptr);
    SetUrlOpener(nullptr);
}
