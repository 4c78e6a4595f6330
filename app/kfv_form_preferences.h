#pragma once
// The preferences dialog: the settings record's four switches.

#include "app/kfv_form_borderless.h"

class QCheckBox;
class QLabel;
class QPushButton;
class TKFVConfigurator;

class TKFVFormPreferences : public TQODFrmBorderless {
  Q_OBJECT
 public:
  explicit TKFVFormPreferences(QWidget *parent = nullptr);

  // The boxes take the settings' values.
  void LoadPreferences();
  // The settings take the boxes' states and are written to the settings file.
  void SavePreferences();

  QCheckBox *CbxTgMaximized = nullptr;
  QCheckBox *CbxTgDisabledTruncate = nullptr;
  QCheckBox *CbxTgDefaultApp = nullptr;
  QCheckBox *CbxTgShowPopupMenu = nullptr;  // hidden
  QPushButton *BtnSave = nullptr;
  QPushButton *BtnCancel = nullptr;

 signals:
  // The settings were saved: the main window shows or hides "Truncate" at once.
  void PreferencesSaved();

 public slots:
  void BtnSaveClick();

 protected:
  void showEvent(QShowEvent *event) override;

 private:
  static TKFVConfigurator *Configurator();
};
