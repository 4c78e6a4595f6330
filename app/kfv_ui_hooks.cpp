#include "app/kfv_ui_hooks.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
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

void KfvOpenUrl(const QUrl &url) {
  if (g_opener) {
    g_opener(url);
    return;
  }
  QDesktopServices::openUrl(url);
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
