#pragma once
// A panel that rolls up to its title: a header button over a content widget.
// Stacked in a column it rolls up to the header's height; beside other widgets
// in a row it rolls in to the header's width.

#include <QWidget>

class QSpacerItem;
class QToolButton;

class KfvRollOut : public QWidget {
  Q_OBJECT
 public:
  explicit KfvRollOut(const QString &title, Qt::Orientation rollDirection = Qt::Vertical, QWidget *parent = nullptr);

  void SetCollapsed(bool collapsed);
  bool Collapsed() const { return FCollapsed; }

  QToolButton *Header = nullptr;
  QWidget *Content = nullptr;

 signals:
  // The user or the program expanded (true) or collapsed (false) the panel.
  void ExpandedChanged(bool expanded);

 private:
  Qt::Orientation FRollDirection;
  QSpacerItem *FTail = nullptr;  // keeps a rolled-up header at the top
  bool FCollapsed = false;
};
