#include "app/kfv_form_main.h"
#include "app/kfv_main_sequence.h"
#include "app/kfv_toravel_engine.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  QApplication app(argc, argv);
  KfvUseToravelEngine();
  return KfvRunMainSequence(app, [](TKFVFormMain &) { return QApplication::exec(); });
}
