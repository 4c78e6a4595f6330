/*
 * Drives the application's dialogs directly in tests. A library fixture supplies the database, a
 * message recorder and PDF files, and a DialogScript answers nested modal dialogs, the file
 * chooser and URL opening. Each test builds a dialog, shows it, clicks its buttons or types into
 * its boxes, then checks widgets, result codes, recorded messages and what landed in the library.
 * A nested dialog such as the category picker is answered by a step queued with script.Then before
 * the click that opens it, and steps are taken in the order queued. Result 1 is what confirming
 * buttons leave and 2 what Cancel and Esc leave.
 */
#include "app/kfv_configurator.h"
#include "app/kfv_form_about.h"
#include "app/kfv_form_add_category.h"
#include "app/kfv_form_add_pdf.h"
#include "app/kfv_form_browse_category.h"
#include "app/kfv_form_edit_category.h"
#include "app/kfv_form_edit_pdf.h"
#include "app/kfv_form_keymap.h"
#include "app/kfv_form_pdf_password.h"
#include "app/kfv_form_preferences.h"
#include "app/kfv_form_summary.h"
#include "app/kfv_pdf_reader.h"
#include "app/kfv_query_model.h"
#include "kfv_dialog_script.h"
#include "kfv_library_fixture.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

namespace {

using Kind = KfvMsg::Kind;

// Every node's text in tree order, children indented by their depth.
QStringList TreeTexts(QTreeWidget *tree) {
  // Visits a node before its children, depth first, so the list follows the same order the
  // picker's walk buttons step through. The lambda is held in a std::function because a lambda
  // cannot name itself; walk reaches itself through the [&] capture. For Root holding Books
  // holding Novels the lines are "Root", " Books" and "  Novels".
  QStringList out;
  std::function<void(QTreeWidgetItem *, int)> walk = [&](QTreeWidgetItem *item, int depth) {
    out << QString(depth, QLatin1Char(' ')) + item->text(0);
    for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
  };
  for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), 0);
  return out;
}

// Each test gets a fresh library from LibraryTest and its own DialogScript. The script member is
// built with the fixture, so the hooks are in place before any dialog is created, and they are
// cleared when the fixture is destroyed.
class DialogsTest : public LibraryTest {
 protected:
  // Root (0) holds Imported (2) and Books (3); Books holds Novels (4).
  void MakeFolders() {
    // Books is added under parent 0 and Novels under parent 3. That 3 is Books' id only if new
    // categories are numbered after Root, Unclassified and Imported, and the check on Novels' id
    // confirms that numbering before tests rely on ids 3 and 4.
    ASSERT_TRUE(db->AddNewCategory(QStringLiteral("Books"), 0));
    ASSERT_TRUE(db->AddNewCategory(QStringLiteral("Novels"), 3));
    ASSERT_EQ(db->GetIDCategory(QStringLiteral("Novels")), 4);
  }
  // Lets expectations check a move or an insertion by category name rather than by id.
  int ParentOf(const QString &name) { return db->GetParentIDCategory(name); }

  // Any modal dialog a tested dialog opens goes to this script. A dialog opened with no step
  // queued is rejected and its name recorded in unexpected, so a forgotten Then shows up as a
  // cancelled picker.
  DialogScript script;
};

// ---- the borderless base, as every dialog inherits it ----

TEST_F(DialogsTest, CloseImageConfirmsEveryDialog) {
  // These five dialogs derive from TQODFrmBorderless, so one loop through base pointers checks the
  // shared close image. A click on it must both hide the dialog and leave result 1, the confirming
  // result, not the cancel one.
  TKFVFormKeymap keymap;
  TKFVFormAbout about;
  TKFVFormSummary summary;
  TKFVFormPDFPassword password;
  TKFVFormAddCategory addCategory;
  for (TQODFrmBorderless *d :
       std::initializer_list<TQODFrmBorderless *>{&keymap, &about, &summary, &password, &addCategory}) {
    d->show();
    d->ImgClose->click();
    EXPECT_FALSE(d->isVisible()) << d->objectName().toStdString();
    EXPECT_EQ(d->result(), 1) << d->objectName().toStdString();
  }
  // Esc is the cancel result...
  keymap.show();
  // Esc on a plain borderless dialog ends it with result 2, the same result the Cancel buttons
  // leave elsewhere in these tests.
  QTest::keyClick(&keymap, Qt::Key_Escape);
  EXPECT_FALSE(keymap.isVisible());
  EXPECT_EQ(keymap.result(), 2);
  // ...except in the about box, where releasing it confirms.
  about.show();
  // Press and release are sent separately so the test can see that the about box ignores the
  // press. It is still visible between the two, and only the release closes it with result 1.
  QTest::keyPress(&about, Qt::Key_Escape);
  EXPECT_TRUE(about.isVisible());
  QTest::keyRelease(&about, Qt::Key_Escape);
  EXPECT_FALSE(about.isVisible());
  EXPECT_EQ(about.result(), 1);
}

// Every show centres a dialog on its parent's window, also a dialog moved away
// before (the second password prompt once came up in the screen's corner);
// the category picker comes up at the "Browse" button that opened it.
TEST_F(DialogsTest, EveryShowCentresTheDialogOnItsParent) {
  // The owner gets a known geometry and is shown so its frame has a real place on screen. The
  // target is the centre of that frame, not of its client area.
  QWidget owner;
  owner.setGeometry(100, 50, 500, 400);
  owner.show();
  const QPoint centre = owner.frameGeometry().center();
  TKFVFormPDFPassword password(&owner);
  TKFVFormAddCategory addCategory(&owner);
  TKFVFormEditCategory editCategory(&owner);
  TKFVFormKeymap keymap(&owner);
  TKFVFormAbout about(&owner);
  for (TQODFrmBorderless *d : std::initializer_list<TQODFrmBorderless *>{&password, &addCategory, &editCategory,
                                                                          &keymap, &about}) {
    const std::string name = d->objectName().toStdString();
    // Each dialog is shown twice and moved to the screen's corner after each show. The second
    // check fails if centring happens only at construction or only on the first show. The
    // one-pixel tolerance allows for QRect::center halving an odd difference in size between the
    // two frames.
    for (int show = 0; show < 2; ++show) {
      d->show();
      const QPoint at = d->frameGeometry().center();
      EXPECT_LE(std::abs(at.x() - centre.x()), 1) << name << " show " << show;
      EXPECT_LE(std::abs(at.y() - centre.y()), 1) << name << " show " << show;
      d->hide();
      d->move(0, 0);  // left in the corner, as a dragged dialog or a bad placement leaves it
    }
  }

  // The button sits at (40, 30) inside an owner whose client area starts at (100, 50), so its top
  // left maps to (140, 80) on screen, where the step expects the picker's top left. The step runs
  // after the dialog runner has shown the picker, so pos() is where ShowAt placed it. Returning 2
  // ends the picker cancelled, and shown proves one modal dialog came up.
  QPushButton browse(QStringLiteral("Browse"), &owner);
  browse.move(40, 30);
  browse.show();
  TKFVFormBrowseCategory picker(&owner);
  script.Then([](QDialog *d) {
    EXPECT_EQ(d->pos(), QPoint(140, 80));
    return 2;
  });
  picker.ShowAt(&browse);
  EXPECT_EQ(script.shown, QStringList{QStringLiteral("KFVFormBrowseCategory")});

  // A "Browse" near the screen's edge still shows all of the picker.
  const QRect desk = owner.screen()->availableGeometry();
  // This button has no parent, so it is its own top-level window, placed 30 by 20 pixels short of
  // the available area's bottom-right corner. A picker placed at its top left would run off the
  // screen. The step wants the picker's frame inside the area and touching its right and bottom
  // edges. Capturing desk by reference works because the step runs inside ShowAt, while desk is in
  // scope.
  QPushButton edge(QStringLiteral("Browse"));
  edge.move(desk.right() - 30, desk.bottom() - 20);
  edge.show();
  script.Then([&](QDialog *d) {
    EXPECT_TRUE(desk.contains(d->frameGeometry())) << d->frameGeometry().x() << "," << d->frameGeometry().y();
    EXPECT_EQ(d->frameGeometry().right(), desk.right());
    EXPECT_EQ(d->frameGeometry().bottom(), desk.bottom());
    return 2;
  });
  picker.ShowAt(&edge);
}

