/*
 * Loads the built shared library before each test, looks up its configuration entry point by name,
 * and checks its UTF-16 answers for known, unknown, empty and null keys; the fixture closes the
 * library afterwards.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>

namespace {

using GetByUID = const char16_t *(*)(const char16_t *);

// A null answer becomes "<null>", so it fails a comparison with an empty string instead of being
// read through.
std::u16string Ask(GetByUID f, const char16_t *key) {
  const char16_t *v = f(key);
  return v ? std::u16string(v) : std::u16string(u"<null>");
}

class ConfigLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW resolves every symbol at load, so a missing dependency fails in SetUp.
    handle = dlopen(KFV_BINARY_DIR "/bin/KelvoEmbedDB.so", RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle) dlclose(handle);
  }
  void *handle = nullptr;
};

TEST_F(ConfigLibraryTest, AnswersTheDatabaseAndSettingsKeysInUtf16) {
  auto f = reinterpret_cast<GetByUID>(dlsym(handle, "KFVGetDBConfigByUID"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Ask(f, u"DB_SCHEMA_NAME"), u"KFVLibrary.db");
  EXPECT_EQ(Ask(f, u"DB_PROTOCOL"), u"sqlite-3");
  // Keys one part longer or shorter than a known key must come back empty, so the lookup matches
  // only whole keys.
  for (const char16_t *empty : {u"DB_HOSTNAME", u"DB_USERNAME", u"DB_PASSWORD", u"DB_PROPERTIES1", u"DB_PROPERTIES2",
                                u"UNKNOWN", u"", u"DB_SCHEMA_NAMEX", u"DB_SCHEMA"})
    EXPECT_EQ(Ask(f, empty), u"");
  EXPECT_EQ(Ask(f, u"CFG_PASSPHRASE"), u"GemvjAddiz-Imqkaqo2243");
  EXPECT_EQ(Ask(f, nullptr), u"");
  // The other entry points are there to be looked up.
  for (const char *name : {"KFVGetDBConfigByID", "KFVGetDBProperties1", "KFVGetDBProperties2"})
    EXPECT_NE(dlsym(handle, name), nullptr) << name;
}

}  // namespace
