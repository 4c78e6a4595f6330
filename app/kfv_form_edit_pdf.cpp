#include "app/kfv_form_edit_pdf.h"

#include "VorlShareLib/LibUtils/vorl_lib_messages.h"
#include "VorlShareLib/LibUtils/vorl_lib_object_functions.h"
#include "app/kfv_database.h"
#include "app/kfv_form_browse_category.h"
#include "app/kfv_query_model.h"
#include "app/kfv_system.h"
#include "app/kfv_ui_hooks.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

TKFVFormEditPDF::TKFVFormEditPDF(QWidget *parent) : TQODFrmBorderless(parent)
{
    setObjectName(QStringLiteral("KFVFormEditPDF"));
    SetTitle(QStringLiteral("EDIT PDF DOCUMENT"));

    auto *column = new QVBoxLayout(PnlContent);
    auto *top = new QFormLayout;
    EdtFilename = new QLineEdit(PnlContent);
    top->addRow(QStringLiteral("Filename"), EdtFilename);
    SdtPageRead = new QSpinBox(PnlContent);
    SdtPageRead->setMinimum(1);
    top->addRow(QStringLiteral("Page Read"), SdtPageRead);
    EdtPathFile = new QLineEdit(PnlContent);
    EdtPathFile->setEnabled(false);
    top->addRow(QStringLiteral("Path File"), EdtPathFile);
    auto *categoryRow = new QHBoxLayout;
    EdtCategory = new QLineEdit(PnlContent);
    EdtCategory->setEnabled(false);
    categoryRow->addWidget(EdtCategory, 1);
    BtnBrowse = new QPushButton(QStringLiteral("Browse"), PnlContent);
    categoryRow->addWidget(BtnBrowse);
    EdtID = new QLineEdit(PnlContent);
    EdtID->hide();
    categoryRow->addWidget(EdtID);
    top->addRow(QStringLiteral("Category"), categoryRow);
    column->addLayout(top);

    auto *group = new QGroupBox(QStringLiteral("PDF File Information"), PnlContent);
    auto *form = new QFormLayout(group);
    auto label = [&](const QString &caption) {
        auto *value = new QLabel(group);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(caption, value);
        return value;
    };
    LblTotalPage = label(QStringLiteral("Total Page"));
    LblFileSize = label(QStringLiteral("File Size"));
    LblTitle = label(QStringLiteral("Title"));
    LblAuthor = label(QStringLiteral("Author"));
    LblSubject = label(QStringLiteral("Subject"));
    LblSubject->setText(QStringLiteral("-"));
    LblCreator = label(QStringLiteral("Creator"));
    LblProducer = label(QStringLiteral("Producer"));
    column->addWidget(group);

    auto *footer = new QHBoxLayout(PnlFooter);
    footer->addStretch(1);
    BtnSave = new QPushButton(QStringLiteral("Save"), PnlFooter);
    BtnCancel = new QPushButton(QStringLiteral("Cancel"), PnlFooter);
    footer->addWidget(BtnSave);
    footer->addWidget(BtnCancel);

    connect(BtnBrowse, &QPushButton::clicked, this, [this] { KfvGuard([&] { BtnBrowseClick(); }); });
    connect(BtnSave, &QPushButton::clicked, this, [this] { KfvGuard([&] { BtnSaveClick(); }); });
    connect(BtnCancel, &QPushButton::clicked, this, &TKFVFormEditPDF::reject);
    resize(520, 460);
}

void TKFVFormEditPDF::GetCurrentDataPDF(const KfvQueryModel *query, int row)
{
    if (!query || row < 0 || row >= query->RecordCount())
        return;
    auto text = [&](const char *field) { return query->FieldByName(row, QLatin1String(field)).toString(); };
    auto number = [&](const char *field) { return int(query->FieldByName(row, QLatin1String(field)).toLongLong()); };
    TKFVRecDocumentProperties &r = FRecCurrentDocument;
    r.IntIDFile = number("id_ddocuments");
    r.StrTitle = text("doc_info_title");
    r.StrAuthor = text("doc_info_author");
    r.StrCreator = text("doc_info_creator");
    r.StrProducer = text("doc_info_producer");
    r.StrFilename = text("doc_filename");
    r.StrPathFile = text("doc_pathfile");
    r.IntPageRead = number("page_read");
    r.IntNumPage = number("doc_numpages");
    r.IntIDCategory = number("id_mcategory");
}

void TKFVFormEditPDF::showEvent(QShowEvent *event)
{
    const TKFVRecDocumentProperties &r = FRecCurrentDocument;
    EdtFilename->setText(r.StrFilename);
    EdtPathFile->setText(r.StrPathFile);
    EdtCategory->clear();
    KfvGuard([&] {
        if (TKFVDatabaseSystem *library = GlobalSystem ? GlobalSystem->Database : nullptr)
            EdtCategory->setText(library->GetNameCategory(r.IntIDCategory));
    });
    EdtID->setText(QString::number(r.IntIDCategory));
    // A document of 0 pages still has page 1 to stand on.
    SdtPageRead->setMaximum(std::max(1, r.IntNumPage));
    SdtPageRead->setValue(r.IntPageRead);
    LblTotalPage->setText(QString::number(r.IntNumPage));
    const TWVGeneralFunctions functions;
    LblFileSize->setText(functions.WVFormatByteSize(functions.WVFileSize(r.StrPathFile)));
    LblTitle->setText(r.StrTitle);
    LblAuthor->setText(r.StrAuthor);
    LblSubject->setText(QStringLiteral("-"));
    LblCreator->setText(r.StrCreator);
    LblProducer->setText(r.StrProducer);
    TQODFrmBorderless::showEvent(event);
}

void TKFVFormEditPDF::BtnBrowseClick()
{
    if (!FPicker)
        FPicker = new TKFVFormBrowseCategory(this);
    FPicker->SetExcludedCategory(-1);
    if (FPicker->ShowAt(BtnBrowse) != ResultOK)
        return;
    EdtCategory->setText(FPicker->FCategory);
    EdtID->setText(QString::number(FPicker->FIDCategory));
    FRecCurrentDocument.IntIDCategory = FPicker->FIDCategory;
}

bool TKFVFormEditPDF::SetUpdatedDataPDF()
{
    bool ok = false;
    const int idCategory = EdtID->text().trimmed().toInt(&ok);
    if (!ok)
        return false;
    FRecCurrentDocument.StrFilename = EdtFilename->text();
    FRecCurrentDocument.IntPageRead = SdtPageRead->value();
    FRecCurrentDocument.IntIDCategory = idCategory;
    return true;
}

void TKFVFormEditPDF::BtnSaveClick()
{
    TKFVDatabaseSystem *library = GlobalSystem ? GlobalSystem->Database : nullptr;
    if (!SetUpdatedDataPDF() || !library || !library->UpdatePDFDocument(FRecCurrentDocument))
        return;
    KfvMsg::Info(QString::fromLatin1(InfoSuccess));
    done(ResultOK);
}

void TKFVFormEditPDF::SetCategoryPicker(TKFVFormBrowseCategory *picker)
{
    FPicker = picker;
}
