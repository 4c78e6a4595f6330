/*
 * Routes modal dialogs, the file chooser and URL opening through replaceable std::function hooks
 * kept in file-level globals. Each entry point uses its hook when one is set and falls back to the
 * real Qt behaviour otherwise. The setters swap in the new hook and return the old one, so a test
 * can put it back.
 */
#include "app/kfv_ui_hooks.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "VorlShareLib/LibUtils/vorl_lib_messages.h"

#include <exception>

namespace {
// UI thread only, like the dialogs they run.
KfvDialogRunner g_runner;
KfvOpenFileChooser g_chooser;
KfvUrlOpener g_opener;

template <typename F>
F Swap(F &slot, F value) {
  F old = std::move(slot);
  slot = std::move(value);
  return old;
}
}  // namespace

int KfvExecDialog(QDialog *dialog) {
  if (!dialog) return 0;
  if (g_runner) return g_runner(dialog);
  return dialog->exec();
}

QString KfvGetOpenFileName(QWidget *parent, const QString &filter) {
  if (g_chooser) return g_chooser(parent, filter);
  return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
}

void KfvOpenUrl(const QUrl &url, const std::function<void()> &onFailure) {
  // An empty callback becomes a no-op, so every path below can call failed() without checking it.
  const std::function<void()> failed = onFailure ? onFailure : [] {};
  if (g_opener) {
    g_opener(url, failed);
    return;
  }
  // Qt's own opener starts xdg-open detached and calls that a success, also
  // when xdg-open then finds no program: its exit code is the answer.
  const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
  // Without xdg-open, the boolean from QDesktopServices is the only answer available.
  if (opener.isEmpty()) {
    if (!QDesktopServices::openUrl(url)) failed();
    return;
  }
  // Parenting the process to the application keeps it alive after this call returns; each handler
  // below deletes it once it has ended or failed to start.
  auto *process = new QProcess(QCoreApplication::instance());
  process->setProgram(opener);
  process->setArguments({url.isLocalFile() ? url.toLocalFile() : url.toString()});
  process->setStandardOutputFile(QProcess::nullDevice());
  process->setStandardErrorFile(QProcess::nullDevice());
  QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;  // a crash also ends in finished
    failed();
    process->deleteLater();
  });
  // An abnormal exit and a non-zero exit code both count as failure. Both lambdas hold their own
  // copy of failed, since the caller's callback may be gone by then.
  QObject::connect(process, &QProcess::finished, process, [process, failed](int code, QProcess::ExitStatus status) {
    if (status != QProcess::NormalExit || code != 0) failed();
    process->deleteLater();
  });
  process->start();
}

void KfvGuard(const std::function<void()> &handler) {
  try {
    handler();
  } catch (const std::exception &e) {
    KfvMsg::Error(QString::fromUtf8(e.what()));
  }
}

KfvDialogRunner KfvSetDialogRunner(KfvDialogRunner runner) { return Swap(g_runner, std::move(runner)); }
KfvOpenFileChooser KfvSetOpenFileChooser(KfvOpenFileChooser chooser) { return Swap(g_chooser, std::move(chooser)); }
KfvUrlOpener KfvSetUrlOpener(KfvUrlOpener opener) { return Swap(g_opener, std::move(opener)); }
