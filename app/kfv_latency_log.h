#pragma once
// Page-turn latency, for the benchmark that drives the program under Xvfb:
// with the environment variable KFV_LATENCY_LOG naming a file, every key that
// turns a page or steps the zoom appends one line to it once the new page is
// on the screen:
//   key=NAME<TAB>page=N<TAB>zoom=INDEX<TAB>ms=MILLISECONDS<TAB>ui_cpu_ms=MILLISECONDS<TAB>picture=SOURCE
// measured from the key event to the end of the paint that shows the page:
// the time, and the CPU time the UI thread spent meanwhile; SOURCE tells how
// the page's picture came: "ready" (drawn ahead before the key), "ahead"
// (being drawn ahead at the key) or "drawn" (drawn when asked for).
// Without the variable it costs a look-up of it per key.

class QWidget;

namespace KfvLatencyLog {

// A page-turn or zoom key reached the window; its time starts now.
void KeyPressed(int key);
// The new page's picture was put into Preview: its next paint ends the wait.
void PictureShown(QWidget *preview, int page, int zoomIndex, const char *source = "drawn");

}  // namespace KfvLatencyLog
