/*
 * Lays out the about dialog inside the borderless frame's content panel and fills in the version
 * label each time the dialog is shown. It closes with OK, either from the button or when Esc is
 * released.
 */
#include "app/kfv_form_about.h"

#include "VorlShareLib/LibUtils/vorl_lib_object_functions.h"
#include "app/kfv_app_env.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

const char *const kNotice =
    "<p>KelvoPDF Folvane reads PDF documents page by page and keeps them in a personal library "
    "of categories, reading history and statistics.</p>"
    "<p>Its PDF engine (parser, security handler, renderer, fonts and image decoders) is the "
    "program's own.</p>";

}  // namespace

TKFVFormAbout::TKFVFormAbout(QWidget *parent) : TQODFrmBorderless(parent) {
  setObjectName(QStringLiteral("KFVFormAbout"));
  SetTitle(QStringLiteral("ABOUT"));

  auto *row = new QHBoxLayout(PnlContent);
  ImgLogo = new QLabel(PnlContent);
  // The logo is optional: a missing or unreadable KelvoPDF.png in KfvProgramDir() leaves the label
  // empty.
  const QPixmap logo(KfvProgramDir() + QStringLiteral("/KelvoPDF.png"));
  if (!logo.isNull()) ImgLogo->setPixmap(logo.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  ImgLogo->setAlignment(Qt::AlignTop);
  row->addWidget(ImgLogo);
  auto *column = new QVBoxLayout;
  LblProduct = new QLabel(QStringLiteral("KelvoPDF Folvane"), PnlContent);
  QFont big = LblProduct->font();
  big.setBold(true);
  // The product name is drawn at 1.4 times the label's default size, so 10 pt becomes 14 pt.
  big.setPointSizeF(big.pointSizeF() * 1.4);
  LblProduct->setFont(big);
  column->addWidget(LblProduct);
  LblVersion = new QLabel(PnlContent);
  column->addWidget(LblVersion);
  MmoNotice = new QTextBrowser(PnlContent);
  // Links in the notice open through the desktop's handler rather than inside the text view.
  MmoNotice->setOpenExternalLinks(true);
  MmoNotice->setHtml(QString::fromUtf8(kNotice));
  column->addWidget(MmoNotice, 1);
  row->addLayout(column, 1);

  BtnOK = AddFooterButton(QStringLiteral("OK"));
  connect(BtnOK, &QPushButton::clicked, this, [this] { done(ResultOK); });
  resize(460, 280);
}

void TKFVFormAbout::showEvent(QShowEvent *event) {
  // The version is read on each show, not once in the constructor.
  LblVersion->setText(TWVGeneralFunctions().WVGetApplicationVersion());
  BtnOK->setFocus();
  TQODFrmBorderless::showEvent(event);
}

void TKFVFormAbout::keyPressEvent(QKeyEvent *event) {
  // Not the dialog's cancel: the release decides.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  TQODFrmBorderless::keyPressEvent(event);
}

void TKFVFormAbout::keyReleaseEvent(QKeyEvent *event) {
  // Auto-repeated releases are ignored, so holding Esc down closes the dialog only on the real
  // release.
  if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
    event->accept();
    done(ResultOK);
    return;
  }
  TQODFrmBorderless::keyReleaseEvent(event);
}
