#pragma once
// The program's start-up and shutdown, in order.

#include <functional>
#include <string>

class QApplication;
class TKFVFormMain;

// Runs the event loop; the program's main passes QApplication::exec.
using KfvEventLoop = std::function<int(TKFVFormMain &window)>;
// Told each step's name as it starts (tests follow the order with it).
using KfvStepTrace = std::function<void(const std::string &step)>;

// Creates the system object and its members, the main window, runs the loop
// unless a start-up step asked to terminate, then waits for the workers and
// frees the system object before the window. The program's exit code.
int KfvRunMainSequence(QApplication &app, const KfvEventLoop &eventLoop, const KfvStepTrace &trace = {});