// Typing in a category dialog goes into its name, at every show.
TEST_F(DialogsTest, CategoryDialogsOpenWithTheFocusInTheirName) {
  // Focus is moved to the Browse button before each hide. The second show passes only if showing
  // puts the focus back in the name box rather than leaving it where it last was.
  QWidget owner;
  owner.show();
  TKFVFormAddCategory add(&owner);
  TKFVFormEditCategory edit(&owner);
  for (TKFVFormCategoryName *d : std::initializer_list<TKFVFormCategoryName *>{&add, &edit}) {
    for (int show = 0; show < 2; ++show) {
      d->show();
      EXPECT_EQ(d->focusWidget(), d->EdtCategoryName) << d->objectName().toStdString() << " show " << show;
      d->BtnBrowse->setFocus();  // where a click left it
      d->hide();
    }
  }
}

TEST_F(DialogsTest, TitlesAndFixedTexts) {
  // The product and title are compared in full, but the version label only by its "Version "
  // prefix, so the test does not depend on the version number itself.
  TKFVFormAbout about;
  about.show();
  EXPECT_EQ(about.LblPnlTitle->text(), QStringLiteral("ABOUT"));
  EXPECT_EQ(about.LblProduct->text(), QStringLiteral("KelvoPDF Folvane"));
  EXPECT_TRUE(about.LblVersion->text().startsWith(QStringLiteral("Version ")));

  TKFVFormKeymap keymap;
  EXPECT_EQ(keymap.LblPnlTitle->text(), QStringLiteral("KEY MAP"));
  // Rows are compared character for character, including the trailing space after "Page Down". Any
  // change to the table's wording or order fails here.
  const char *const rows[][2] = {
      {"Help", "F1"},
      {"Next Page", "RMouse, Right Arrow, Page Down "},
      {"Prev Page", "LMouse, Left Arrow, Page Up"},
      {"Zoom In", "F2"},
      {"Zoom Out", "F3"},
      {"Close Opened Document", "Esc"},
      {"Open Document", "O"},
      {"Change Tab", "Tab"},
  };
  ASSERT_EQ(keymap.LvwKeymap->topLevelItemCount(), 8);
  EXPECT_EQ(keymap.LvwKeymap->headerItem()->text(0), QStringLiteral("Command"));
  EXPECT_EQ(keymap.LvwKeymap->headerItem()->text(1), QStringLiteral("Key"));
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(keymap.LvwKeymap->topLevelItem(i)->text(0), QString::fromLatin1(rows[i][0]));
    EXPECT_EQ(keymap.LvwKeymap->topLevelItem(i)->text(1), QString::fromLatin1(rows[i][1]));
  }
  // Each remaining dialog is a temporary destroyed at the end of its own statement. Its title is
  // read without showing it, so titles must be set at construction. The summary title is expected
  // with a trailing space.
  EXPECT_EQ(TKFVFormSummary().LblPnlTitle->text(), QStringLiteral("SUMMARY "));
  EXPECT_EQ(TKFVFormPreferences().LblPnlTitle->text(), QStringLiteral("PREFERENCES"));
  EXPECT_EQ(TKFVFormPDFPassword().LblPnlTitle->text(), QStringLiteral("PASSWORD FORM"));
  EXPECT_EQ(TKFVFormAddPDF().LblPnlTitle->text(), QStringLiteral("ADD PDF DOCUMENT"));
  EXPECT_EQ(TKFVFormEditPDF().LblPnlTitle->text(), QStringLiteral("EDIT PDF DOCUMENT"));
  EXPECT_EQ(TKFVFormAddCategory().LblPnlTitle->text(), QStringLiteral("ADD CATEGORY NAME"));
  EXPECT_EQ(TKFVFormEditCategory().LblPnlTitle->text(), QStringLiteral("EDIT CATEGORY NAME"));
  EXPECT_EQ(TKFVFormBrowseCategory().LblPnlTitle->text(), QStringLiteral("BROWSE CATEGORY"));
}

// ---- category picker ----

