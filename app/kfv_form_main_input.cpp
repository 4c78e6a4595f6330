// The main window's keys and mouse: the application-wide shortcuts, the keys
// released in its controls, and the mouse over the page, the grid and the tree.
#include "app/kfv_form_main.h"

#include "VorlShareLib/LibUtils/vorl_lib_messages.h"
#include "app/kfv_form_main_helpers.h"
#include "app/kfv_latency_log.h"
#include "app/kfv_pdf_reader.h"
#include "app/kfv_ui_hooks.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTextEdit>
#include <QTreeWidget>
#include <QWheelEvent>

using namespace kfv_form_main;

namespace {

// Shortcuts stay out of the way while the user types.
bool IsTextBox(const QWidget *w) {
  return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QAbstractSpinBox *>(w) ||
         qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w);
}

bool IsEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

}  // namespace

// ---- keys and mouse ----

bool TKFVFormMain::TKfvShortcutFilter::eventFilter(QObject *watched, QEvent *event) {
  if (event->type() == QEvent::KeyPress) FWindow->AppEvMainShortCut(watched, static_cast<QKeyEvent *>(event));
  return false;
}

bool TKFVFormMain::eventFilter(QObject *watched, QEvent *event) {
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress) {
    // A key acts when it is released where it was pressed: the release of
    // an Enter that confirmed a message box lands on the control that gets
    // the focus back, and must not open its row.
    const auto *keyEvent = static_cast<QKeyEvent *>(event);
    if (!keyEvent->isAutoRepeat()) FKeysPressed.insert({watched, keyEvent->key()});
    return QMainWindow::eventFilter(watched, event);
  }
  if (type == QEvent::FocusOut) {
    // A key held while the focus leaves is not released here any more.
    FKeysPressed.removeIf([watched](const QPair<QObject *, int> &k) { return k.first == watched; });
    return QMainWindow::eventFilter(watched, event);
  }
  if (type == QEvent::KeyRelease) {
    const auto *keyEvent = static_cast<QKeyEvent *>(event);
    const int key = keyEvent->key();
    if (keyEvent->isAutoRepeat() || !FKeysPressed.remove({watched, key})) return false;
    KfvGuard([&] {
      if (watched == DbgMain) {
        if (key == Qt::Key_Delete)
          AcDeleteRecordGrid->trigger();
        else if (key == Qt::Key_Insert)
          AcAddRecordGrid->trigger();
        else if (key == Qt::Key_F2)
          AcEditRecordGrid->trigger();
        else if (IsEnter(key))
          AcOpenSelectedRecord->trigger();
      } else if (watched == DbgHistory) {
        if (IsEnter(key)) OpenHistoryRecord();
      } else if (watched == TvwCategory) {
        if (key == Qt::Key_Up || key == Qt::Key_Down)
          ChooseCategory();
        else if (key == Qt::Key_Insert)
          AcAddCategory->trigger();
        else if (key == Qt::Key_F2)
          AcEditCategory->trigger();
        else if (key == Qt::Key_Delete)
          AcDeleteCategory->trigger();
      } else if (watched == SdtPage) {
        if (IsEnter(key)) BtnChangePageClick();
      } else if (watched == EdtSearch) {
        BtnSearchClick();
      } else if (watched == EdtSearchHistory) {
        BtnSearchHistoryClick();
      }
    });
    return false;
  }
  if (watched == SbPreview->viewport()) {
    switch (type) {
      case QEvent::MouseButtonRelease:
        KfvGuard([&] { FormMouseUp(static_cast<QMouseEvent *>(event)->button()); });
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::Enter: SbPreview->setFocus(); return false;
      case QEvent::Wheel: {
        // One line step a notch, as the scroll box's bar moves by its arrows.
        const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
        if (delta != 0)
          SbPreview->verticalScrollBar()->triggerAction(delta < 0 ? QAbstractSlider::SliderSingleStepAdd
                                                                  : QAbstractSlider::SliderSingleStepSub);
        return true;
      }
      default: return false;
    }
  }
  if (watched == DbgMain->viewport() && (type == QEvent::MouseButtonPress || type == QEvent::MouseMove)) {
    auto *mouse = static_cast<QMouseEvent *>(event);
    if (type == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton) FDragStart = mouse->position().toPoint();
    // The left button held while moving drags the current row at once.
    if (type == QEvent::MouseMove && (mouse->buttons() & Qt::LeftButton) &&
        (mouse->position().toPoint() - FDragStart).manhattanLength() >= QApplication::startDragDistance()) {
      StartGridDrag();
      return true;
    }
    return false;
  }
  if (watched == TvwCategory->viewport()) {
    if (type == QEvent::MouseButtonPress && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
      // The pop-up menu acts on the node under the mouse.
      if (QTreeWidgetItem *item = TvwCategory->itemAt(static_cast<QMouseEvent *>(event)->position().toPoint())) {
        TvwCategory->setCurrentItem(item);
        KfvGuard([&] { ChooseCategory(); });
      }
      return false;
    }
    if (type == QEvent::DragEnter || type == QEvent::DragMove) {
      auto *drag = static_cast<QDropEvent *>(event);
      if (drag->mimeData() && drag->mimeData()->hasFormat(QString::fromLatin1(GridDragMime)))
        drag->acceptProposedAction();
      else
        drag->ignore();
      return true;
    }
    if (type == QEvent::Drop) {
      auto *drop = static_cast<QDropEvent *>(event);
      KfvGuard([&] { TvwCategoryDragDrop(drop->position().toPoint(), drop->mimeData()); });
      drop->acceptProposedAction();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

bool TKFVFormMain::AppEvMainShortCut(QObject *receiver, QKeyEvent *event) {
  // Only keys of this window, delivered to its focused control (not again as
  // they travel up to its parents), with no modal dialog open and no text box
  // taking the typing.
  auto *widget = qobject_cast<QWidget *>(receiver);
  if (!widget || widget->window() != this || QApplication::activeModalWidget()) return false;
  QWidget *focus = focusWidget();
  if (widget != (focus ? focus : this)) return false;
  if (IsTextBox(focus)) return false;

  const int key = event->key();
  const bool reader = PlsMain->currentIndex() == PageReader;
  const bool loaded = Loaded();
  KfvGuard([&] {
    if (key == Qt::Key_F1) {
      AcManual->trigger();
      return;
    }
    // As the key map promises, Tab and O act also on the empty reader page.
    if (key == Qt::Key_Tab) {
      TabMain->setCurrentIndex((PlsMain->currentIndex() + 1) % PlsMain->count());
      return;
    }
    if (!reader || (!loaded && key != Qt::Key_O)) return;
    // A document without pages (it did not open) can still be closed or replaced.
    if (!HasPages() && key != Qt::Key_Escape && key != Qt::Key_O) return;
    switch (key) {
      case Qt::Key_PageUp:
      case Qt::Key_Left:
        KfvLatencyLog::KeyPressed(key);
        if (FPDFReader->CheckFirstPage()) {
          KfvMsg::Error(QString::fromLatin1(ErrFirstPage));
        } else {
          ShowProgress();
          FPDFReader->PreviousPage();
        }
        break;
      case Qt::Key_PageDown:
      case Qt::Key_Right:
        KfvLatencyLog::KeyPressed(key);
        if (FPDFReader->CheckEndPage()) {
          KfvMsg::Error(QString::fromLatin1(ErrLastPage));
        } else {
          ShowProgress();
          FPDFReader->NextPage();
        }
        break;
      case Qt::Key_F2:
        KfvLatencyLog::KeyPressed(key);
        AcZoomIn->trigger();
        break;
      case Qt::Key_F3:
        KfvLatencyLog::KeyPressed(key);
        AcZoomOut->trigger();
        break;
      case Qt::Key_Escape: AcCloseODoc->trigger(); break;
      case Qt::Key_O: AcOpen->trigger(); break;
      default: break;
    }
  });
  return false;
}

void TKFVFormMain::FormMouseUp(Qt::MouseButton button) {
  if (!HasPages()) return;
  if (button == Qt::LeftButton) {
    if (FPDFReader->CheckFirstPage()) {
      KfvMsg::Error(QString::fromLatin1(ErrFirstPage));
      return;
    }
    if (FPDFReader->PreviousPage()) ShowProgress();
  } else if (button == Qt::RightButton) {
    if (FPDFReader->CheckEndPage()) {
      KfvMsg::Error(QString::fromLatin1(ErrLastPage));
      return;
    }
    if (FPDFReader->NextPage()) ShowProgress();
  }
}
