#pragma once
// Where the program lies, and the application's request to terminate.

#include <QString>

// The program's folder (the folder of the running executable, symlinks resolved).
QString KfvProgramDir();
// Tests run the start-up against a folder of their own; an empty path restores the default.
void KfvSetProgramDirForTesting(const QString &dir);

// A start-up step that failed asks the application to end; the main sequence then
// does not run the event loop and exits with a failure code.
void KfvRequestTerminate();
bool KfvTerminateRequested();
void KfvClearTerminateRequest();
