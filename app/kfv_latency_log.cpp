#include "app/kfv_latency_log.h"

#include <QEvent>
#include <QFile>
#include <QKeySequence>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdlib>

namespace KfvLatencyLog {
namespace {

using TClock = std::chrono::steady_clock;

struct TState {
  QString Path;  // the log; empty when off
  bool Waiting = false;  // a key is waiting for its page
  bool Shown = false;    // its picture is in the preview, waiting for the paint
  int Key = 0, Page = 0, Zoom = 0;
  unsigned Sequence = 0;  // of the keys, so that a paint answers only its own
  TClock::time_point Start;
};

TState &State() {
  static TState state;
  return state;
}

void Write() {
  TState &s = State();
  const double ms = std::chrono::duration<double, std::milli>(TClock::now() - s.Start).count();
  s.Waiting = s.Shown = false;
  QFile file(s.Path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  const QString line = QStringLiteral("key=%1\tpage=%2\tzoom=%3\tms=%4\n")
                           .arg(QKeySequence(s.Key).toString(), QString::number(s.Page), QString::number(s.Zoom),
                                QString::number(ms, 'f', 2));
  file.write(line.toUtf8());
}

// Ends the wait after the first paint of the preview that shows the picture:
// the line is written when the event loop comes back, after the window's
// contents went to the screen.
class TPaintWatch : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::Paint && State().Shown) {
      State().Shown = false;
      QTimer::singleShot(0, this, [sequence = State().Sequence] {
        if (State().Waiting && State().Sequence == sequence) Write();
      });
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void KeyPressed(int key) {
  TState &s = State();
  const char *path = std::getenv("KFV_LATENCY_LOG");
  s.Path = path ? QString::fromLocal8Bit(path) : QString();
  s.Waiting = !s.Path.isEmpty();
  s.Shown = false;
  s.Key = key;
  ++s.Sequence;
  s.Start = TClock::now();
}

void PictureShown(QWidget *preview, int page, int zoomIndex) {
  TState &s = State();
  if (!s.Waiting || !preview) return;
  if (!preview->findChild<TPaintWatch *>(QString(), Qt::FindDirectChildrenOnly))
    preview->installEventFilter(new TPaintWatch(preview));
  s.Page = page;
  s.Zoom = zoomIndex;
  s.Shown = true;
}

}  // namespace KfvLatencyLog
