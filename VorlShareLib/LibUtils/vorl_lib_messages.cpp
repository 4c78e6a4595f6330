/*
 * Routes the three message kinds through one function that calls the installed handler when there
 * is one, and otherwise opens a modal QMessageBox with no parent. The handler is copied out under
 * the mutex and called after the lock is released, so a handler may itself call SetHandler or show
 * messages without deadlocking.
 */
#include "VorlShareLib/LibUtils/vorl_lib_messages.h"

#include <QMessageBox>

#include <mutex>

namespace KfvMsg {
namespace {

std::mutex g_mutex;
Handler g_handler;

bool Show(Kind kind, const QString &text) {
  Handler h;
  {
    std::lock_guard lock(g_mutex);
    h = g_handler;
  }
  if (h) return h(kind, text);
  switch (kind) {
    // Error and Info boxes report false whatever the user clicks.
    case Kind::Error: QMessageBox::critical(nullptr, QStringLiteral("Error"), text, QMessageBox::Ok); return false;
    case Kind::Warning:
      return QMessageBox::warning(nullptr, QStringLiteral("Warning"), text, QMessageBox::Yes | QMessageBox::No) ==
             QMessageBox::Yes;
    case Kind::Info:
      QMessageBox::information(nullptr, QStringLiteral("Information"), text, QMessageBox::Ok);
      return false;
  }
  return false;
}

}  // namespace

void Error(const QString &text) { Show(Kind::Error, text); }
bool Warning(const QString &text) { return Show(Kind::Warning, text); }
void Info(const QString &text) { Show(Kind::Info, text); }

Handler SetHandler(Handler handler) {
  std::lock_guard lock(g_mutex);
  Handler old = std::move(g_handler);
  g_handler = std::move(handler);
  return old;
}

}  // namespace KfvMsg
