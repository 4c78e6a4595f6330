#pragma once
// One-shot worker: starts when created (unless suspended), calls one method with
// one object argument on its own thread and frees itself. Every worker is known
// to a process-wide registry that shutdown waits on.

#include <QObject>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>

class TThreadProcedure {
 public:
  using TMethod = std::function<void(QObject *parent)>;

  // The returned object frees itself when its work ends; callers must not keep it
  // beyond a call to Start on a suspended worker. When shutdown has begun, the
  // worker runs nothing.
  static TThreadProcedure *Create(QObject *parent, bool createSuspended, TMethod method);
  // Starts a worker created suspended; once only.
  void Start();

 private:
  TThreadProcedure(QObject *parent, TMethod method) : FParent(parent), FMethod(std::move(method)) {}
  void Execute();

  QObject *FParent;
  TMethod FMethod;
  std::atomic<bool> FStarted{false};
};

class KfvWorkerRegistry {
 public:
  static KfvWorkerRegistry &Instance();

  // False once shutdown has begun.
  bool Enter();
  void Leave();
  int Running() const;

  // Shutdown: no new workers, cancel flags raised, then wait for the running ones.
  void StopAndWaitAll();
  // Long loops (folder scan, import) end early when this is set.
  bool CancelRequested() const { return FCancel.load(); }
  // Accepts workers again (a new start-up in the same process, as tests do).
  void Reset();

 private:
  mutable std::mutex FMutex;
  std::condition_variable FIdle;
  int FRunning = 0;
  bool FAccepting = true;
  std::atomic<bool> FCancel{false};
};
