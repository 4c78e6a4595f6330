/*
 * Edits four boolean fields of the configurator's settings record through check boxes. Every
 * showing reloads the boxes from the record, so changes left behind by a cancelled visit are
 * dropped. Save copies all four states back into the record, has the configurator write it, emits
 * PreferencesSaved and closes with ResultOK. Cancel only rejects and changes nothing.
 */
#include "app/kfv_form_preferences.h"

#include "app/kfv_configurator.h"
#include "app/kfv_system.h"
#include "app/kfv_ui_hooks.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TKFVFormPreferences::TKFVFormPreferences(QWidget *parent) : TQODFrmBorderless(parent) {
  setObjectName(QStringLiteral("KFVFormPreferences"));
  SetTitle(QStringLiteral("PREFERENCES"));

  auto *column = new QVBoxLayout(PnlContent);
  CbxTgMaximized = new QCheckBox(QStringLiteral("Maximized the Application "), PnlContent);
  CbxTgDisabledTruncate = new QCheckBox(QStringLiteral("Disabled Truncate Data"), PnlContent);
  CbxTgDefaultApp = new QCheckBox(QStringLiteral("Set KelvoPDF Folvane on Open With list"), PnlContent);
  CbxTgShowPopupMenu = new QCheckBox(QStringLiteral("Show Command on the Windows Popup Menu"), PnlContent);
  // The popup-menu box is hidden but still loaded and saved, so its stored value goes back
  // unchanged unless other code checks it.
  CbxTgShowPopupMenu->hide();
  for (QCheckBox *box : {CbxTgMaximized, CbxTgDisabledTruncate, CbxTgDefaultApp, CbxTgShowPopupMenu})
    column->addWidget(box);
  column->addStretch(1);

  BtnSave = AddFooterButton(QStringLiteral("Save"));
  BtnCancel = AddFooterButton(QStringLiteral("Cancel"));
  SetConfirmButton(BtnSave);
  connect(BtnSave, &QPushButton::clicked, this, [this] { KfvGuard([&] { BtnSaveClick(); }); });
  connect(BtnCancel, &QPushButton::clicked, this, &TKFVFormPreferences::reject);
  resize(380, 200);
}

TKFVConfigurator *TKFVFormPreferences::Configurator() { return GlobalSystem ? GlobalSystem->Configurator : nullptr; }

void TKFVFormPreferences::showEvent(QShowEvent *event) {
  LoadPreferences();
  TQODFrmBorderless::showEvent(event);
}

void TKFVFormPreferences::LoadPreferences() {
  const TKFVConfigurator *configurator = Configurator();
  // With no configurator the boxes show a default-constructed record, whose values come from
  // TKFVRecConfiguration's own initialisers.
  const TKFVRecConfiguration c = configurator ? configurator->Configuration : TKFVRecConfiguration();
  CbxTgMaximized->setChecked(c.BolMaximizedApplication);
  CbxTgDisabledTruncate->setChecked(c.BolDisabledTruncateData);
  CbxTgDefaultApp->setChecked(c.BolAppAsDefaultApplication);
  CbxTgShowPopupMenu->setChecked(c.BolShowCommandOnPopupMenu);
}

void TKFVFormPreferences::SavePreferences() {
  TKFVConfigurator *configurator = Configurator();
  // Without a configurator nothing is stored, yet BtnSaveClick still emits PreferencesSaved and
  // closes the dialog.
  if (!configurator) return;
  // A reference, so the four assignments change the configurator's own record in place, which
  // SaveConfiguration then writes out.
  TKFVRecConfiguration &c = configurator->Configuration;
  c.BolMaximizedApplication = CbxTgMaximized->isChecked();
  c.BolDisabledTruncateData = CbxTgDisabledTruncate->isChecked();
  c.BolAppAsDefaultApplication = CbxTgDefaultApp->isChecked();
  c.BolShowCommandOnPopupMenu = CbxTgShowPopupMenu->isChecked();
  configurator->SaveConfiguration();
}

void TKFVFormPreferences::BtnSaveClick() {
  SavePreferences();
  emit PreferencesSaved();
  done(ResultOK);
}
