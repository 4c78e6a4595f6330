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
#include <ctime>

namespace KfvLatencyLog {
namespace {

using TClock = std::chrono::steady_clock;

struct TState {
  QString Path;  // the log; empty when off
  bool Waiting = false;  // a key is waiting for its page
  bool Shown = false;    // its picture is in the preview, waiting for the paint
  int Key = 0, Page = 0, Zoom = 0;
  const char *Source = "drawn";
  unsigned Sequence = 0;  // of the keys, so that a paint answers only its own
  TClock::time_point Start;
  double StartCpuMs = 0;
};

// CPU time of the calling thread (the UI thread): on a loaded machine the
// wall time of a turn says more about the other processes than about ours.
double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

TState &State() {
  static TState state;
  return state;
}

void Write() {
  TState &s = State();
  const double ms = std::chrono::duration<double, std::milli>(TClock::now() - s.Start).count();
  const double cpuMs = ThreadCpuMs() - s.StartCpuMs;
  s.Waiting = s.Shown = false;
  QFile file(s.Path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
  const QString line =
      QStringLiteral("key=%1\tpage=%2\tzoom=%3\tms=%4\tui_cpu_ms=%5\tpicture=%6\n")
          .arg(QKeySequence(s.Key).toString(), QString::number(s.Page), QString::number(s.Zoom),
               QString::number(ms, 'f', 2), QString::number(cpuMs, 'f', 2), QString::fromLatin1(s.Source));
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
  s.StartCpuMs = ThreadCpuMs();
}

void PictureShown(QWidget *preview, int page, int zoomIndex, const char *source) {
  TState &s = State();
  if (!s.Waiting || !preview) return;
  if (!preview->findChild<TPaintWatch *>(QString(), Qt::FindDirectChildrenOnly))
    preview->installEventFilter(new TPaintWatch(preview));
  s.Page = page;
  s.Zoom = zoomIndex;
  s.Source = source;
  s.Shown = true;
}

}  // namespace KfvLatencyLog
