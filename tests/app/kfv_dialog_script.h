#pragma once
// Stands in for modal dialogs, the file chooser and the desktop's URL handler:
// each modal dialog is shown without an event loop of its own and handed to the
// next scripted step, whose answer is the dialog's result.

#include "app/kfv_ui_hooks.h"

#include <QDialog>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

class DialogScript {
 public:
  using Step = std::function<int(QDialog *dialog)>;

  DialogScript() {
    KfvSetDialogRunner([this](QDialog *dialog) {
      shown << dialog->objectName();
      dialog->setResult(0);  // as exec() starts
      dialog->show();
      int result = dialog->result();
      if (steps.empty()) {
        unexpected << dialog->objectName();
        dialog->reject();
      } else {
        Step step = std::move(steps.front());
        steps.pop_front();
        result = step(dialog);
      }
      if (dialog->isVisible()) dialog->hide();
      return result;
    });
    KfvSetOpenFileChooser([this](QWidget *, const QString &filter) {
      filters << filter;
      if (files.empty()) return QString();
      const QString f = files.front();
      files.pop_front();
      return f;
    });
    KfvSetUrlOpener([this](const QUrl &url, const std::function<void()> &failed) {
      urls << url;
      if (!urlOpens) failed();
    });
  }
  ~DialogScript() {
    KfvSetDialogRunner({});
    KfvSetOpenFileChooser({});
    KfvSetUrlOpener({});
  }

  // The next modal dialog runs `step`; its return value is the dialog's result.
  void Then(Step step) { steps.push_back(std::move(step)); }
  // The next modal dialog of type T runs `step` and ends with the result it set.
  template <typename T>
  void Then(std::function<void(T *)> step) {
    steps.push_back([step](QDialog *d) {
      T *typed = qobject_cast<T *>(d);
      if (!typed) {
        ADD_FAILURE() << "unexpected dialog " << d->objectName().toStdString();
        d->reject();
        return d->result();
      }
      step(typed);
      return d->result();
    });
  }

  std::deque<Step> steps;
  std::deque<QString> files;  // answers of the file chooser, in order
  QStringList filters;
  QStringList shown;       // object names of the dialogs shown
  QStringList unexpected;  // dialogs shown with no step left (cancelled)
  QList<QUrl> urls;
  bool urlOpens = true;  // false: no program takes the URLs handed to the desktop
};
