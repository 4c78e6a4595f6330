/*
 * Builds a collapsible panel as a column holding a checkable header button, the content widget
 * with all the stretch, and a spacer at the bottom. A header click calls SetCollapsed with the
 * inverse of the button's checked state. SetCollapsed keeps the button, the arrow, the content's
 * visibility, the spacer and the size limits in step.
 */
#include "app/kfv_roll_out.h"

#include <QSpacerItem>
#include <QToolButton>
#include <QVBoxLayout>

KfvRollOut::KfvRollOut(const QString &title, Qt::Orientation rollDirection, QWidget *parent)
    : QWidget(parent), FRollDirection(rollDirection) {
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  Header = new QToolButton(this);
  Header->setText(title);
  Header->setCheckable(true);
  Header->setChecked(true);
  Header->setAutoRaise(true);
  Header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  Header->setArrowType(Qt::DownArrow);
  Header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  column->addWidget(Header);
  Content = new QWidget(this);
  column->addWidget(Content, 1);
  FTail = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
  column->addItem(FTail);
  connect(Header, &QToolButton::clicked, this, [this](bool checked) { SetCollapsed(!checked); });
}

void KfvRollOut::SetCollapsed(bool collapsed) {
  Header->setChecked(!collapsed);
  Header->setArrowType(collapsed ? Qt::RightArrow : Qt::DownArrow);
  // The button and arrow are set before this early return, so a call that repeats the current
  // state still brings the header back in line.
  if (collapsed == FCollapsed) return;
  FCollapsed = collapsed;
  Content->setVisible(!collapsed);
  FTail->changeSize(0, 0, QSizePolicy::Minimum, collapsed ? QSizePolicy::Expanding : QSizePolicy::Fixed);
  layout()->invalidate();
  // In a column only the vertical policy changes, so the height shrinks to the header's. In a row
  // the width is capped at the header's preferred width, and QWIDGETSIZE_MAX lifts the cap again.
  if (FRollDirection == Qt::Vertical)
    setSizePolicy(sizePolicy().horizontalPolicy(), collapsed ? QSizePolicy::Fixed : QSizePolicy::Preferred);
  else
    setMaximumWidth(collapsed ? Header->sizeHint().width() : QWIDGETSIZE_MAX);
  emit ExpandedChanged(!collapsed);
}
