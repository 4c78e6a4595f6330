#pragma once
// The few places where the application hands control to something modal or
// outside the program (a dialog's own event loop, the file chooser, the
// desktop's URL handler). Tests replace them, as they replace message boxes.

#include <QString>

#include <functional>

class QDialog;
class QUrl;
class QWidget;

// Shows a dialog modally and returns its result (1 confirmed, 2 cancelled).
int KfvExecDialog(QDialog *dialog);
// The chosen file of a file-open dialog with one name filter; empty when cancelled.
QString KfvGetOpenFileName(QWidget *parent, const QString &filter);
// Hands a URL to the desktop's opener (xdg-open). `onFailure` runs later, on the
// UI thread, when nothing took it: the opener is missing or could not start,
// or it ended with a failure (no program for the file, a missing file).
void KfvOpenUrl(const QUrl &url, const std::function<void()> &onFailure = {});
// Runs a UI handler; an error it raises (a library statement that failed) is
// shown in an error box and the window stays usable.
void KfvGuard(const std::function<void()> &handler);

using KfvDialogRunner = std::function<int(QDialog *dialog)>;
using KfvOpenFileChooser = std::function<QString(QWidget *parent, const QString &filter)>;
using KfvUrlOpener = std::function<void(const QUrl &url, const std::function<void()> &onFailure)>;

// Each replaces the real behaviour; an empty function restores it. Returns the old one.
KfvDialogRunner KfvSetDialogRunner(KfvDialogRunner runner);
KfvOpenFileChooser KfvSetOpenFileChooser(KfvOpenFileChooser chooser);
KfvUrlOpener KfvSetUrlOpener(KfvUrlOpener opener);
