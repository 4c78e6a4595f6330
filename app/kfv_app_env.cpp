/*
 * Keeps the program folder, which tests can override, and a process-wide terminate flag. A set
 * override wins; otherwise the folder comes from Qt's application path or, before a
 * QCoreApplication exists, from the canonical path of /proc/self/exe.
 */
#include "app/kfv_app_env.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <atomic>
#include <mutex>

namespace {
std::mutex g_mutex;
QString g_programDir;
std::atomic<bool> g_terminate{false};
}  // namespace

QString KfvProgramDir() {
  {
    std::lock_guard lock(g_mutex);
    if (!g_programDir.isEmpty()) return g_programDir;
  }
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

void KfvSetProgramDirForTesting(const QString &dir) {
  std::lock_guard lock(g_mutex);
  g_programDir = dir;
}

void KfvRequestTerminate() { g_terminate = true; }
bool KfvTerminateRequested() { return g_terminate; }
void KfvClearTerminateRequest() { g_terminate = false; }
