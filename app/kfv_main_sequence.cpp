/*
 * Runs the start-up steps in a fixed order and passes each step's name to the trace first. When a
 * start-up step asked to terminate, the event loop is skipped and the code is 1. Otherwise the
 * window is shown and the given loop runs. Shutdown always stops the workers, then frees the
 * system object, then destroys the window.
 */
#include "app/kfv_main_sequence.h"

#include "app/batch_execute.h"
#include "app/kfv_app_env.h"
#include "app/kfv_form_main.h"
#include "app/kfv_system.h"

#include <QApplication>

#include <memory>

int KfvRunMainSequence(QApplication &app, const KfvEventLoop &eventLoop, const KfvStepTrace &trace) {
  auto step = [&](const char *name) {
    if (trace) trace(name);
  };
  step("Application");
  QApplication::setApplicationName(QStringLiteral("KelvoPDF Folvane"));
  QApplication::setOrganizationName(QStringLiteral("OstaroTessaril"));
  // Cleared first, so that a request from an earlier run does not skip this run's loop.
  KfvClearTerminateRequest();
  KfvWorkerRegistry::Instance().Reset();

  step("CreateGlobalSystem");
  CreateGlobalSystem();
  step("InitializeCommonModule");
  GlobalSystem->InitializeCommonModule();
  step("InitializeDatabase");
  GlobalSystem->InitializeDatabase();
  step("InitializeConfiguration");
  GlobalSystem->InitializeConfiguration();
  step("InitializePDFReader");
  GlobalSystem->InitializePDFReader();
  step("TKFVFormMain");
  auto window = std::make_unique<TKFVFormMain>();

  int code = 0;
  // quit() before the loop runs does nothing, so a failed start-up skips the loop.
  if (KfvTerminateRequested()) {
    code = 1;
  } else {
    step("EventLoop");
    window->show();
    code = eventLoop(*window);
  }

  step("StopWorkers");
  // Waited for before FreeGlobalSystem, so no worker is still running when the system object goes.
  KfvWorkerRegistry::Instance().StopAndWaitAll();
  step("FreeGlobalSystem");
  FreeGlobalSystem();
  step("FreeWindows");
  window.reset();
  (void)app;
  return code;
}
