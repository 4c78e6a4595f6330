/*
 * Tracks detached worker threads in one process-wide registry, so that shutdown can refuse new
 * workers and wait for running ones. Each worker enters the registry before its thread starts and
 * leaves it as its last act, after freeing itself.
 */
#include "app/batch_execute.h"

#include <thread>

KfvWorkerRegistry &KfvWorkerRegistry::Instance() {
  static KfvWorkerRegistry registry;
  return registry;
}

bool KfvWorkerRegistry::Enter() {
  std::lock_guard lock(FMutex);
  if (!FAccepting) return false;
  ++FRunning;
  return true;
}

void KfvWorkerRegistry::Leave() {
  std::lock_guard lock(FMutex);
  // Wakes StopAndWaitAll only when the last worker leaves.
  if (--FRunning == 0) FIdle.notify_all();
}

int KfvWorkerRegistry::Running() const {
  std::lock_guard lock(FMutex);
  return FRunning;
}

void KfvWorkerRegistry::StopAndWaitAll() {
  std::unique_lock lock(FMutex);
  FAccepting = false;
  FCancel = true;
  FIdle.wait(lock, [this] { return FRunning == 0; });
}

void KfvWorkerRegistry::Reset() {
  std::lock_guard lock(FMutex);
  FAccepting = true;
  FCancel = false;
}

TThreadProcedure *TThreadProcedure::Create(QObject *parent, bool createSuspended, TMethod method) {
  auto *worker = new TThreadProcedure(parent, std::move(method));
  if (!createSuspended) worker->Start();
  return worker;
}

void TThreadProcedure::Start() {
  // exchange makes a second Start return at once.
  if (FStarted.exchange(true)) return;
  KfvWorkerRegistry &registry = KfvWorkerRegistry::Instance();
  if (!registry.Enter()) {
    delete this;
    return;
  }
  try {
    // Constructing std::thread may throw; the registry entry and the worker are then undone.
    std::thread([this] { Execute(); }).detach();
  } catch (...) {
    registry.Leave();
    delete this;
  }
}

void TThreadProcedure::Execute() {
  try {
    if (FMethod) FMethod(FParent);
  } catch (...) {
    // An error of the work ends the worker quietly.
  }
  delete this;
  // The very last step: after it, shutdown may free what the work used.
  KfvWorkerRegistry::Instance().Leave();
}
