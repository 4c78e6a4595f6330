#pragma once
// Where the application's lengthy steps run and how their results come back to
// the UI thread. The controller and the search dialog take a dispatcher, so tests
// can run the work synchronously or step by step.

#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class IKfvDispatcher {
 public:
  virtual ~IKfvDispatcher() = default;
  // Runs `work` on a one-shot worker. When no worker may start any more
  // (shutdown), `work` is destroyed without running.
  virtual void RunWorker(std::function<void()> work) = 0;
  // Runs `step` on the receiver's thread; dropped when the receiver is gone.
  virtual void PostToUI(QObject *receiver, std::function<void()> step) = 0;
  // From the UI thread: runs `step` there once the caller has returned, as a
  // worker's result would come (by default through a worker that does nothing else).
  virtual void PostToUILater(QObject *receiver, std::function<void()> step) {
    RunWorker([this, receiver, step = std::move(step)]() mutable { PostToUI(receiver, std::move(step)); });
  }
};

// The program's dispatcher: TThreadProcedure workers and queued calls.
std::shared_ptr<IKfvDispatcher> KfvThreadDispatcher();

// Counts one owner's workers, so the owner can wait for them before it is freed.
// A token is held by the worker's function object: it is released when the work
// has run (its results posted) or when the work was dropped unrun.
class KfvWorkerGroup {
 public:
  std::shared_ptr<void> Token();
  void WaitIdle();
  int Running() const;

 private:
  mutable std::mutex FMutex;
  std::condition_variable FIdle;
  int FRunning = 0;
};
