#pragma once
// The application's three kinds of message box, behind a seam so that tests can
// record the texts instead of opening modal boxes.

#include <QString>

#include <functional>

namespace KfvMsg {

enum class Kind { Error, Warning, Info };

// Returns the answer of a warning box (Yes = true); ignored for the other kinds.
using Handler = std::function<bool(Kind kind, const QString &text)>;

void Error(const QString &text);    // error box with OK
bool Warning(const QString &text);  // warning box with Yes/No; true for Yes
void Info(const QString &text);     // information box with OK

// Replaces the modal boxes; an empty handler restores them. Returns the old one.
Handler SetHandler(Handler handler);

}  // namespace KfvMsg
