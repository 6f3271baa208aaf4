#pragma once
// The ticket batch dialog ("Création de tickets"): draws up to 100 unique
// codes, stores one ticket per code (the whole batch or nothing) and hands
// exactly the stored tickets to the print dialog.
#include <QDialog>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class TZYRConsole;

class TfrmTicketsSetup : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTicketsSetup(TZYRConsole *aConsole, QWidget *aParent = nullptr);
    // The console's one batch dialog of aParent (the window that shows the
    // console), created with aParent as its owner the first time it is asked
    // for.
    static TfrmTicketsSetup *Instance(TZYRConsole *aConsole, QWidget *aParent);

    TZYRConsole *Console() const { return fConsole; }
    // The codes of the last generation, in order.
    QStringList Codes() const;

    QLineEdit *LabeledEditTicketsNumber = nullptr;
    QSpinBox *SpinEditCodeLength = nullptr;
    QComboBox *ComboBoxStyle = nullptr;
    QComboBox *ComboBoxHourFormula = nullptr;
    QComboBox *ComboBoxCredit = nullptr;
    QSpinBox *SpinEditDaysAllowed = nullptr;
    QComboBox *ComboBoxGroup = nullptr;
    QProgressBar *Gauge = nullptr;
    QPlainTextEdit *MemoCodes = nullptr;
    QPushButton *ButtonGenerate = nullptr;
    QPushButton *ButtonPrint = nullptr;
    QPushButton *ButtonClear = nullptr;
    QPushButton *ButtonClose = nullptr;

public slots:
    void FormActivate();
    void ComboBoxHourFormulaClick();
    void ButtonGenerateClick();
    void ButtonPrintClick();
    void ButtonClearClick();
    void ButtonCloseClick();

protected:
    void showEvent(QShowEvent *aEvent) override;

private:
    void RefreshHourFormulas();
    void RefreshCredits();

    TZYRConsole *fConsole;
};
