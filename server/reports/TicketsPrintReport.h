#pragma once
// The ticket printing dialog ("Impression des tickets"): one batch of
// tickets in one of three sheet layouts, previewed, printed or exported
// as PDF. The batch is marked printed only after a print or an export
// that ended without error.
#include "TicketSheets.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLineEdit;
class QPushButton;
class TZYRConsole;
class TZYRReportPreview;

class TfrmPrintTickets : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPrintTickets(TZYRConsole *aConsole, QWidget *aParent = nullptr);
    // The console's one print dialog of aParent (the window that shows the
    // console), created with aParent as its owner the first time it is asked
    // for.
    static TfrmPrintTickets *Instance(TZYRConsole *aConsole, QWidget *aParent);

    TZYRConsole *Console() const { return fConsole; }

    // The batch: exactly these tickets (their keys).
    void SetTickets(const QList<quint32> &aIDs);
    QList<quint32> Tickets() const { return fIDs; }
    // The sheets of the chosen layout.
    TZYRReportDocument Sheets() const;
    const TZYRTicketCompanyTexts &CompanyTexts() const { return fCompany; }

    // Called with each preview before it is shown (tests drive it from here).
    std::function<void(TZYRReportPreview &)> OnPreview;

    QComboBox *ComboBoxPrintFormula = nullptr;
    QLineEdit *LabeledEditPersonalMsg = nullptr;
    QPushButton *ButtonPreview = nullptr;
    QPushButton *ButtonPrint = nullptr;
    QPushButton *ButtonSave = nullptr;

public slots:
    void FormActivate();
    void ComboBoxPrintFormulaClick();
    void ButtonPreviewClick();
    void ButtonPrintClick();
    void ButtonSaveClick();
    // After a print or an export: the batch is marked printed, the dialog closes.
    void QuickRepFormula1AfterPrint();

protected:
    void showEvent(QShowEvent *aEvent) override;

private:
    TZYRConsole *fConsole;
    QList<quint32> fIDs;
    QList<TZYRTicketSheetRow> fRows;
    TZYRTicketCompanyTexts fCompany;
};
