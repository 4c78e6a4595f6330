#pragma once
// The one global system object: owns the application's long-lived objects.

class TWVGeneralFunctions;
class TKFVDatabaseSystem;
class TKFVConfigurator;
class TKFVPDFReader;

class TKFVSystem {
 public:
  TKFVSystem() = default;
  ~TKFVSystem();
  TKFVSystem(const TKFVSystem &) = delete;
  TKFVSystem &operator=(const TKFVSystem &) = delete;

  // Each creates its member only while it is missing.
  void InitializeCommonModule();
  void InitializeDatabase();
  void InitializeConfiguration();
  void InitializePDFReader();

  TWVGeneralFunctions *CommonModule = nullptr;
  TKFVDatabaseSystem *Database = nullptr;
  TKFVConfigurator *Configurator = nullptr;
  TKFVPDFReader *PDFReader = nullptr;
};

extern TKFVSystem *GlobalSystem;

void CreateGlobalSystem();
void FreeGlobalSystem();
