/*
 * Runs lengthy work on TThreadProcedure workers and brings results back to the UI thread by queued
 * Qt calls. It also counts one owner's outstanding workers: each Token raises the count, its
 * release lowers it, and WaitIdle blocks until the count is zero.
 */
#include "app/kfv_dispatcher.h"

#include "app/batch_execute.h"

#include <QMetaObject>

namespace {

class TKfvThreadDispatcher : public IKfvDispatcher {
 public:
  void RunWorker(std::function<void()> work) override {
    TThreadProcedure::Create(nullptr, false, [work = std::move(work)](QObject *) { work(); });
  }
  void PostToUI(QObject *receiver, std::function<void()> step) override {
    // Never a blocking call: the UI thread waits for workers at shutdown.
    QMetaObject::invokeMethod(receiver, std::move(step), Qt::QueuedConnection);
  }
  // Queued as well: no thread needed.
  void PostToUILater(QObject *receiver, std::function<void()> step) override { PostToUI(receiver, std::move(step)); }
};

}  // namespace

std::shared_ptr<IKfvDispatcher> KfvThreadDispatcher() {
  static const std::shared_ptr<IKfvDispatcher> dispatcher = std::make_shared<TKfvThreadDispatcher>();
  return dispatcher;
}

std::shared_ptr<void> KfvWorkerGroup::Token() {
  {
    std::lock_guard lock(FMutex);
    ++FRunning;
  }
  // Built from nullptr with a deleter, the pointer still owns a control block, so the deleter runs
  // exactly once, when the last copy of the token is destroyed.
  return std::shared_ptr<void>(nullptr, [this](void *) {
    std::lock_guard lock(FMutex);
    if (--FRunning == 0) FIdle.notify_all();
  });
}

void KfvWorkerGroup::WaitIdle() {
  std::unique_lock lock(FMutex);
  FIdle.wait(lock, [this] { return FRunning == 0; });
}

int KfvWorkerGroup::Running() const {
  std::lock_guard lock(FMutex);
  return FRunning;
}