TEST_F(DialogsTest, PickerOffersTheRootAndItsFoldersAndWalksInTreeOrder) {
  // With MakeFolders the library holds Root, Unclassified, Imported, Books and Novels. The
  // expected tree has Root on top with three nodes below it, and Root is the choice on show, with
  // id 0.
  MakeFolders();
  TKFVFormBrowseCategory picker;
  picker.show();
  // Unclassified stands beside the root and is not offered.
  EXPECT_EQ(TreeTexts(picker.TvwCategory), (QStringList{QStringLiteral("Root"), QStringLiteral(" Imported"),
                                                        QStringLiteral(" Books"), QStringLiteral("  Novels")}));
  EXPECT_EQ(picker.FCategory, QStringLiteral("Root"));
  EXPECT_EQ(picker.FIDCategory, 0);

  // Walking follows tree order also through collapsed nodes, and stops at both ends.
  picker.BtnCollapse->click();
  // The tree was just collapsed. From Root, the first node, walking up has nothing to reach, so
  // the choice stays on Root.
  picker.BtnWalkUp->click();
  EXPECT_EQ(picker.FCategory, QStringLiteral("Root"));
  const QString down[] = {QStringLiteral("Imported"), QStringLiteral("Books"), QStringLiteral("Novels"),
                          QStringLiteral("Novels")};
  const int ids[] = {2, 3, 4, 4};
  // Expected names and ids are paired by index. The fourth pair repeats Novels with id 4 because
  // there is no node after Novels, which checks the bottom end.
  for (int i = 0; i < 4; ++i) {
    picker.BtnWalkDown->click();
    EXPECT_EQ(picker.FCategory, down[i]);
    EXPECT_EQ(picker.FIDCategory, ids[i]);
  }
  // One step up from Novels lands on Books. Select then ends the picker with result 1 and keeps
  // that node's name and id.
  picker.BtnWalkUp->click();
  EXPECT_EQ(picker.FCategory, QStringLiteral("Books"));
  picker.BtnSelect->click();
  EXPECT_EQ(picker.result(), 1);
  EXPECT_EQ(picker.FCategory, QStringLiteral("Books"));
  EXPECT_EQ(picker.FIDCategory, 3);

  // The edited category and its subtree are left out.
  picker.SetExcludedCategory(3);
  // The tree must be rebuilt on show for the exclusion set between shows to take effect. Books and
  // Novels beneath it are both gone, and Cancel leaves result 2.
  picker.show();
  EXPECT_EQ(TreeTexts(picker.TvwCategory), (QStringList{QStringLiteral("Root"), QStringLiteral(" Imported")}));
  picker.BtnCancel->click();
  EXPECT_EQ(picker.result(), 2);
}

TEST_F(DialogsTest, PickerChoosesTheNodeItShowsAmongNamesakes) {
  MakeFolders();
  // A second Books, id 5, is added under Imported, so two nodes share a name. It comes before the
  // first Books in tree order because Imported precedes Books under Root.
  ASSERT_TRUE(db->AddNewCategory(QStringLiteral("Books"), 2));  // 5, under Imported
  TKFVFormBrowseCategory picker;
  picker.show();
  EXPECT_EQ(TreeTexts(picker.TvwCategory), (QStringList{QStringLiteral("Root"), QStringLiteral(" Imported"),
                                                        QStringLiteral("  Books"), QStringLiteral(" Books"),
                                                        QStringLiteral("  Novels")}));
  // Two walks down reach the inner Books with id 5, and a third reaches the outer Books with id 3.
  // Walking back up and selecting must keep id 5, so the choice is tied to the highlighted node.
  // The name "Books" alone could not tell the two apart.
  picker.BtnWalkDown->click();
  picker.BtnWalkDown->click();
  EXPECT_EQ(picker.FIDCategory, 5);
  picker.BtnWalkDown->click();
  EXPECT_EQ(picker.FIDCategory, 3);
  picker.BtnWalkUp->click();
  picker.BtnSelect->click();
  EXPECT_EQ(picker.FCategory, QStringLiteral("Books"));
  EXPECT_EQ(picker.FIDCategory, 5);
}

// ---- add document ----

TEST_F(DialogsTest, AddDocumentNeedsAFileFirst) {
  // Nothing has been browsed, so both buttons refuse, and each reports its own message in click
  // order. The first of them is an error, and the dialog stays open after both.
  TKFVFormAddPDF dialog;
  dialog.show();
  dialog.BtnSave->click();
  dialog.BtnApply->click();
  EXPECT_EQ(messages.Texts(),
            (QStringList{QStringLiteral("Load PDF File first!"), QStringLiteral("Browse PDF File first!")}));
  EXPECT_EQ(messages.messages[0].first, Kind::Error);
  EXPECT_TRUE(dialog.isVisible());
  // Category 1 by its library name; the id box holds its id.
  EXPECT_EQ(dialog.EdtCategory->text(), QStringLiteral("Unclassified"));
  // The id box holds text, so "1" is compared as a string, while the record keeps the number.
  EXPECT_EQ(dialog.EdtID->text(), QStringLiteral("1"));
  EXPECT_EQ(dialog.FRecCurrentDocument.IntIDCategory, 1);
}

TEST_F(DialogsTest, AddDocumentReadsOnAWorkerThatNothingCanInterrupt) {
  // The fake file has five pages and three info entries. Author and Creator are absent, which the
  // labels show as "-" and the record as empty strings.
  FakePdf pdf;
  pdf.pages = 5;
  pdf.info = {{QStringLiteral("Title"), QStringLiteral("A Title")},
              {QStringLiteral("Subject"), QStringLiteral("Birds")},
              {QStringLiteral("Producer"), QStringLiteral("Press")}};
  const QString path = Pdf(QStringLiteral("in/Birds.pdf"), pdf);
  // A StepDispatcher built without arguments queues work rather than running it. That lets the
  // test inspect the dialog while the file read is pending and then finish it with RunAll.
  auto dispatcher = std::make_shared<StepDispatcher>();
  TKFVFormAddPDF dialog;
  dialog.SetDispatcher(dispatcher);
  dialog.show();
  // The chooser hook pops this path on the Browse click and records the filter it was asked with,
  // checked just below.
  script.files.push_back(path);
  dialog.BtnBrowsePDF->click();
  EXPECT_EQ(script.filters, QStringList{QStringLiteral("PDF File (*.pdf)")});

  // The Browse click queues exactly one job. While it is pending, every button and the close image
  // are disabled, the loading label replaces the information group, and Busy reports true.
  ASSERT_EQ(dispatcher->Pending(), 1);
  EXPECT_TRUE(dialog.Busy());
  for (QPushButton *b : {dialog.BtnBrowsePDF, dialog.BtnSave, dialog.BtnCancel, dialog.BtnApply})
    EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
  EXPECT_FALSE(dialog.ImgClose->isEnabled());
  EXPECT_TRUE(dialog.LblLoading->isVisibleTo(&dialog));
  EXPECT_FALSE(dialog.GrpInformation->isVisibleTo(&dialog));
  // Neither the close image, Esc nor the window's close ends the dialog meanwhile.
  dialog.ImgClose->click();
  // Four ways of ending the dialog are tried. They include direct close() and reject() calls that
  // bypass the disabled controls, and the dialog must still be visible after all of them.
  QTest::keyClick(&dialog, Qt::Key_Escape);
  dialog.close();
  dialog.reject();
  EXPECT_TRUE(dialog.isVisible());

  // Running the queued job finishes the read. Only then are the controls enabled again and the
  // fields filled, and a successful read records no message.
  dispatcher->RunAll();
  EXPECT_FALSE(dialog.Busy());
  for (QPushButton *b : {dialog.BtnBrowsePDF, dialog.BtnSave, dialog.BtnCancel, dialog.BtnApply})
    EXPECT_TRUE(b->isEnabled()) << b->text().toStdString();
  EXPECT_FALSE(dialog.LblLoading->isVisibleTo(&dialog));
  EXPECT_TRUE(dialog.GrpInformation->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.EdtPathFile->text(), path);
  EXPECT_EQ(dialog.EdtFilename->text(), QStringLiteral("Birds.pdf"));
  EXPECT_EQ(dialog.LblTotalPage->text(), QStringLiteral("5"));
  EXPECT_EQ(dialog.LblFileSize->text(), QStringLiteral("9 bytes"));  // "%PDF-1.4\n"
  EXPECT_EQ(dialog.LblTitle->text(), QStringLiteral("A Title"));
  EXPECT_EQ(dialog.LblAuthor->text(), QStringLiteral("-"));
  EXPECT_EQ(dialog.LblSubject->text(), QStringLiteral("Birds"));
  EXPECT_EQ(dialog.LblCreator->text(), QStringLiteral("-"));
  EXPECT_EQ(dialog.LblProducer->text(), QStringLiteral("Press"));
  // The record holds empty strings where the labels show "-", so the dash is for display only.
  const TKFVRecDocumentProperties &r = dialog.FRecCurrentDocument;
  EXPECT_EQ(r.StrFilename, QStringLiteral("Birds.pdf"));
  EXPECT_EQ(r.StrPathFile, path);
  EXPECT_EQ(r.IntNumPage, 5);
  EXPECT_EQ(r.StrTitle, QStringLiteral("A Title"));
  EXPECT_EQ(r.StrAuthor, QString());
  EXPECT_EQ(r.StrProducer, QStringLiteral("Press"));
  EXPECT_TRUE(messages.Texts().isEmpty());
}

