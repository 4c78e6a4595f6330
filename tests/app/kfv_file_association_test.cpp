/*
 * Tests how the program registers itself as the PDF handler on a desktop that follows the XDG
 * rules. The pure string builders are checked against tables of inputs and expected outputs. The
 * file-writing call runs against data and config homes inside a temporary folder, with checks on
 * contents, file modes, symbolic links and leftover files. Exec arguments are escaped first and
 * desktop string values second, so the two layers stack. The last test changes HOME and the XDG
 * variables and puts them back at its end.
 */
#include "app/kfv_file_association.h"
#include "kfv_test_support.h"

#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Returns "<missing>" for a file that cannot be opened, so a comparison tells an absent file apart
// from an empty one.
QString Read(const QString &path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

// Truncate makes a second write leave only the new bytes. ASSERT_TRUE in a void helper returns
// from this helper only, not from the calling test.
void Write(const QString &path, const QByteArray &data) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(data);
}

// The whole argument goes in double quotes. A double quote, backquote, dollar sign or backslash
// gets one backslash before it, and a percent sign is doubled. Spaces, semicolons and single
// quotes pass unchanged.
TEST(FileAssociationTest, ExecArgumentsAreQuotedAsTheDesktopEntrySpecificationAsks) {
  const struct {
    const char *argument;
    const char *quoted;  // inside the Exec value, before the value's own escaping
  } cases[] = {
      {"/opt/kfv/bin/KelvoPDFFolvane", "\"/opt/kfv/bin/KelvoPDFFolvane\""},
      {"/home/a b/run", "\"/home/a b/run\""},
      {"/x/\"q\"", "\"/x/\\\"q\\\"\""},
      {"/x/`cmd`", "\"/x/\\`cmd\\`\""},
      {"/x/$HOME", "\"/x/\\$HOME\""},
      {"/x/back\\slash", "\"/x/back\\\\slash\""},
      {"/x/100%f", "\"/x/100%%f\""},
      {"/x/semi;colon'quote", "\"/x/semi;colon'quote\""},
  };
  // Each row's raw argument is streamed into the failure message, so a failing row can be told
  // apart from the others.
  for (const auto &c : cases)
    EXPECT_EQ(KfvDesktopExecArgument(QString::fromUtf8(c.argument)), QString::fromUtf8(c.quoted)) << c.argument;

  // The value's own escapes come on top: a backslash in the path is written four times.
  EXPECT_EQ(KfvDesktopStringValue(KfvDesktopExecArgument(QStringLiteral("/x/a\\b"))),
            QStringLiteral("\"/x/a\\\\\\\\b\""));
  // Newline, tab and carriage return each become a backslash followed by n, t or r.
  EXPECT_EQ(KfvDesktopStringValue(QStringLiteral("a\nb\tc\rd")), QStringLiteral("a\\nb\\tc\\rd"));
}

// The program path contains a space, so it is quoted in Exec and followed by %f. The same space
// stays unquoted in Icon, and every line, including the last, ends with a line break.
TEST(FileAssociationTest, DesktopEntryNamesTheProgramItsIconAndPdf) {
  EXPECT_EQ(KfvDesktopEntry(QStringLiteral("/opt/K F/bin/kfv"), QStringLiteral("/opt/K F/bin/KelvoPDF.png")),
            QStringLiteral("[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=KelvoPDF Folvane\n"
                           "Comment=PDF Document\n"
                           "Exec=\"/opt/K F/bin/kfv\" %f\n"
                           "Icon=/opt/K F/bin/KelvoPDF.png\n"
                           "MimeType=application/pdf;\n"
                           "Terminal=false\n"));
}

// Each case gives a whole mimeapps.list and the whole text expected back. An existing pdf line
// under [Default Applications] is replaced where it stands, and any later line with the same key
// is dropped. A missing line is added at the end of that section, before its blank line. A missing
// section is appended after one blank line, except in an empty file.
TEST(FileAssociationTest, MimeAppsEditKeepsEveryOtherLine) {
  const struct {
    const char *name;
    const char *before;
    const char *after;
  } cases[] = {
      {"empty file", "", "[Default Applications]\napplication/pdf=KelvoPDF.desktop\n"},
      {"other section only", "[Added Associations]\ntext/plain=gedit.desktop;\n",
       "[Added Associations]\ntext/plain=gedit.desktop;\n\n[Default Applications]\n"
       "application/pdf=KelvoPDF.desktop\n"},
      {"replaced in place",
       "# mine\n[Default Applications]\ntext/html=firefox.desktop\napplication/pdf=evince.desktop\n"
       "image/png=eog.desktop\n\n[Added Associations]\napplication/pdf=evince.desktop;\n",
       "# mine\n[Default Applications]\ntext/html=firefox.desktop\napplication/pdf=KelvoPDF.desktop\n"
       "image/png=eog.desktop\n\n[Added Associations]\napplication/pdf=evince.desktop;\n"},
      {"added at the section's end, before the next one",
       "[Default Applications]\ntext/html=firefox.desktop\n\n[Removed Associations]\nx/y=z.desktop\n",
       "[Default Applications]\ntext/html=firefox.desktop\napplication/pdf=KelvoPDF.desktop\n\n"
       "[Removed Associations]\nx/y=z.desktop\n"},
      {"a second line of the key goes; spaces around '=' are read",
       "[Default Applications]\napplication/pdf = a.desktop\nb/c=d.desktop\napplication/pdf=e.desktop\n",
       "[Default Applications]\napplication/pdf=KelvoPDF.desktop\nb/c=d.desktop\n"},
      {"no final line break", "[Default Applications]\ntext/html=f.desktop",
       "[Default Applications]\ntext/html=f.desktop\napplication/pdf=KelvoPDF.desktop\n"},
      {"a similar key is another key", "[Default Applications]\napplication/pdfx=o.desktop\n",
       "[Default Applications]\napplication/pdfx=o.desktop\napplication/pdf=KelvoPDF.desktop\n"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(KfvSetDefaultPdfApplication(QString::fromUtf8(c.before)), QString::fromUtf8(c.after)) << c.name;
}

// Each test gets its own temporary folder. SetUp only names data and config beneath it and creates
// neither, so each test decides which folders exist.
class AssociationFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data = dir.path() + QStringLiteral("/data");
    config = dir.path() + QStringLiteral("/config");
  }
  QString Desktop() const { return data + QStringLiteral("/applications/KelvoPDF.desktop"); }
  QString List() const { return config + QStringLiteral("/mimeapps.list"); }

  QTemporaryDir dir;
  QString data, config;
};

