// Database-configuration library: maps a key to the deployment's value.
// Keys and answers are NUL-terminated UTF-16; answers live in static storage
// until the library is unloaded.

#include <cstddef>

// The values can be set at build time; the start-up tests build variants of
// this library that way.
#ifndef KFV_DB_SCHEMA_NAME
#define KFV_DB_SCHEMA_NAME "KFVLibrary.db"
#endif
#ifndef KFV_DB_PROTOCOL
#define KFV_DB_PROTOCOL "sqlite-3"
#endif
#ifndef KFV_CFG_PASSPHRASE
#define KFV_CFG_PASSPHRASE "GemvjAddiz-Imqkaqo2243"
#endif

namespace {

#define KFV_U16(s) u"" s

struct Entry {
  const char16_t *key;
  const char16_t *value;
};

const Entry kEntries[] = {
    {u"DB_SCHEMA_NAME", KFV_U16(KFV_DB_SCHEMA_NAME)},
    {u"DB_PROTOCOL", KFV_U16(KFV_DB_PROTOCOL)},
    {u"DB_HOSTNAME", u""},
    {u"DB_USERNAME", u""},
    {u"DB_PASSWORD", u""},
    {u"DB_PROPERTIES1", u""},
    {u"DB_PROPERTIES2", u""},
    // Passphrase of the enciphered settings file.
    {u"CFG_PASSPHRASE", KFV_U16(KFV_CFG_PASSPHRASE)},
};

const char16_t kEmpty[] = u"";

bool Equal(const char16_t *a, const char16_t *b) {
  for (;; ++a, ++b) {
    if (*a != *b) return false;
    if (*a == 0) return true;
  }
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) const char16_t *KFVGetDBConfigByUID(const char16_t *key) {
  if (!key) return kEmpty;
  for (const Entry &e : kEntries)
    if (Equal(e.key, key)) return e.value;
  return kEmpty;
}

__attribute__((visibility("default"))) const char16_t *KFVGetDBConfigByID(int id) {
  if (id < 0 || std::size_t(id) >= sizeof kEntries / sizeof kEntries[0]) return kEmpty;
  return kEntries[id].value;
}

__attribute__((visibility("default"))) const char16_t *KFVGetDBProperties1() { return kEmpty; }

__attribute__((visibility("default"))) const char16_t *KFVGetDBProperties2() { return kEmpty; }

}  // extern "C"