TEST_F(DialogsTest, AddDocumentSavesInTheChosenCategoryAndClosesClearedButKeepsTheCategory) {
  // Pages(4) gives a four-page file. The dispatcher built with true needs no RunAll, and the Save
  // below relies on the file already being loaded.
  const QString path = Pdf(QStringLiteral("Owls.pdf"), FakePdf().Pages(4));
  TKFVFormAddPDF dialog;
  dialog.SetDispatcher(std::make_shared<StepDispatcher>(true));
  dialog.show();
  script.files.push_back(path);
  dialog.BtnBrowsePDF->click();
  // The picker, placed at the category "Browse" button as far as the screen
  // lets all of it be seen, chooses "Imported".
  script.Then<TKFVFormBrowseCategory>([&](TKFVFormBrowseCategory *picker) {
    // The expected position is the button's top left on screen, moved left and up only as far as
    // needed to keep the whole picker inside the available area. With an area ending at x 1919 and
    // a picker 300 wide, x is at most 1919 + 1 - 300 = 1620, so a button at x 400 keeps 400. One
    // walk down moves from Root to Imported.
    const QPoint at = dialog.BtnBrowseCategory->mapToGlobal(QPoint(0, 0));
    const QRect desk = picker->screen()->availableGeometry();
    EXPECT_EQ(picker->pos(), QPoint(std::min(at.x(), desk.right() + 1 - picker->width()),
                                    std::min(at.y(), desk.bottom() + 1 - picker->height())));
    picker->BtnWalkDown->click();
    picker->BtnSelect->click();
  });
  dialog.BtnBrowseCategory->click();
  EXPECT_EQ(dialog.EdtCategory->text(), QStringLiteral("Imported"));
  EXPECT_EQ(dialog.EdtID->text(), QStringLiteral("2"));

  // Save writes the row, hides the dialog with result 1 and records no message. The stored row
  // starts with page 1 read, and a grid filtered to Imported finds it, so the picker's category
  // reached the database.
  dialog.BtnSave->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_TRUE(messages.Texts().isEmpty());
  TKFVRecDocumentProperties row;
  ASSERT_TRUE(db->GetPDFDocumentProperties(QStringLiteral("Owls.pdf"), row));
  EXPECT_EQ(row.IntNumPage, 4);
  EXPECT_EQ(row.IntPageRead, 1);
  EXPECT_EQ(row.StrPathFile, path);
  KfvQueryModel grid;
  db->FetchDataPDFRead(&grid, QStringLiteral("Imported"));
  EXPECT_EQ(grid.RecordCount(), 1);

  // Cleared: file fields empty, entries "-", counts 0; the category stays.
  EXPECT_TRUE(dialog.FRecCurrentDocument.StrPathFile.isEmpty());
  // Clearing resets the file's data but keeps category id 2 from the picker. The size label reads
  // "0 KB" when cleared, whereas a loaded file is shown in bytes.
  EXPECT_EQ(dialog.FRecCurrentDocument.IntNumPage, 0);
  EXPECT_EQ(dialog.FRecCurrentDocument.IntIDCategory, 2);
  EXPECT_EQ(dialog.LblTotalPage->text(), QStringLiteral("0"));
  EXPECT_EQ(dialog.LblFileSize->text(), QStringLiteral("0 KB"));
  EXPECT_EQ(dialog.LblTitle->text(), QStringLiteral("-"));
  EXPECT_TRUE(dialog.EdtPathFile->text().isEmpty());
  EXPECT_EQ(dialog.EdtCategory->text(), QStringLiteral("Imported"));

  // The next show puts category 1 back.
  dialog.show();
  // Showing again resets the category to id 1, named Unclassified, so the kept category only lasts
  // until the next show.
  EXPECT_EQ(dialog.EdtCategory->text(), QStringLiteral("Unclassified"));
  EXPECT_EQ(dialog.FRecCurrentDocument.IntIDCategory, 1);
}

TEST_F(DialogsTest, ApplyTwiceRegistersOnceAndStaysOpen) {
  const QString path = Pdf(QStringLiteral("Once.pdf"));
  TKFVFormAddPDF dialog;
  dialog.SetDispatcher(std::make_shared<StepDispatcher>(true));
  // The spy counts LibraryChanged, which must fire for the stored document and not for the failed
  // attempt.
  QSignalSpy changed(&dialog, &TKFVFormAddPDF::LibraryChanged);
  dialog.show();
  // Two answers are queued, the same path twice, one for each Browse click.
  script.files = {path, path};
  dialog.BtnBrowsePDF->click();
  // Apply stores the document but, unlike Save, leaves the dialog open. It still clears the record
  // and reports success as an info message.
  dialog.BtnApply->click();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(changed.count(), 1);
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0], std::make_pair(Kind::Info, QStringLiteral("Entry data success")));
  EXPECT_TRUE(dialog.FRecCurrentDocument.StrPathFile.isEmpty());

  // The second Apply of the same file fails: no signal, an error message, and the record left
  // filled. Save on that record fails the same way and also keeps the dialog open.
  dialog.BtnBrowsePDF->click();
  dialog.BtnApply->click();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(changed.count(), 1);
  ASSERT_EQ(messages.messages.size(), 2u);
  EXPECT_EQ(messages.messages[1],
            std::make_pair(Kind::Error, QStringLiteral("Error entry data, maybe file already exists")));
  // A failed save keeps the record, so the user can pick another category and retry.
  EXPECT_EQ(dialog.FRecCurrentDocument.StrPathFile, path);
  dialog.BtnSave->click();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(messages.Texts().last(), QStringLiteral("Error entry data, maybe file already exists"));

  // Cancel: result 2, cleared.
  dialog.BtnCancel->click();
  // Cancel after a failure still ends with result 2 and clears the record.
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), 2);
  EXPECT_TRUE(dialog.FRecCurrentDocument.StrPathFile.isEmpty());
}

