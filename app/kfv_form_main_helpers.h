#pragma once
// What the parts of the main window share: the library, the standard icons and
// the way their toolbar buttons and grids are made.

#include <QIcon>
#include <QStyle>

class QAction;
class QTableView;
class QToolButton;
class QWidget;
class TKFVDatabaseSystem;

namespace kfv_form_main {

TKFVDatabaseSystem *Library();
QIcon StandardIcon(QStyle::StandardPixmap pixmap);
// A toolbar button with its own caption that triggers an action (a toolbar may
// name an action differently from its menu).
QToolButton *ActionButton(QAction *action, const QString &caption, QWidget *parent);
// Whole rows, one at a time, not editable, fixed row and title heights.
void SetupGrid(QTableView *grid);

}  // namespace kfv_form_main
