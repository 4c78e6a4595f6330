/*
 * Shows the library's reading statistics from the database's summary record as eight labelled
 * values, four of them with a percentage bar. Each showing fetches a fresh summary inside
 * KfvGuard. With no system or database the record stays default-constructed. ShowSummary fills the
 * labels, shortening the last-read name with its full text in a tooltip. ShowProgressBars turns
 * each count into a share of its matching total through KfvPercentHalfEven.
 */
#include "app/kfv_form_summary.h"

#include "app/kfv_database.h"
#include "app/kfv_percent.h"
#include "app/kfv_system.h"
#include "app/kfv_ui_hooks.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>

TKFVFormSummary::TKFVFormSummary(QWidget *parent) : TQODFrmBorderless(parent) {
  setObjectName(QStringLiteral("KFVFormSummary"));
  SetTitle(QStringLiteral("SUMMARY "));

  auto *grid = new QGridLayout(PnlContent);
  int row = 0;
  // Each call adds a caption in column 0 and a value label in column 1. Given a bar pointer, it
  // also creates a 0..100 bar in column 2 and stores it through that pointer. row advances, so
  // rows appear in call order.
  auto line = [&](const QString &caption, QProgressBar **bar) {
    grid->addWidget(new QLabel(caption, PnlContent), row, 0);
    auto *value = new QLabel(PnlContent);
    grid->addWidget(value, row, 1);
    if (bar) {
      *bar = new QProgressBar(PnlContent);
      (*bar)->setRange(0, 100);
      (*bar)->setValue(0);
      grid->addWidget(*bar, row, 2);
    }
    ++row;
    return value;
  };
  LblTotalPDF = line(QStringLiteral("Total PDF file on the Library  "), nullptr);
  LblPDFFinished = line(QStringLiteral("PDF file finished read"), &PrgPDFFinished);
  LblPDFProgress = line(QStringLiteral("PDF file in progress read"), &PrgPDFProgress);
  LblTotalPage = line(QStringLiteral("Total page document"), nullptr);
  LblPageFinished = line(QStringLiteral("Total page finished read"), &PrgPageFinished);
  LblPageRemaining = line(QStringLiteral("Total page remaining"), &PrgPageRemaining);
  LblPDFLastRead = line(QStringLiteral("PDF file last read"), nullptr);
  LblDateLastRead = line(QStringLiteral("Date last read"), nullptr);
  // Only the bar column stretches, so the bars take any extra width.
  grid->setColumnStretch(2, 1);

  BtnOK = AddFooterButton(QStringLiteral("OK"));
  connect(BtnOK, &QPushButton::clicked, this, [this] { done(ResultOK); });
  resize(520, 300);
}

void TKFVFormSummary::showEvent(QShowEvent *event) {
  TKFVRecSummary summary;
  KfvGuard([&] {
    if (TKFVDatabaseSystem *library = GlobalSystem ? GlobalSystem->Database : nullptr) summary = library->GetSummary();
  });
  ShowSummary(summary);
  TQODFrmBorderless::showEvent(event);
}

void TKFVFormSummary::ShowSummary(const TKFVRecSummary &s) {
  LblTotalPDF->setText(QString::number(s.IntTotalPDF));
  LblPDFFinished->setText(QString::number(s.IntPDFFinished));
  LblPDFProgress->setText(QString::number(s.IntPDFInProgress));
  LblTotalPage->setText(QString::number(s.IntTotalPage));
  LblPageFinished->setText(QString::number(s.IntPageFinished));
  LblPageRemaining->setText(QString::number(s.IntPageRemaining));
  // This is the same cut as the search dialog's: NameLength code units, with a split surrogate
  // pair dropped. " ..." is appended even to a short or empty name.
  QString head = s.StrPDFLastRead.left(NameLength);
  if (!head.isEmpty() && head.back().isHighSurrogate()) head.chop(1);
  LblPDFLastRead->setText(head + QStringLiteral(" ..."));
  LblPDFLastRead->setToolTip(s.StrPDFLastRead);
  // An invalid date shows "-"; a valid one is written with the default locale's month names.
  LblDateLastRead->setText(s.DtLastRead.isValid()
                               ? QLocale().toString(s.DtLastRead, QStringLiteral("dd MMMM yyyy HH:mm:ss"))
                               : QStringLiteral("-"));
  ShowProgressBars(s);
}

void TKFVFormSummary::ShowProgressBars(const TKFVRecSummary &s) {
  // File counts are shares of the total PDFs, while page counts are shares of the total pages, so
  // finished and remaining pages together describe the same total.
  PrgPDFFinished->setValue(KfvPercentHalfEven(s.IntPDFFinished, s.IntTotalPDF));
  PrgPDFProgress->setValue(KfvPercentHalfEven(s.IntPDFInProgress, s.IntTotalPDF));
  PrgPageFinished->setValue(KfvPercentHalfEven(s.IntPageFinished, s.IntTotalPage));
  PrgPageRemaining->setValue(KfvPercentHalfEven(s.IntPageRemaining, s.IntTotalPage));
}
