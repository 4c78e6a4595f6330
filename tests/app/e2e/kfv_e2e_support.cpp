/*
 * Starts a private Xvfb server and runs the scripted driver program under it, then reads the
 * driver's report back as events. TXvfb::Start forks Xvfb with -displayfd and reads the display
 * number it writes into a pipe, and Stop ends that child, falling back to SIGKILL. RunDriver
 * builds an isolated environment below the given home, runs the driver with the document, the
 * report path and the steps, and parses each report line into a TEvent for Find and Messages to
 * search. Start must succeed before its Display is handed to RunDriver.
 */
#include "tests/app/e2e/kfv_e2e_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <string>

namespace kfve2e {

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // tv_nsec stays below 1e9, so the sum is whole nanoseconds from a fixed point; 2 s and 5 ns give
  // 2000000005.
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

bool TXvfb::Start(int width, int height) {
  // Stopping first means a second Start never leaves an earlier server running.
  Stop();
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
  if (xvfb.isEmpty()) {
    FError = QStringLiteral("Xvfb is not installed");
    return false;
  }
  int fds[2];
  if (pipe(fds) != 0) {
    FError = QStringLiteral("no pipe");
    return false;
  }
  const std::string program = QFile::encodeName(xvfb).toStdString();
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // The child keeps the write end under the same number, so Xvfb can write to the descriptor named
  // in this text.
  const std::string displayFd = std::to_string(fds[1]);
  const pid_t pid = fork();
  if (pid == 0) {
    // The child: Xvfb writes the display number it took to the pipe.
    close(fds[0]);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    execl(program.c_str(), program.c_str(), "-displayfd", displayFd.c_str(), "-screen", "0", screen.c_str(),
          "-nolisten", "tcp", "-noreset", static_cast<char *>(nullptr));
    // Reached only when execl fails; _exit skips the parent's atexit handlers and the stdio
    // buffers the child inherited.
    _exit(127);
  }
  // With the parent's write end closed, read returns end of file once Xvfb exits without writing.
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    FError = QStringLiteral("fork failed");
    return false;
  }
  FPid = pid;
  std::string number;
  // Only timeouts and interrupted polls count towards the limit, so 300 empty polls of 200 ms give
  // up; the number ends at a newline or end of file.
  for (int waited = 0; waited < 60000;) {
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, 200);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) {
      waited += 200;
      continue;
    }
    char c = 0;
    const ssize_t got = read(fds[0], &c, 1);
    if (got <= 0 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  // Empty also covers an Xvfb that exited or wrote nothing in time; Stop then ends and reaps it.
  if (number.empty()) {
    FError = QStringLiteral("Xvfb did not start");
    Stop();
    return false;
  }
  FDisplay = QStringLiteral(":") + QString::fromStdString(number);
  return true;
}

void TXvfb::Stop() {
  if (FPid <= 0) return;
  kill(FPid, SIGTERM);
  // Up to 100 checks 50 ms apart give Xvfb about 5 s to exit on SIGTERM before SIGKILL.
  for (int i = 0; i < 100; ++i) {
    if (waitpid(FPid, nullptr, WNOHANG) == FPid) {
      FPid = -1;
      return;
    }
    usleep(50000);
  }
  kill(FPid, SIGKILL);
  waitpid(FPid, nullptr, 0);
  FPid = -1;
}

const TEvent *TDriverRun::Find(const QString &name, const QString &step) const {
  for (const TEvent &e : Events)
    if (e.Name == name && (step.isEmpty() || e.Value(QStringLiteral("step")) == step)) return &e;
  return nullptr;
}

QStringList TDriverRun::Messages() const {
  QStringList out;
  for (const TEvent &e : Events)
    if (e.Name == QLatin1String("message")) out << e.Value(QStringLiteral("text"));
  return out;
}

QString DriverPath() { return QStringLiteral(KFV_BINARY_DIR "/bin/kfv_e2e_driver"); }

TDriverRun RunDriver(const TDriverOptions &options) {
  TDriverRun run;
  QDir().mkpath(options.OutDir);
  const QString report = options.OutDir + QStringLiteral("/report.txt");
  // Removing the old report keeps an earlier run's events from being read when the driver writes
  // none.
  QFile::remove(report);

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), options.Display);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  env.insert(QStringLiteral("XDG_DATA_HOME"), options.Home + QStringLiteral("/data"));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), options.Home + QStringLiteral("/config"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), options.Home + QStringLiteral("/runtime"));
  // The runtime directory is made owner-only, as Qt expects of XDG_RUNTIME_DIR.
  QDir().mkpath(options.Home + QStringLiteral("/runtime"));
  QFile::setPermissions(options.Home + QStringLiteral("/runtime"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  // Dropping WAYLAND_DISPLAY, with xcb forced, keeps the program on the Xvfb display.
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  if (!options.CupsServer.isEmpty()) env.insert(QStringLiteral("CUPS_SERVER"), options.CupsServer);

  QProcess program;
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::MergedChannels);
  QStringList arguments{options.Document, report};
  arguments << options.Steps;
  run.SpawnNs = MonotonicNs();
  program.start(DriverPath(), arguments);
  run.Started = program.waitForStarted(30000);
  if (!run.Started) {
    run.Output = program.errorString();
    return run;
  }
  if (!program.waitForFinished(options.TimeoutSeconds * 1000)) {
    run.TimedOut = true;
    // A killed driver does not end normally, so ExitCode below comes out -1.
    program.kill();
    program.waitForFinished(10000);
  }
  run.ExitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
  run.Output = QString::fromLocal8Bit(program.readAll());

  QFile file(report);
  if (file.open(QIODevice::ReadOnly)) {
    // Each line is a name and tab-separated key=value fields, so "shot\tstep=first\tpage=1" gives
    // Name "shot" and two fields; a field with no '=' or a leading '=' is dropped, and a repeated
    // key keeps its last value.
    for (const QByteArray &raw : file.readAll().split('\n')) {
      if (raw.isEmpty()) continue;
      const QStringList parts = QString::fromUtf8(raw).split(QLatin1Char('\t'));
      TEvent event;
      event.Name = parts.value(0);
      for (int i = 1; i < parts.size(); ++i) {
        const qsizetype eq = parts[i].indexOf(QLatin1Char('='));
        if (eq > 0) event.Fields.insert(parts[i].left(eq), parts[i].mid(eq + 1));
      }
      run.Events << event;
    }
  }
  return run;
}

}  // namespace kfve2e
