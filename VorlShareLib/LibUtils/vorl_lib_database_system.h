#pragma once
// Base of an application's library database: owns the one connection.

#include "VorlShareLib/LibUtils/vorl_lib_sql.h"

class TWVDatabaseSystem {
 public:
  explicit TWVDatabaseSystem(void *parent) : FParent(parent) {}
  virtual ~TWVDatabaseSystem() = default;
  TWVDatabaseSystem(const TWVDatabaseSystem &) = delete;
  TWVDatabaseSystem &operator=(const TWVDatabaseSystem &) = delete;

  TWVConnection *Connector() { return &FDBConnector; }

 protected:
  void *FParent;
  TWVConnection FDBConnector;
};
