#pragma once
// The statistics dialog: counts of documents and pages, the last registered
// document, and four bars of shares in per cent.

#include "app/kfv_data_types.h"
#include "app/kfv_form_borderless.h"

class QLabel;
class QProgressBar;
class QPushButton;

class TKFVFormSummary : public TQODFrmBorderless {
  Q_OBJECT
 public:
  // The last document's name is cut to this many characters, then " ..." follows.
  static constexpr int NameLength = 30;

  explicit TKFVFormSummary(QWidget *parent = nullptr);

  // Fills the labels and bars from a summary (on show, from the library's).
  void ShowSummary(const TKFVRecSummary &summary);
  void ShowProgressBars(const TKFVRecSummary &summary);

  QLabel *LblTotalPDF = nullptr;
  QLabel *LblPDFFinished = nullptr;
  QLabel *LblPDFProgress = nullptr;
  QLabel *LblTotalPage = nullptr;
  QLabel *LblPageFinished = nullptr;
  QLabel *LblPageRemaining = nullptr;
  QLabel *LblPDFLastRead = nullptr;
  QLabel *LblDateLastRead = nullptr;
  QProgressBar *PrgPDFFinished = nullptr;
  QProgressBar *PrgPDFProgress = nullptr;
  QProgressBar *PrgPageFinished = nullptr;
  QProgressBar *PrgPageRemaining = nullptr;
  QPushButton *BtnOK = nullptr;

 protected:
  void showEvent(QShowEvent *event) override;
};
