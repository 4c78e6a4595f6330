#pragma once
// The base of the application's dialogs: no system frame, a black title bar that
// moves the window, a close image that confirms, a content and a footer panel.

#include <QDialog>

#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;

class TQODFrmBorderless : public QDialog {
  Q_OBJECT
 public:
  static constexpr int ResultOK = 1;
  static constexpr int ResultCancel = 2;

  explicit TQODFrmBorderless(QWidget *parent = nullptr);

  void SetTitle(const QString &title);
  // A button at the right of the footer, after those added before it.
  QPushButton *AddFooterButton(const QString &caption);
  // The button Enter presses wherever the focus is not on another button: else
  // the dialog takes the first button after the focused box, which may be a
  // "Browse".
  void SetConfirmButton(QPushButton *button);
  // While locked (a worker of the dialog runs) the close image, Esc and the
  // window's close do nothing.
  void SetCloseLocked(bool locked);
  // The next show puts the dialog's top-left corner here (a screen point), as
  // far as the screen lets all of it be seen, instead of centring it on its
  // parent's window.
  void PlaceAt(const QPoint &topLeft) { FPlacement = topLeft; }
  bool CloseLocked() const { return FCloseLocked; }

  QWidget *PnlTitle = nullptr;
  QLabel *LblPnlTitle = nullptr;
  QToolButton *ImgClose = nullptr;
  QWidget *ShpMask = nullptr;  // the title area that moves the window
  QWidget *PnlContent = nullptr;
  QWidget *PnlFooter = nullptr;

 public slots:
  // Esc and Cancel: the cancel result.
  void reject() override;

 protected:
  void closeEvent(QCloseEvent *event) override;
  // Every show centres the dialog on its parent's window (or the active one),
  // inside the screen: Qt centres a dialog only until it has been moved once.
  void showEvent(QShowEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;
  // The close image: the dialog closes with the confirm result.
  void ImgCloseClick();

 private:
  bool FCloseLocked = false;
  std::optional<QPoint> FPlacement;
  QHBoxLayout *FFooterRow = nullptr;
};
