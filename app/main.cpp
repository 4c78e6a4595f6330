#include "app/kfv_form_main.h"
#include "app/kfv_main_sequence.h"
#include "app/kfv_toravel_engine.h"

#include <QApplication>

#include <malloc.h>

int main(int argc, char *argv[]) {
  // A page is several buffers of megabytes (its pixels, its PNG, the
  // picture shown), made again at every turn. Taken from the heap and kept
  // there when freed, they reuse memory already mapped; by default each
  // comes fresh from the system and every page of it faults on first touch,
  // which cost more than drawing the page. What is kept stays under the trim
  // threshold.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 128 << 20);
  QApplication app(argc, argv);
  KfvUseToravelEngine();
  return KfvRunMainSequence(app, [](TKFVFormMain &) { return QApplication::exec(); });
}
