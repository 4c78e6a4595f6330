#pragma once
// The library database: documents, categories, history and statistics in one
// SQLite file, one operation at a time on the one connection.

#include "VorlShareLib/LibUtils/vorl_lib_database_system.h"
#include "app/kfv_data_types.h"
#include "app/kfv_password_cipher.h"

#include <QVector>

#include <set>

class QTreeWidget;
class KfvQueryModel;

using TKFVGetDBConfigByID = const char16_t *(*)(int id);
using TKFVGetDBConfigByUID = const char16_t *(*)(const char16_t *key);
using TKFVGetDBProperties = const char16_t *(*)();

// One node of the category tree, before it reaches a tree widget.
struct TKFVCategoryNode {
  QString Text;
  int IDCategory = -1;
  QString Type;
  int ImageIndex = -1;  // -1: no image
  int SelectedImageIndex = -1;
  QVector<TKFVCategoryNode> Children;
};

class TKFVDatabaseSystem : public TWVDatabaseSystem {
 public:
  static constexpr const char *ConfigLibraryName = "KelvoEmbedDB.so";
  static constexpr const char *ErrLoadingConfigLibrary = "Error on loading database config library.";
  static constexpr const char *ErrConnecting = "Error connecting to database";

  // Loads the configuration library, puts the database file in place and connects.
  explicit TKFVDatabaseSystem(void *owner);
  ~TKFVDatabaseSystem() override;

  TKFVRecDBConfig DatabaseConfig;
  QString DBName;

  bool Connected() const { return FDBConnector.Connected(); }
  void Disconnect() { FDBConnector.Disconnect(); }
  QString GetDBConfigValue(const QString &key) const;
  bool ConfigLibraryLoaded() const { return FCurrentHandle != nullptr; }
  // The application folder under the data home; empty when the data home is unknown.
  QString BaseFolder() const { return FBaseFolder; }

  // Documents
  bool CheckPDFFilenameIsExist(const QString &strFilename);
  // Fills the record from the document's row when the name is known; IntIDCategory is left.
  // True when the row was found.
  bool GetPDFDocumentProperties(const QString &strFilename, TKFVRecDocumentProperties &record);
  int RegisterNewPDFFile(const TKFVRecDocumentProperties &record, int idCategory);
  // False also when another document has the record's file name.
  bool UpdatePDFDocument(const TKFVRecDocumentProperties &record);
  void UpdateReadPage(int intIDFile, const QString &strFilename, int intPage);
  void UpdateZoom(int intIDFile, const QString &strFilename, int intZoomIndex);
  // Stores a document's password (encrypted); false when no row has that id.
  bool UpdatePassword(int intIDFile, const QString &strPassword);
  // Points a document's row at the path its file is read from now; false when no row has that id.
  bool UpdatePathFile(int intIDFile, const QString &strPathFile);
  // Stores what a document's file holds (page count and information entries) in
  // its row; false when no row has that id.
  bool UpdateFileInformation(const TKFVRecDocumentProperties &record);
  bool UpdateCategoryPDFDocument(const QString &strPDFFilename, const QString &strCategory);
  // As above, into the category of that id: names are not unique, a tree node is one row.
  bool UpdateCategoryPDFDocument(const QString &strPDFFilename, int intIDCategory);
  void DeleteDataPDFRead(int intID);
  void DeleteAllPDFRead();
  void FetchDataPDFRead(KfvQueryModel *query);
  void FetchDataPDFRead(KfvQueryModel *query, const QString &strFolderName);
  bool Search(const QString &strKeyword, const QString &strFolderName, KfvQueryModel *query);

  // History
  void FetchHistory(KfvQueryModel *query);
  void SearchHistory(const QString &strKeyword, KfvQueryModel *query);
  bool CheckOpenedDocOnHistory(int intIDDocuments);
  bool RegisterOpenedDocToHistory(int intIDDocuments);
  bool UpdateHistoryDocument(int intIDDocuments);
  void DeleteAllHistoryDocument();

  // Categories
  int GetIDCategory(const QString &strCategory);
  int GetParentIDCategory(const QString &strCategory);
  int GetParentIDCategory(int intIDCategory);
  QString GetNameCategory(int intIDCategory);
  // A row with that id exists (a name may be empty, so the name tells nothing).
  bool CheckCategoryExists(int intIDCategory);
  bool CheckLockedCategory(const QString &strCategory);
  bool CheckLockedCategory(int intIDCategory);
  bool CheckUnclassifiedFolder(const QString &strCategory);
  bool CheckUnclassifiedFolder(int intIDCategory);
  bool AddNewCategory(const QString &strNameCategory, int intIDParent);
  bool EditCategory(const QString &strNameCategory, int intIDParent, int intIDCategory);
  bool DeleteCategory(const QString &strNameCategory);
  // The category of that id with its subtree; true also when there is none.
  bool DeleteCategory(int intIDCategory);
  void MovePDFDocumenttoUnclassified(int intIDCategory);
  QVector<TKFVCategoryNode> BuildCategoryTree(bool bolUnclassified);
  void MakeTreeCategory(QTreeWidget *tree, bool bolUnclassified);

  // Statistics
  TKFVRecSummary GetSummary();

  // The tree widget's item roles for a node's id and image indexes.
  static constexpr int RoleIDCategory = 0x0100;  // Qt::UserRole
  static constexpr int RoleImageIndex = 0x0101;
  static constexpr int RoleSelectedImageIndex = 0x0102;

 private:
  void LoadDBConfigLibrary();
  void UnloadDBConfigLibrary();
  void LoadDatabaseConfig();
  bool InitCoreFileDatabase();
  void ConnectDatabase(bool filePrepared);

  TWVRowSet Select(const QString &sql, const QVariantList &params = {});
  int Exec(const QString &sql, const QVariantList &params = {});
  int NewId(const char *table, const char *key);
  void DeleteCategorySubtree(int id, std::set<int> &visited);
  void AddChildCategories(TKFVCategoryNode &parent, int parentId, std::set<int> &visited);
  TWVRowSet CategoryByName(const QString &strCategory);
  TWVRowSet CategoryByID(int intIDCategory);

  void *FCurrentHandle = nullptr;
  TKFVGetDBConfigByID FFuncGetDBConfigByID = nullptr;
  TKFVGetDBConfigByUID FFuncGetDBConfigByUID = nullptr;
  TKFVGetDBProperties FFuncGetDBProperties1 = nullptr;
  TKFVGetDBProperties FFuncGetDBProperties2 = nullptr;
  QString FBaseFolder;
  TKFVPasswordCipher FPasswordCipher;
};

// Local time as the library stores it.
QString KfvNowText();
// The fields of a document row that every statement over kfv_ddocuments yields:
// names, path, information entries, pages and id.
void KfvReadDocumentRow(const TWVRowSet &rows, int row, TKFVRecDocumentProperties &record);
