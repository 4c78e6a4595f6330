#pragma once
// The ".pdf" file association the XDG way: a desktop entry for the program in
// the data home's "applications" folder and application/pdf pointing at it in
// the config home's mimeapps.list. No shell and no helper program is run.

#include <QString>

// The desktop entry's file name (its desktop file id).
inline constexpr const char *KfvDesktopFileName = "KelvoPDF.desktop";

// One argument of an Exec line: double-quoted, with '"', '`', '$' and '\'
// escaped inside the quotes and '%' doubled, as the Desktop Entry
// Specification's Exec key asks.
QString KfvDesktopExecArgument(const QString &argument);
// A value of a desktop entry or key file line: '\' doubled, line breaks and
// tabs written as escapes.
QString KfvDesktopStringValue(const QString &value);
// The whole desktop entry for the program and its icon.
QString KfvDesktopEntry(const QString &programPath, const QString &iconPath);

// mimeapps.list's text with application/pdf set to the desktop file id in
// [Default Applications]; every other line is kept as it is.
QString KfvSetDefaultPdfApplication(const QString &mimeAppsText);

// The XDG data and config homes: the variable when it holds an absolute path,
// else the default under $HOME; empty when neither is known.
QString KfvXdgDataHome();
QString KfvXdgConfigHome();

// Writes both files (each atomically, and only when its content changes).
// True when both hold the association afterwards.
bool KfvWriteFileAssociation(const QString &programPath, const QString &iconPath, const QString &dataHome,
                             const QString &configHome);