TEST_F(DialogsTest, ProtectedFileIsAddedWithNoPagesAndNoEntries) {
  // The file needs a password, and the read opens it with an empty password list without
  // prompting, as the single recorded open call shows. The page count and info entries therefore
  // stay unread, even though the file has nine pages and a Title.
  FakePdf pdf = FakePdf().Pages(9).Password(QStringLiteral("secret"));
  pdf.info = {{QStringLiteral("Title"), QStringLiteral("Hidden")}};
  const QString path = Pdf(QStringLiteral("Locked.pdf"), pdf);
  TKFVFormAddPDF dialog;
  dialog.SetDispatcher(std::make_shared<StepDispatcher>(true));
  dialog.show();
  script.files.push_back(path);
  dialog.BtnBrowsePDF->click();
  EXPECT_EQ(dialog.LblTotalPage->text(), QStringLiteral("0"));
  for (QLabel *l : {dialog.LblTitle, dialog.LblAuthor, dialog.LblSubject, dialog.LblCreator, dialog.LblProducer})
    EXPECT_EQ(l->text(), QStringLiteral("-"));
  EXPECT_EQ(engine.script->Calls(QStringLiteral("open")), QStringList{QStringLiteral("open %1 []").arg(path)});
  // Saving still succeeds, and the row carries 0 pages and no title.
  dialog.BtnSave->click();
  TKFVRecDocumentProperties row;
  ASSERT_TRUE(db->GetPDFDocumentProperties(QStringLiteral("Locked.pdf"), row));
  EXPECT_EQ(row.IntNumPage, 0);
  EXPECT_EQ(row.StrTitle, QString());
}

// ---- categories ----

TEST_F(DialogsTest, AddCategoryUnderTheGivenParent) {
  // Text set before the first show checks that showing clears a leftover name. The parent box
  // cannot be typed in and the id box is hidden, so parent and id change through Browse or code.
  TKFVFormAddCategory dialog;
  dialog.EdtCategoryName->setText(QStringLiteral("left from before"));
  dialog.EdtParent->setText(QStringLiteral("Root"));
  dialog.EdtID->setText(QStringLiteral("0"));
  dialog.show();
  EXPECT_TRUE(dialog.EdtCategoryName->text().isEmpty());
  EXPECT_FALSE(dialog.EdtParent->isEnabled());
  EXPECT_FALSE(dialog.EdtID->isVisibleTo(&dialog));

  // A parent id that is not a number adds nothing and says nothing.
  dialog.EdtCategoryName->setText(QStringLiteral("Maps \"old\" & 'new'"));
  // An id that does not parse as a number makes Save do nothing: no message, no row, and the
  // dialog stays open. The name holds quotes and an ampersand so its storage can be checked
  // verbatim later.
  dialog.EdtID->setText(QStringLiteral("zero"));
  dialog.BtnSave->click();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(messages.Texts().isEmpty());
  EXPECT_EQ(db->GetIDCategory(QStringLiteral("Maps \"old\" & 'new'")), -1);

  // "Browse" takes the picker's choice as the parent.
  script.Then<TKFVFormBrowseCategory>([](TKFVFormBrowseCategory *picker) {
    picker->BtnWalkDown->click();  // Imported
    picker->BtnSelect->click();
  });
  // The picker's choice fills both the parent name and its id.
  dialog.BtnBrowse->click();
  EXPECT_EQ(dialog.EdtParent->text(), QStringLiteral("Imported"));
  EXPECT_EQ(dialog.EdtID->text(), QStringLiteral("2"));
  // This test skips MakeFolders, so the new category takes id 3, the next after Imported, with
  // Imported's id 2 as its parent. Exactly one info message is recorded.
  dialog.BtnSave->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_EQ(messages.messages, (std::vector{std::make_pair(Kind::Info, QStringLiteral("Entry Category success!."))}));
  EXPECT_EQ(db->GetIDCategory(QStringLiteral("Maps \"old\" & 'new'")), 3);
  EXPECT_EQ(ParentOf(QStringLiteral("Maps \"old\" & 'new'")), 2);

  // An empty name is stored as given.
  dialog.show();
  // Showing cleared the name, so Save stores an empty name under the parent still set, and it
  // takes id 4.
  dialog.BtnSave->click();
  EXPECT_EQ(db->GetIDCategory(QString()), 4);
}

TEST_F(DialogsTest, EditCategoryCannotMoveAFolderUnderItself) {
  // The dialog edits Books, id 3, under Root. FCurrentIDCategory tells the dialog which category
  // it edits and so which subtree the picker must leave out.
  MakeFolders();
  TKFVFormEditCategory dialog;
  dialog.FCurrentIDCategory = 3;
  dialog.EdtCategoryName->setText(QStringLiteral("Books"));
  dialog.EdtParent->setText(QStringLiteral("Root"));
  dialog.EdtID->setText(QStringLiteral("0"));
  dialog.show();
  EXPECT_EQ(dialog.EdtCategoryName->text(), QStringLiteral("Books"));  // the main window's value stays

  // The picker leaves out Books and Novels.
  script.Then<TKFVFormBrowseCategory>([](TKFVFormBrowseCategory *picker) {
    EXPECT_EQ(TreeTexts(picker->TvwCategory), (QStringList{QStringLiteral("Root"), QStringLiteral(" Imported")}));
    picker->BtnCancel->click();
  });
  dialog.BtnBrowse->click();
  // Cancelling the picker leaves the id box at 0.
  EXPECT_EQ(dialog.EdtID->text(), QStringLiteral("0"));

  // Typed in by other means, itself or a sub-folder as parent is refused quietly.
  for (const char *id : {"3", "4"}) {
    // Ids 3 (Books itself) and 4 (Novels, under it) are typed straight into the id box. Save must
    // refuse both without a message, keep the dialog open, and leave Books under Root.
    dialog.EdtID->setText(QString::fromLatin1(id));
    dialog.BtnSave->click();
    EXPECT_TRUE(dialog.isVisible()) << id;
    EXPECT_EQ(ParentOf(QStringLiteral("Books")), 0) << id;
  }
  EXPECT_TRUE(messages.Texts().isEmpty());

  // A valid parent, Imported, lets the rename and the move go through together. Books keeps id 3
  // under its new name and moves under 2, and Novels still hangs from 3, so the subtree moves with
  // it.
  dialog.EdtCategoryName->setText(QStringLiteral("Old Books"));
  dialog.EdtID->setText(QStringLiteral("2"));
  dialog.BtnSave->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Edit Category success!.")});
  EXPECT_EQ(db->GetIDCategory(QStringLiteral("Old Books")), 3);
  EXPECT_EQ(ParentOf(QStringLiteral("Old Books")), 2);
  EXPECT_EQ(ParentOf(QStringLiteral("Novels")), 3);
}

