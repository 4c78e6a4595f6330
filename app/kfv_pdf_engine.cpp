/*
 * One process-wide factory, guarded by a mutex; creation copies it under the lock and calls the
 * copy outside.
 */
#include "app/kfv_pdf_engine.h"

#include <mutex>

namespace {
std::mutex g_mutex;
KfvPdfEngineFactory g_factory;
}  // namespace

void KfvSetPdfEngineFactory(KfvPdfEngineFactory factory) {
  std::lock_guard lock(g_mutex);
  g_factory = std::move(factory);
}

std::unique_ptr<IKfvPdfEngine> KfvCreatePdfEngine() {
  KfvPdfEngineFactory f;
  {
    std::lock_guard lock(g_mutex);
    f = g_factory;
  }
  return f ? f() : nullptr;
}
