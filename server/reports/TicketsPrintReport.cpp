/*
 * Runs the dialog that previews, prints or saves a batch of tickets. SetTickets loads the batch,
 * showing the dialog refreshes the company texts, and Sheets builds a new document from both for
 * each of the three buttons. All three end in QuickRepFormula1AfterPrint when they succeed, which
 * marks the batch and closes the dialog; after a cancel or an error the dialog stays open and the
 * batch unmarked.
 */
#include "TicketsPrintReport.h"

#include "ZYRConsole.h"
#include "ZYRDataBase.h"
#include "ZYRGuard.h"
#include "ZYRMessages.h"
#include "ZYRReportPreview.h"
#include "ZYRServerConfig.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace ZYRMessages;

TfrmPrintTickets::TfrmPrintTickets(TZYRConsole *aConsole, QWidget *aParent) : QDialog(aParent), fConsole(aConsole) {
    setObjectName(QStringLiteral("frmPrintTickets"));
    setWindowTitle(QStringLiteral("Impression des tickets"));

    ComboBoxPrintFormula = new QComboBox(this);
    ComboBoxPrintFormula->setObjectName(QStringLiteral("ComboBoxPrintFormula"));
    // The order matters: Sheets passes the index of the chosen item straight on as the layout
    // number.
    ComboBoxPrintFormula->addItems({QStringLiteral("Formule 1 [Grand]"), QStringLiteral("Formule 2 [Moyen]"),
                                    QStringLiteral("Formule 3 [Réduit]")});
    LabeledEditPersonalMsg = new QLineEdit(this);
    LabeledEditPersonalMsg->setObjectName(QStringLiteral("LabeledEditPersonalMsg"));
    auto button = [this](const char *aName, const QString &aCaption) {
        auto *b = new QPushButton(aCaption, this);
        b->setObjectName(QString::fromLatin1(aName));
        // Push buttons in a dialog are auto-default otherwise, and Enter in the message field
        // would then press one of them.
        b->setAutoDefault(false);
        return b;
    };
    ButtonPreview = button("ButtonPreview", QStringLiteral("Visualiser"));
    ButtonPrint = button("ButtonPrint", QStringLiteral("Imprimer"));
    ButtonSave = button("ButtonSave", QStringLiteral("Enregistrer"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Format d'impression des tickets :"), ComboBoxPrintFormula);
    form->addRow(QStringLiteral("Message personalisé :"), LabeledEditPersonalMsg);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonPreview);
    buttons->addWidget(ButtonPrint);
    buttons->addWidget(ButtonSave);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    const QString unit = QStringLiteral("TfrmPrintTickets.");
    // Connected after the items were added, so filling the box does not call the handler. The call
    // at the end of the constructor sets the first state instead.
    ZYRGuard::Connect(ComboBoxPrintFormula, &QComboBox::currentIndexChanged, this,
                      unit + QStringLiteral("ComboBoxPrintFormulaClick"), [this] { ComboBoxPrintFormulaClick(); });
    ZYRGuard::Connect(ButtonPreview, &QPushButton::clicked, this, unit + QStringLiteral("ButtonPreviewClick"),
                      [this] { ButtonPreviewClick(); });
    ZYRGuard::Connect(ButtonPrint, &QPushButton::clicked, this, unit + QStringLiteral("ButtonPrintClick"),
                      [this] { ButtonPrintClick(); });
    ZYRGuard::Connect(ButtonSave, &QPushButton::clicked, this, unit + QStringLiteral("ButtonSaveClick"),
                      [this] { ButtonSaveClick(); });
    ComboBoxPrintFormulaClick();
}

// Looks among the direct children of aParent only. A dialog found there is returned as it is, with
// the console it was created with. Without aParent each call makes a new dialog that has no Qt
// owner.
TfrmPrintTickets *TfrmPrintTickets::Instance(TZYRConsole *aConsole, QWidget *aParent) {
    auto *dialog = aParent ? aParent->findChild<TfrmPrintTickets *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return dialog ? dialog : new TfrmPrintTickets(aConsole, aParent);
}

void TfrmPrintTickets::showEvent(QShowEvent *aEvent) {
    QDialog::showEvent(aEvent);
    // Run at each show, so changed company settings reach the sheets although the dialog is
    // reused.
    ZYRGuard::Run(QStringLiteral("TfrmPrintTickets.FormActivate"), [this] { FormActivate(); });
}

void TfrmPrintTickets::FormActivate() {
    TZYRServerConfig *config = fConsole ? fConsole->Config() : nullptr;
    if (!config)
        return;
    // The prefix appears only with a value: "12" becomes "BP:12", while an empty value stays empty
    // and prints no bare "BP:".
    auto prefixed = [](const QString &aPrefix, const QString &aValue) {
        return aValue.isEmpty() ? QString() : aPrefix + aValue;
    };
    fCompany.CompanyName = config->Others_CompanyName();
    fCompany.BP = prefixed(QStringLiteral("BP:"), config->Others_CompanyBP());
    fCompany.Phone = prefixed(QStringLiteral("Tel:"), config->Others_CompanyPhone());
    fCompany.Email = prefixed(QStringLiteral("e-mail:"), config->Others_CompanyEmail());
}

void TfrmPrintTickets::SetTickets(const QList<quint32> &aIDs) {
    fIDs = aIDs;
    // Cleared first, so that without a database the previous batch is not drawn under the new
    // keys. fRows is what the sheets show, fIDs what is marked afterwards.
    fRows.clear();
    if (TZYRDataBase *db = fConsole ? fConsole->DataBase() : nullptr)
        fRows = db->ReadTicketSheet(aIDs);
}

TZYRReportDocument TfrmPrintTickets::Sheets() const {
    TZYRReportDocument document;
    // Layout and message are read at the moment of the call; a document made earlier does not
    // follow later changes in the dialog.
    const int layout = ComboBoxPrintFormula->currentIndex();
    ZYRTicketSheets::Prepare(document, layout, fRows, fCompany,
                             layout == 0 ? LabeledEditPersonalMsg->text() : QString());
    return document;
}

void TfrmPrintTickets::ComboBoxPrintFormulaClick() {
    // Matches Sheets, which passes the message on for the first layout alone. The text typed is
    // kept while the field is disabled.
    LabeledEditPersonalMsg->setEnabled(ComboBoxPrintFormula->currentIndex() == 0);
}

void TfrmPrintTickets::ButtonPreviewClick() {
    TZYRReportPreview preview(this);
    preview.setObjectName(QStringLiteral("TicketsPreview"));
    preview.SaveDialog = [](QWidget *aOwner, const QString &aCaption, const QString &aFilter, QString &aType) {
        return SaveFileName(aOwner, aCaption, QString(), aFilter, QString(), &aType);
    };
    preview.PrintDialog = [](QWidget *aOwner, QPrinter &aPrinter) { return PrintDialog(aOwner, &aPrinter); };
    preview.ShowError = [](QWidget *aOwner, const QString &aText) { Dialog(aOwner, aText, miWarning); };
    preview.SetDocument(Sheets());
    // Printing from the preview (or exporting a PDF) prints the batch.
    bool printed = false;
    // Only notes the event and closes the preview. Marking waits until the preview has returned,
    // so it happens once even if the signal comes several times.
    connect(&preview, &TZYRReportPreview::Printed, &preview, [&printed, &preview] {
        printed = true;
        preview.accept();
    });
    // A function set in OnPreview takes the place of exec, so it has to drive the preview itself.
    if (OnPreview)
        OnPreview(preview);
    else
        preview.exec();
    if (printed)
        QuickRepFormula1AfterPrint();
}

void TfrmPrintTickets::ButtonPrintClick() {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QStringLiteral("Tickets"));
    // Cancelling leaves the dialog and the batch as they were.
    if (!PrintDialog(this, &printer))
        return;
    QString error;
    if (!Sheets().Print(printer, error)) {
        Dialog(this, QStringLiteral("Erreur !\r\n") + error, miWarning);
        return;
    }
    QuickRepFormula1AfterPrint();
}

void TfrmPrintTickets::ButtonSaveClick() {
    QString file = SaveFileName(this, QString(), QString(), QStringLiteral("Documents PDF (*.pdf)"));
    if (file.isEmpty())
        return;
    // "lot" becomes "lot.pdf", while "lot.PDF" is kept because case is ignored.
    if (!file.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        file += QStringLiteral(".pdf");
    QString error;
    if (!Sheets().ExportToPdf(file, error)) {
        Dialog(this, QStringLiteral("Erreur !\r\n") + error, miWarning);
        return;
    }
    QuickRepFormula1AfterPrint();
}

// Marks by fIDs, so the batch must not be replaced between the print and this call. Without a
// database nothing is marked, but the dialog still closes as accepted.
void TfrmPrintTickets::QuickRepFormula1AfterPrint() {
    if (TZYRDataBase *db = fConsole ? fConsole->DataBase() : nullptr)
        db->SetTicketsPrinted(fIDs);
    accept();
}