// Enter in a dialog's text box does what its confirming button does, never
// what a "Browse" beside it does.
TEST_F(DialogsTest, EnterInATextBoxConfirmsTheDialog) {
  // Atlas.pdf is registered under Books and fetched into the grid, giving the document dialog a
  // row 0 to load. The password dialog gets a reader, as it needs one to mirror the save password
  // flag.
  MakeFolders();
  TKFVRecDocumentProperties doc;
  doc.StrFilename = QStringLiteral("Atlas.pdf");
  doc.StrPathFile = Pdf(QStringLiteral("Atlas.pdf"));
  doc.IntNumPage = 9;
  ASSERT_EQ(db->RegisterNewPDFFile(doc, 3), 1);
  KfvQueryModel grid;
  db->FetchDataPDFRead(&grid);
  TKFVPDFReader reader;

  // Parent and id are preset so Save in each category dialog has a valid parent without opening a
  // picker. The edit dialog targets Novels, id 4.
  TKFVFormAddCategory add;
  add.EdtParent->setText(QStringLiteral("Books"));
  add.EdtID->setText(QStringLiteral("3"));
  TKFVFormEditCategory edit;
  edit.FCurrentIDCategory = 4;
  edit.EdtCategoryName->setText(QStringLiteral("Novels"));
  edit.EdtParent->setText(QStringLiteral("Books"));
  edit.EdtID->setText(QStringLiteral("3"));
  TKFVFormEditPDF editPdf;
  editPdf.GetCurrentDataPDF(&grid, 0);
  TKFVFormPDFPassword password;
  password.SetReader(&reader);

  // Each case names the dialog, the text box to focus and the text to type before pressing Return.
  struct Case {
    TQODFrmBorderless *dialog;
    QLineEdit *box;
    QString text;
  } cases[] = {
      {&add, add.EdtCategoryName, QStringLiteral("Maps")},
      {&edit, edit.EdtCategoryName, QStringLiteral("Short Novels")},
      {&editPdf, editPdf.EdtFilename, QStringLiteral("World Atlas.pdf")},
      {&password, password.EdtPassword, QStringLiteral("secret")},
  };
  for (const Case &c : cases) {
    const std::string name = c.dialog->objectName().toStdString();
    c.dialog->show();
    c.box->setFocus();
    c.box->setText(c.text);
    // Return goes to the focused box and must end the dialog with result 1, as the confirming
    // button would.
    QTest::keyClick(c.box, Qt::Key_Return);
    EXPECT_FALSE(c.dialog->isVisible()) << name;
    EXPECT_EQ(c.dialog->result(), 1) << name;
  }
  // No picker was asked for, and each confirmation stored what OK stores.
  EXPECT_TRUE(script.shown.isEmpty()) << script.shown.join('|').toStdString();
  // Each confirmation stored its change: Maps under Books, Novels renamed in place with id 4 and
  // parent 3, and the document renamed. The password dialog kept the typed text for its caller.
  EXPECT_EQ(ParentOf(QStringLiteral("Maps")), 3);
  EXPECT_EQ(db->GetIDCategory(QStringLiteral("Short Novels")), 4);
  EXPECT_EQ(ParentOf(QStringLiteral("Short Novels")), 3);
  EXPECT_TRUE(db->CheckPDFFilenameIsExist(QStringLiteral("World Atlas.pdf")));
  EXPECT_EQ(password.EdtPassword->text(), QStringLiteral("secret"));
}

// ---- edit document ----

TEST_F(DialogsTest, EditDocumentShowsTheGridRowAndStoresNamePageAndCategory) {
  // Empty.pdf is a real file with 0 pages in Unclassified. Seven.pdf points to a path with no file
  // behind it, has 7 pages, sits in Imported and is read to page 3.
  TKFVRecDocumentProperties a;
  a.StrFilename = QStringLiteral("Empty.pdf");
  a.StrPathFile = Pdf(QStringLiteral("Empty.pdf"));
  a.IntNumPage = 0;
  ASSERT_EQ(db->RegisterNewPDFFile(a, 1), 1);
  TKFVRecDocumentProperties b;
  b.StrFilename = QStringLiteral("Seven.pdf");
  b.StrPathFile = QStringLiteral("/nowhere/Seven.pdf");
  b.IntNumPage = 7;
  b.StrTitle = QStringLiteral("Seven Seas");
  b.StrAuthor = QStringLiteral("Ann");
  ASSERT_EQ(db->RegisterNewPDFFile(b, 2), 2);
  db->UpdateReadPage(2, QStringLiteral("Seven.pdf"), 3);
  KfvQueryModel grid;
  db->FetchDataPDFRead(&grid);
  // Finds a row by file name and returns -1 when none matches, so the expectations do not rest on
  // the grid's sort order.
  auto rowOf = [&](const QString &name) {
    for (int r = 0; r < grid.RecordCount(); ++r)
      if (grid.FieldByName(r, QStringLiteral("doc_filename")).toString() == name) return r;
    return -1;
  };

  TKFVFormEditPDF dialog;
  // The dialog is loaded from a grid row before show. For 0 pages the page box still runs from 1
  // to 1, at value 1.
  dialog.GetCurrentDataPDF(&grid, rowOf(QStringLiteral("Empty.pdf")));
  dialog.show();
  // A document of 0 pages can still be at page 1.
  EXPECT_EQ(dialog.SdtPageRead->minimum(), 1);
  EXPECT_EQ(dialog.SdtPageRead->maximum(), 1);
  EXPECT_EQ(dialog.SdtPageRead->value(), 1);
  // File size comes from disk: 9 bytes for the written file here, and -1 bytes for the missing one
  // below.
  EXPECT_EQ(dialog.LblFileSize->text(), QStringLiteral("9 bytes"));
  dialog.BtnCancel->click();
  EXPECT_EQ(dialog.result(), 2);

  // Loading the second row replaces everything shown: name, path, category name and id, the page
  // range up to 7 and the stored page 3.
  dialog.GetCurrentDataPDF(&grid, rowOf(QStringLiteral("Seven.pdf")));
  dialog.show();
  EXPECT_EQ(dialog.EdtFilename->text(), QStringLiteral("Seven.pdf"));
  EXPECT_EQ(dialog.EdtPathFile->text(), QStringLiteral("/nowhere/Seven.pdf"));
  EXPECT_EQ(dialog.EdtCategory->text(), QStringLiteral("Imported"));
  EXPECT_EQ(dialog.EdtID->text(), QStringLiteral("2"));
  EXPECT_EQ(dialog.SdtPageRead->maximum(), 7);
  EXPECT_EQ(dialog.SdtPageRead->value(), 3);
  EXPECT_EQ(dialog.LblTotalPage->text(), QStringLiteral("7"));
  EXPECT_EQ(dialog.LblFileSize->text(), QStringLiteral("-1 bytes"));  // the file is gone
  EXPECT_EQ(dialog.LblTitle->text(), QStringLiteral("Seven Seas"));
  EXPECT_EQ(dialog.LblAuthor->text(), QStringLiteral("Ann"));
  EXPECT_EQ(dialog.LblSubject->text(), QStringLiteral("-"));

  // An id box without a number stores nothing.
  dialog.EdtID->setText(QStringLiteral("two"));
  // As in the category dialogs, a non-numeric id makes Save do nothing and say nothing.
  dialog.BtnSave->click();
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_TRUE(messages.Texts().isEmpty());

  // Selecting without walking picks Root, so the id box becomes 0.
  script.Then<TKFVFormBrowseCategory>([](TKFVFormBrowseCategory *picker) { picker->BtnSelect->click(); });
  dialog.BtnBrowse->click();  // Root
  EXPECT_EQ(dialog.EdtID->text(), QStringLiteral("0"));
  dialog.EdtFilename->setText(QStringLiteral("Seven Seas.pdf"));
  dialog.SdtPageRead->setValue(6);
  // Save stores the new name, page 6 and category Root under the same file id 2. The Imported grid
  // then finds nothing, so the move away reached the database.
  dialog.BtnSave->click();
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_EQ(messages.Texts(), QStringList{QStringLiteral("Edit data PDF file success!.")});
  TKFVRecDocumentProperties row;
  ASSERT_TRUE(db->GetPDFDocumentProperties(QStringLiteral("Seven Seas.pdf"), row));
  EXPECT_EQ(row.IntIDFile, 2);
  EXPECT_EQ(row.IntPageRead, 6);
  db->FetchDataPDFRead(&grid, QStringLiteral("Imported"));
  EXPECT_EQ(grid.RecordCount(), 0);
}

