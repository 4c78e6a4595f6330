/*
 * Builds a read-only key map dialog in the borderless frame's content panel. It shows a two-column
 * list of commands and their keys, filled from a fixed table. An OK footer button closes it with
 * ResultOK.
 */
#include "app/kfv_form_keymap.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TKFVFormKeymap::TKFVFormKeymap(QWidget *parent) : TQODFrmBorderless(parent) {
  setObjectName(QStringLiteral("KFVFormKeymap"));
  SetTitle(QStringLiteral("KEY MAP"));

  auto *column = new QVBoxLayout(PnlContent);
  LvwKeymap = new QTreeWidget(PnlContent);
  LvwKeymap->setColumnCount(2);
  LvwKeymap->setHeaderLabels({QStringLiteral("Command"), QStringLiteral("Key")});
  LvwKeymap->setRootIsDecorated(false);
  LvwKeymap->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LvwKeymap->setSelectionMode(QAbstractItemView::SingleSelection);
  // Each pair becomes one row, command first. The key text is shown exactly as written, so a
  // trailing space stays in the cell.
  static const char *const kRows[][2] = {
      {"Help", "F1"},
      {"Next Page", "RMouse, Right Arrow, Page Down "},
      {"Prev Page", "LMouse, Left Arrow, Page Up"},
      {"Zoom In", "F2"},
      {"Zoom Out", "F3"},
      {"Close Opened Document", "Esc"},
      {"Open Document", "O"},
      {"Change Tab", "Tab"},
  };
  for (const auto &row : kRows)
    LvwKeymap->addTopLevelItem(
        new QTreeWidgetItem(QStringList{QString::fromLatin1(row[0]), QString::fromLatin1(row[1])}));
  // Only the command column fits its contents; the key column keeps the header's default sizing.
  LvwKeymap->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  column->addWidget(LvwKeymap);

  BtnOK = AddFooterButton(QStringLiteral("OK"));
  connect(BtnOK, &QPushButton::clicked, this, [this] { done(ResultOK); });
  resize(400, 300);
}