TEST_F(AssociationFilesTest, WritesBothFilesAndKeepsTheUsersOtherChoices) {
  ASSERT_TRUE(QDir().mkpath(config));
  Write(List(), "[Default Applications]\ntext/html=firefox.desktop\n");
  ::chmod(QFile::encodeName(List()).constData(), 0600);
  // The data home does not exist yet, so this call must create data/applications itself before the
  // desktop entry can be read back.
  ASSERT_TRUE(KfvWriteFileAssociation(QStringLiteral("/p/kfv"), QStringLiteral("/p/KelvoPDF.png"), data, config));
  EXPECT_EQ(Read(Desktop()), KfvDesktopEntry(QStringLiteral("/p/kfv"), QStringLiteral("/p/KelvoPDF.png")));
  EXPECT_EQ(Read(List()),
            QStringLiteral("[Default Applications]\ntext/html=firefox.desktop\napplication/pdf=KelvoPDF.desktop\n"));
  EXPECT_EQ(Mode(List()), 0600);  // the user's mode stays
  // The new desktop entry is expected at 0644, while the existing list keeps the 0600 it was
  // given.
  EXPECT_EQ(Mode(Desktop()), 0644);
  // No temporary file is left beside them.
  EXPECT_EQ(QDir(config).entryList(QDir::Files), QStringList{QStringLiteral("mimeapps.list")});
  // A second start changes nothing.
  ASSERT_TRUE(KfvWriteFileAssociation(QStringLiteral("/p/kfv"), QStringLiteral("/p/KelvoPDF.png"), data, config));
  EXPECT_EQ(Read(List()),
            QStringLiteral("[Default Applications]\ntext/html=firefox.desktop\napplication/pdf=KelvoPDF.desktop\n"));
}

// The list is a symbolic link to a file outside the config folder. The call must write through the
// link to the target and leave the link in place. An empty icon path is accepted here.
TEST_F(AssociationFilesTest, ALinkedListIsEditedWhereItLies) {
  ASSERT_TRUE(QDir().mkpath(config));
  const QString real = dir.path() + QStringLiteral("/dotfiles-mimeapps.list");
  Write(real, "[Default Applications]\n");
  ASSERT_TRUE(QFile::link(real, List()));
  ASSERT_TRUE(KfvWriteFileAssociation(QStringLiteral("/p/kfv"), QString(), data, config));
  EXPECT_TRUE(QFileInfo(List()).isSymLink());
  EXPECT_EQ(Read(real), QStringLiteral("[Default Applications]\napplication/pdf=KelvoPDF.desktop\n"));
}

// A relative data home or an empty config home makes the call fail, and neither folder is created
// as a side effect.
TEST_F(AssociationFilesTest, RefusesRelativeHomes) {
  EXPECT_FALSE(KfvWriteFileAssociation(QStringLiteral("/p/kfv"), QString(), QStringLiteral("rel/data"), config));
  EXPECT_FALSE(KfvWriteFileAssociation(QStringLiteral("/p/kfv"), QString(), data, QString()));
  EXPECT_FALSE(QFileInfo::exists(data));
  EXPECT_FALSE(QFileInfo::exists(config));
}

// The three variables are saved first and restored at the end. EXPECT checks do not return early,
// so the restore runs even after a failure. An absolute XDG_DATA_HOME loses its trailing slash,
// and a relative XDG_CONFIG_HOME is ignored in favour of HOME/.config. With HOME empty and
// XDG_DATA_HOME unset, the data home is empty.
TEST(FileAssociationTest, XdgHomesFollowTheVariablesOnlyWhenAbsolute) {
  const QByteArray oldData = qgetenv("XDG_DATA_HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME"),
                   oldHome = qgetenv("HOME");
  qputenv("HOME", "/home/u");
  qputenv("XDG_DATA_HOME", "/d/share/");
  qputenv("XDG_CONFIG_HOME", "relative/config");
  EXPECT_EQ(KfvXdgDataHome(), QStringLiteral("/d/share"));
  EXPECT_EQ(KfvXdgConfigHome(), QStringLiteral("/home/u/.config"));
  qunsetenv("XDG_DATA_HOME");
  EXPECT_EQ(KfvXdgDataHome(), QStringLiteral("/home/u/.local/share"));
  qputenv("HOME", "");
  EXPECT_EQ(KfvXdgDataHome(), QString());
  qputenv("XDG_DATA_HOME", oldData);
  qputenv("XDG_CONFIG_HOME", oldConfig);
  qputenv("HOME", oldHome);
}

}  // namespace