// ---- statistics ----

TEST_F(DialogsTest, StatisticsFiguresRoundHalfToEven) {
  // Each row gives the summary's counts and the four bar values expected. The finished and
  // in-progress bars are shares of the document count, and the page bars are shares of the page
  // count.
  struct Case {
    int pdf, finished, progress, pages, pageRead, remaining;
    int barFinished, barProgress, barPageRead, barRemaining;
  } cases[] = {
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},          // empty library: every divisor 0
      {1, 0, 1, 7, 3, 4, 0, 100, 43, 57},      // 42.86 and 57.14
      {8, 1, 3, 8, 1, 7, 12, 38, 12, 88},      // 12.5 and 37.5: to the even neighbour
      {8, 5, 3, 8, 5, 3, 62, 38, 62, 38},      // 62.5
      {2, 0, 0, 8, 10, -2, 0, 0, 100, 0},      // pages read beyond the count: clamped
      {3, 1, 2, 200, 1, 199, 33, 67, 0, 100},  // 0.5 and 99.5
  };
  TKFVFormSummary dialog;
  for (const Case &c : cases) {
    TKFVRecSummary s;
    s.IntTotalPDF = c.pdf;
    s.IntPDFFinished = c.finished;
    s.IntPDFInProgress = c.progress;
    s.IntTotalPage = c.pages;
    s.IntPageFinished = c.pageRead;
    s.IntPageRemaining = c.remaining;
    // ShowSummary fills the bars and labels without a show. With no last-read name or date, those
    // two labels fall back to " ..." and "-".
    dialog.ShowSummary(s);
    const std::string at = std::to_string(c.pdf) + "/" + std::to_string(c.pages);
    EXPECT_EQ(dialog.PrgPDFFinished->value(), c.barFinished) << at;
    EXPECT_EQ(dialog.PrgPDFProgress->value(), c.barProgress) << at;
    EXPECT_EQ(dialog.PrgPageFinished->value(), c.barPageRead) << at;
    EXPECT_EQ(dialog.PrgPageRemaining->value(), c.barRemaining) << at;
    EXPECT_EQ(dialog.LblTotalPDF->text(), QString::number(c.pdf));
    EXPECT_EQ(dialog.LblPageRemaining->text(), QString::number(c.remaining));
    EXPECT_EQ(dialog.LblPDFLastRead->text(), QStringLiteral(" ..."));
    EXPECT_EQ(dialog.LblDateLastRead->text(), QStringLiteral("-"));
  }
}

TEST_F(DialogsTest, StatisticsNameAndDate) {
  // The default locale is saved and set to British English so the month name in the date is
  // predictable, and it is restored at the end.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
  TKFVFormSummary dialog;
  TKFVRecSummary s;
  s.StrPDFLastRead = QStringLiteral("A very long document name of more than thirty.pdf");
  s.DtLastRead = QDateTime(QDate(2024, 3, 5), QTime(14, 3, 9));
  dialog.ShowSummary(s);
  // The name is cut to its first 30 characters and " ..." is appended, while the full name goes
  // into the tooltip. A short name gets the same suffix.
  EXPECT_EQ(dialog.LblPDFLastRead->text(), QStringLiteral("A very long document name of m ..."));
  EXPECT_EQ(dialog.LblPDFLastRead->toolTip(), s.StrPDFLastRead);
  // The date shows a two-digit day, the full month name, the year, and 24-hour time with seconds.
  EXPECT_EQ(dialog.LblDateLastRead->text(), QStringLiteral("05 March 2024 14:03:09"));
  s.StrPDFLastRead = QStringLiteral("short.pdf");
  dialog.ShowSummary(s);
  EXPECT_EQ(dialog.LblPDFLastRead->text(), QStringLiteral("short.pdf ..."));
  QLocale::setDefault(before);
}

