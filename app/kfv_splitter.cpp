/*
 * Gives the splitter handles that record both the visibility QSplitter asks for and a hold set
 * from outside. A handle shows only while it is wanted and not held, so the splitter's own layout
 * passes cannot show a held handle again.
 */
#include "app/kfv_splitter.h"

namespace {

// Remembers what the splitter asks of it and shows itself only while not held.
class KfvSplitterHandle : public QSplitterHandle {
 public:
  using QSplitterHandle::QSplitterHandle;

  void setVisible(bool visible) override {
    FWanted = visible;
    QSplitterHandle::setVisible(visible && !FHeld);
  }
  void SetHeld(bool held) {
    FHeld = held;
    QSplitterHandle::setVisible(FWanted && !FHeld);
  }

 private:
  bool FWanted = true;
  bool FHeld = false;
};

}  // namespace

KfvSplitter::KfvSplitter(Qt::Orientation orientation, QWidget *parent) : QSplitter(orientation, parent) {}

QSplitterHandle *KfvSplitter::createHandle() { return new KfvSplitterHandle(orientation(), this); }

void KfvSplitter::SetHandleShown(int index, bool shown) {
  // A handle of another type, or a null handle, makes the cast yield null and the call does
  // nothing.
  if (auto *h = dynamic_cast<KfvSplitterHandle *>(handle(index))) h->SetHeld(!shown);
}
