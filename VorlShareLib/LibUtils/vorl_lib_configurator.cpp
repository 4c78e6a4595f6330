#include "VorlShareLib/LibUtils/vorl_lib_configurator.h"

#include "VorlShareLib/LibUtils/vorl_lib_object_functions.h"

#include <QDir>
#include <QStandardPaths>

QString WVGetAppDataPath() {
  const QString p = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (p.isEmpty() || !QDir::isAbsolutePath(p)) return QString();
  return p;
}

TWVConfigurator::TWVConfigurator(void *parent) : FParent(parent), FDirectorySeparator(QStringLiteral("/")) {}

// Slot 1 belongs to the destroyed object's own class by then, as in any C++ destructor.
TWVConfigurator::~TWVConfigurator() { ResetConfiguration(); }

void TWVConfigurator::ReloadConfiguration() {
  ResetConfiguration();
  LoadConfiguration();
}

void TWVConfigurator::ResolvePathConfig() {
  const QString home = WVGetAppDataPath();
  if (home.isEmpty()) return;  // stays as it was: never a relative or root path
  FPathConfig = home + FDirectorySeparator + FDirectoryConfig;
  WVMakePrivateDirs(FPathConfig);
}

void TWVConfigurator::LoadConfiguration() { ResolvePathConfig(); }

void TWVConfigurator::SaveConfiguration() { ResolvePathConfig(); }