TEST_F(DialogsTest, StatisticsOfTheLibraryOnShow) {
  // 7 pages read to 3, 2 read to 2 (finished), 4 read to 1: registered in this order.
  const struct {
    // Totals from this table: 3 documents, 1 finished (b.pdf) and 2 in progress; 13 pages, of
    // which 3 + 2 + 1 = 6 are read and 7 remain.
    const char *name;
    int pages, read;
  } docs[] = {{"a.pdf", 7, 3}, {"b.pdf", 2, 2}, {"c.pdf", 4, 1}};
  for (const auto &d : docs) {
    TKFVRecDocumentProperties r;
    r.StrFilename = QString::fromLatin1(d.name);
    r.IntNumPage = d.pages;
    // RegisterNewPDFFile returns the new id, which UpdateReadPage needs along with the name.
    const int id = db->RegisterNewPDFFile(r, 1);
    ASSERT_GT(id, 0);
    db->UpdateReadPage(id, r.StrFilename, d.read);
  }
  TKFVFormSummary dialog;
  // Here the figures come from the library when the dialog is shown, not from a ShowSummary call.
  dialog.show();
  EXPECT_EQ(dialog.LblTotalPDF->text(), QStringLiteral("3"));
  EXPECT_EQ(dialog.LblPDFFinished->text(), QStringLiteral("1"));
  EXPECT_EQ(dialog.LblPDFProgress->text(), QStringLiteral("2"));
  EXPECT_EQ(dialog.LblTotalPage->text(), QStringLiteral("13"));
  EXPECT_EQ(dialog.LblPageFinished->text(), QStringLiteral("6"));
  EXPECT_EQ(dialog.LblPageRemaining->text(), QStringLiteral("7"));
  EXPECT_EQ(dialog.PrgPDFFinished->value(), 33);    // 33.3
  EXPECT_EQ(dialog.PrgPDFProgress->value(), 67);    // 66.7
  EXPECT_EQ(dialog.PrgPageFinished->value(), 46);   // 46.2
  EXPECT_EQ(dialog.PrgPageRemaining->value(), 54);  // 53.8
  EXPECT_NE(dialog.LblDateLastRead->text(), QStringLiteral("-"));
  // The three were registered within a second or two; the newest sorts first,
  // or any of them on a tie.
  EXPECT_TRUE(dialog.LblPDFLastRead->text().endsWith(QStringLiteral(".pdf ...")));
  dialog.BtnOK->click();
  EXPECT_EQ(dialog.result(), 1);
}

// ---- preferences ----

TEST_F(DialogsTest, PreferencesAreSavedToTheSettingsFileAndReadBack) {
  // The configuration is reset to its defaults first, so the checks below start from known values.
  GlobalSystem->InitializeConfiguration();
  ASSERT_EQ(GlobalSystem->Configurator->Configuration, TKFVRecConfiguration::Defaults());
  TKFVFormPreferences dialog;
  QSignalSpy saved(&dialog, &TKFVFormPreferences::PreferencesSaved);
  dialog.show();
  EXPECT_TRUE(dialog.CbxTgMaximized->isChecked());
  EXPECT_FALSE(dialog.CbxTgDisabledTruncate->isChecked());
  EXPECT_TRUE(dialog.CbxTgDefaultApp->isChecked());
  EXPECT_FALSE(dialog.CbxTgShowPopupMenu->isChecked());
  // The popup menu option is unchecked and is not shown in the dialog at all.
  EXPECT_FALSE(dialog.CbxTgShowPopupMenu->isVisibleTo(&dialog));
  EXPECT_EQ(dialog.CbxTgMaximized->text(), QStringLiteral("Maximized the Application "));
  EXPECT_EQ(dialog.CbxTgDisabledTruncate->text(), QStringLiteral("Disabled Truncate Data"));
  EXPECT_EQ(dialog.CbxTgDefaultApp->text(), QStringLiteral("Set KelvoPDF Folvane on Open With list"));

  // Cancel stores nothing.
  dialog.CbxTgMaximized->setChecked(false);
  // Cancel leaves the stored configuration alone and emits no PreferencesSaved.
  dialog.BtnCancel->click();
  EXPECT_EQ(dialog.result(), 2);
  EXPECT_EQ(saved.count(), 0);
  EXPECT_TRUE(GlobalSystem->Configurator->Configuration.BolMaximizedApplication);

  // The next show takes the stored values again.
  dialog.show();
  // Show reloads the stored value, so the box unchecked before Cancel is checked again.
  EXPECT_TRUE(dialog.CbxTgMaximized->isChecked());
  dialog.CbxTgMaximized->setChecked(false);
  dialog.CbxTgDisabledTruncate->setChecked(true);
  dialog.CbxTgDefaultApp->setChecked(false);
  // Save stores the three changed flags and emits PreferencesSaved once. The rest of the
  // configuration keeps its defaults, which the full comparison below checks.
  dialog.BtnSave->click();
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_EQ(saved.count(), 1);

  TKFVRecConfiguration expected = TKFVRecConfiguration::Defaults();
  expected.BolMaximizedApplication = false;
  expected.BolDisabledTruncateData = true;
  expected.BolAppAsDefaultApplication = false;
  EXPECT_EQ(GlobalSystem->Configurator->Configuration, expected);
  // A new settings store reads the same 8 bytes from the file.
  TKFVConfigurator reread(GlobalSystem);
  // A fresh TKFVConfigurator reads back what Save wrote and must match field for field. The window
  // size fields keep their default 800 by 600.
  EXPECT_EQ(reread.Configuration, expected);
  EXPECT_EQ(reread.Configuration.WrdMainFormWidth, 800);
  EXPECT_EQ(reread.Configuration.WrdMainFormHeight, 600);
}

// ---- password ----

TEST_F(DialogsTest, PasswordIsMaskedAndTheCheckBoxMirrorsTheReader) {
  TKFVPDFReader reader;
  TKFVFormPDFPassword dialog;
  dialog.SetReader(&reader);
  // The password box is masked as soon as the dialog is built.
  EXPECT_EQ(dialog.EdtPassword->echoMode(), QLineEdit::Password);

  // On each show the check box starts from the reader's flag. Changing it and then cancelling
  // leaves the reader's flag as it was.
  reader.SetBoolSavePassword(false);
  dialog.show();
  EXPECT_FALSE(dialog.CbxSavePassword->isChecked());
  dialog.EdtPassword->setText(QStringLiteral("first"));
  dialog.CbxSavePassword->setChecked(true);
  dialog.BtnCancel->click();
  EXPECT_EQ(dialog.result(), 2);
  EXPECT_FALSE(reader.BoolSavePassword());  // Cancel changes nothing

  dialog.show();
  EXPECT_FALSE(dialog.CbxSavePassword->isChecked());
  // The previous text stays, selected, so typing replaces it.
  EXPECT_EQ(dialog.EdtPassword->text(), QStringLiteral("first"));
  EXPECT_EQ(dialog.EdtPassword->selectedText(), QStringLiteral("first"));
  dialog.CbxSavePassword->setChecked(true);
  // OK copies the check box back into the reader, turning the flag on.
  dialog.BtnOK->click();
  EXPECT_EQ(dialog.result(), 1);
  EXPECT_TRUE(reader.BoolSavePassword());

  // The reverse case: with the reader's flag on, show checks the box, and OK after unchecking
  // turns the flag off.
  reader.SetBoolSavePassword(true);
  dialog.show();
  EXPECT_TRUE(dialog.CbxSavePassword->isChecked());
  dialog.CbxSavePassword->setChecked(false);
  dialog.BtnOK->click();
  EXPECT_FALSE(reader.BoolSavePassword());
}

}  // namespace
