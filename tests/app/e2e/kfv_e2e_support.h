#pragma once
// Running the program under an X server of its own, for the end-to-end tests
// and the reader benchmark: the server, the scripted program (kfv_e2e_driver)
// and what it reports.

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <cstdint>

namespace kfve2e {

// Nanoseconds of the monotonic clock, comparable between processes.
int64_t MonotonicNs();

// Xvfb on a display it chooses itself, stopped by its process id.
class TXvfb {
 public:
  TXvfb() = default;
  TXvfb(const TXvfb &) = delete;
  TXvfb &operator=(const TXvfb &) = delete;
  ~TXvfb() { Stop(); }

  // False when Xvfb is not installed or did not come up; Error() says why.
  bool Start(int width = 1600, int height = 1200);
  void Stop();
  QString Display() const { return FDisplay; }
  QString Error() const { return FError; }

 private:
  pid_t FPid = -1;
  QString FDisplay;
  QString FError;
};

// One line of the driver's report: its event name and its key=value fields.
struct TEvent {
  QString Name;
  QMap<QString, QString> Fields;
  QString Value(const QString &key) const { return Fields.value(key); }
  int Int(const QString &key) const { return Fields.value(key).toInt(); }
  int64_t Int64(const QString &key) const { return Fields.value(key).toLongLong(); }
};

struct TDriverRun {
  bool Started = false;
  bool TimedOut = false;
  int ExitCode = -1;
  QString Output;       // the driver's standard error and output
  int64_t SpawnNs = 0;  // monotonic time just before the program started
  QList<TEvent> Events;
  // The first event of that name (and step, when given); null when none.
  const TEvent *Find(const QString &name, const QString &step = {}) const;
  QStringList Messages() const;  // the texts of the message boxes, in order
};

struct TDriverOptions {
  QString Display;
  QString Home;       // XDG_DATA_HOME and XDG_CONFIG_HOME go below it
  QString Document;   // the program's command-line argument
  QString OutDir;     // the report and the screenshots
  QStringList Steps;  // see kfv_e2e_driver.cpp
  QString CupsServer;  // the print server the program asks; empty: the test's own
  int TimeoutSeconds = 300;
};

// The driver program beside the built program.
QString DriverPath();
TDriverRun RunDriver(const TDriverOptions &options);

}  // namespace kfve2e
