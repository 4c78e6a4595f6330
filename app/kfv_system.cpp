/*
 * Keeps one process-wide TKFVSystem whose owned objects are created lazily. A repeated Initialize
 * call changes nothing, and the destructor frees whatever was made.
 */
#include "app/kfv_system.h"

#include "VorlShareLib/LibUtils/vorl_lib_object_functions.h"
#include "app/kfv_configurator.h"
#include "app/kfv_database.h"
#include "app/kfv_pdf_reader.h"

TKFVSystem *GlobalSystem = nullptr;

void CreateGlobalSystem() {
  if (!GlobalSystem) GlobalSystem = new TKFVSystem();
}

void FreeGlobalSystem() {
  // The global is cleared before the delete, so anything reached from the destructors finds
  // GlobalSystem null rather than a system being torn down.
  TKFVSystem *s = GlobalSystem;
  GlobalSystem = nullptr;
  delete s;
}

namespace {
// Nulls the member before deleting it, so code run by the destructor that reads the member back
// sees null instead of a dying object.
template <typename T>
void ClearAndFree(T *&member) {
  T *p = member;
  member = nullptr;
  delete p;
}
}  // namespace

TKFVSystem::~TKFVSystem() {
  ClearAndFree(CommonModule);
  ClearAndFree(Database);
  ClearAndFree(PDFReader);
  ClearAndFree(Configurator);
}

void TKFVSystem::InitializeCommonModule() {
  if (!CommonModule) CommonModule = new TWVGeneralFunctions();
}

void TKFVSystem::InitializeDatabase() {
  if (!Database) Database = new TKFVDatabaseSystem(this);
}

void TKFVSystem::InitializeConfiguration() {
  if (!Configurator) Configurator = new TKFVConfigurator(this);
}

void TKFVSystem::InitializePDFReader() {
  if (!PDFReader) PDFReader = new TKFVPDFReader();
}
