#pragma once
// Base of an application's settings store.

#include <QString>

class TWVConfigurator {
 public:
  explicit TWVConfigurator(void *parent);
  virtual ~TWVConfigurator();
  TWVConfigurator(const TWVConfigurator &) = delete;
  TWVConfigurator &operator=(const TWVConfigurator &) = delete;

  virtual void PrepareConfiguration() {}
  virtual void ResetConfiguration() {}
  virtual void SetDefaultConfiguration() {}
  virtual void ReloadConfiguration();
  virtual void ResolvePathConfig();
  virtual void LoadConfiguration();
  virtual void SaveConfiguration();

  QString PathConfig() const { return FPathConfig; }

 protected:
  void *FParent;
  // The data folder after ResolvePathConfig; the settings file once loading found its folder.
  QString FPathConfig;
  QString FDirectorySeparator;
  QString FDirectoryConfig;
};

// The user's data home (XDG); empty when it is unknown or not an absolute path.
QString WVGetAppDataPath();
