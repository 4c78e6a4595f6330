/*
 * Builds the frameless dialog that the application's other dialogs derive from: a one-pixel black
 * border holding a title row, a content panel and a footer panel. Pressing the title area starts a
 * system move through the event filter. One lock flag gates the close image, Esc and the window's
 * close together. Each non-spontaneous show either consumes a one-shot PlaceAt point or centres
 * the dialog over its parent's window, and in both cases it is clamped so the whole dialog lies
 * inside the screen's available area.
 */
#include "app/kfv_form_borderless.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

TQODFrmBorderless::TQODFrmBorderless(QWidget *parent) : QDialog(parent) {
  // The flag is added to the existing ones, so the window loses only its system frame and title
  // bar; the border and title below replace them.
  setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
  auto *outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto *border = new QFrame(this);
  border->setObjectName(QStringLiteral("KfvBorder"));
  border->setStyleSheet(QStringLiteral("#KfvBorder { border: 1px solid black; }"));
  outer->addWidget(border);
  auto *column = new QVBoxLayout(border);
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);

  PnlTitle = new QWidget(border);
  PnlTitle->setObjectName(QStringLiteral("PnlTitle"));
  PnlTitle->setAttribute(Qt::WA_StyledBackground);
  PnlTitle->setStyleSheet(QStringLiteral("#PnlTitle { background: black; } QLabel { color: white; }"));
  auto *titleRow = new QHBoxLayout(PnlTitle);
  titleRow->setContentsMargins(6, 2, 2, 2);
  ShpMask = new QWidget(PnlTitle);
  // Presses on the mask reach eventFilter, which turns a left press into a window move.
  ShpMask->installEventFilter(this);
  auto *maskRow = new QHBoxLayout(ShpMask);
  maskRow->setContentsMargins(0, 0, 0, 0);
  auto *icon = new QLabel(ShpMask);
  icon->setPixmap(QApplication::windowIcon().pixmap(16, 16));
  // The icon and the title label let mouse presses fall through to the mask under them, so
  // dragging by the text also moves the window.
  icon->setAttribute(Qt::WA_TransparentForMouseEvents);
  LblPnlTitle = new QLabel(ShpMask);
  LblPnlTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
  maskRow->addWidget(icon);
  maskRow->addWidget(LblPnlTitle, 1);
  ImgClose = new QToolButton(PnlTitle);
  ImgClose->setAutoRaise(true);
  ImgClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  connect(ImgClose, &QToolButton::clicked, this, &TQODFrmBorderless::ImgCloseClick);
  titleRow->addWidget(ShpMask, 1);
  titleRow->addWidget(ImgClose);
  column->addWidget(PnlTitle);

  PnlContent = new QWidget(border);
  column->addWidget(PnlContent, 1);
  PnlFooter = new QWidget(border);
  column->addWidget(PnlFooter);
}

void TQODFrmBorderless::SetTitle(const QString &title) {
  LblPnlTitle->setText(title);
  setWindowTitle(title);
}

QPushButton *TQODFrmBorderless::AddFooterButton(const QString &caption) {
  // The row is created on the first call, with a leading stretch that pushes every button to the
  // right; buttons appear left to right in call order.
  if (!FFooterRow) {
    FFooterRow = new QHBoxLayout(PnlFooter);
    FFooterRow->addStretch(1);
  }
  auto *button = new QPushButton(caption, PnlFooter);
  FFooterRow->addWidget(button);
  return button;
}

void TQODFrmBorderless::SetConfirmButton(QPushButton *button) { button->setDefault(true); }

void TQODFrmBorderless::SetCloseLocked(bool locked) {
  FCloseLocked = locked;
  // The close image is also greyed out, so the lock is visible as well as enforced.
  ImgClose->setEnabled(!locked);
}

void TQODFrmBorderless::ImgCloseClick() {
  // Unlike Esc and Cancel, the close image ends the dialog with the confirm result.
  if (!FCloseLocked) done(ResultOK);
}

void TQODFrmBorderless::reject() {
  if (!FCloseLocked) done(ResultCancel);
}

void TQODFrmBorderless::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // A show coming from the window system, such as a restore, keeps the current position.
  if (event->spontaneous()) return;  // shown again by the window system, where it was
  // Wherever it is placed, all of the dialog stays on the screen.
  auto inside = [this](QPoint topLeft, const QScreen *screen) {
    if (!screen) return topLeft;
    const QRect desk = screen->availableGeometry();
    // QRect's right() is left + width - 1, hence the + 1. Example: right 1919 and width 400 give a
    // highest left edge of 1520, so an x of 1700 becomes 1520. A dialog wider than the screen gets
    // left-aligned because max() is applied last.
    topLeft.setX(std::max(desk.left(), std::min(topLeft.x(), desk.right() + 1 - width())));
    topLeft.setY(std::max(desk.top(), std::min(topLeft.y(), desk.bottom() + 1 - height())));
    return topLeft;
  };
  if (FPlacement) {
    // A point that lies on no screen falls back to the dialog's own screen; the point is cleared
    // so that later shows centre again.
    const QScreen *screen = QGuiApplication::screenAt(*FPlacement);
    move(inside(*FPlacement, screen ? screen : this->screen()));
    FPlacement.reset();
    return;
  }
  QWidget *over = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
  // No usable window to centre on, including the dialog itself being the active window, leaves
  // placement to Qt.
  if (!over || over == this || !over->isVisible()) return;  // Qt's own placement
  // Example: a window centre of (500, 400) with a 320 by 400 dialog gives a top-left of (341,
  // 201).
  move(inside(over->frameGeometry().center() - QPoint((width() - 1) / 2, (height() - 1) / 2), over->screen()));
}

void TQODFrmBorderless::closeEvent(QCloseEvent *event) {
  if (FCloseLocked) {
    // Ignoring the event keeps the window open while a worker runs.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

bool TQODFrmBorderless::eventFilter(QObject *watched, QEvent *event) {
  if (watched == ShpMask && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
    // Before the native window exists there is nothing to move, but the press is still consumed.
    if (QWindow *window = windowHandle()) window->startSystemMove();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}
