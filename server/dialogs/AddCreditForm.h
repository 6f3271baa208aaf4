#pragma once
// The credit and bonus dialog ("Recharge de crédit"): adds time to an
// account or a ticket, sold at a price line of the tariff (PAYANT, in the
// till's journal) or given (BONUS, 1 to 120 minutes, in the bonus journal).
// The stored credit and its journal row are written in one transaction;
// only then is a live session on that account or ticket raised and its
// workstation told (ADD_CREDIT). It needs an open till.
//
// Openers preset who is credited and how, then show the dialog:
//   dialog->OpenForSession(slot, false);         // connections list
//   dialog->OpenForAccount(name, true);          // accounts page (bonus)
//   dialog->OpenForTicket(QStringLiteral("12"), false);   // tickets page
#include <QDialog>
#include <QList>

#include "ZYRCommon.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TZYRConsole;
class TZYRServerClientConnection;

class TfrmAddCredit : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAddCredit(TZYRConsole *aConsole, QWidget *aParent = nullptr);

    TZYRConsole *Console() const { return fConsole; }

    // Presets from a slot's session (account or ticket), the mode list then
    // locked; shows the dialog modally. False when there is no slot.
    bool OpenForSession(TZYRServerClientConnection *aSlot, bool aBonus);
    void OpenForAccount(const QString &aAccountName, bool aBonus);
    void OpenForTicket(const QString &aTicketNumber, bool aBonus);

    void FormActivate();
    void ComboBoxUserClick();
    void ComboBoxModeClick();
    void ComboBoxHourFormulaClick();
    void ButtonExecuteClick();
    void ButtonCloseClick();
    void RefreshHourFormulas();
    void RefreshCredits();

protected:
    void showEvent(QShowEvent *aEvent) override;

private:
    void Preset(int aUser, bool aBonus, const QString &aTicket, const QString &aAccount);
    bool Payant() const;
    // One credit or bonus, stored then told; the message of its outcome.
    void Credit(bool aTicket, quint32 aID, quint32 aCredit, qint32 aPrice);

    TZYRConsole *fConsole;
    QList<TZYRHourFormulaData> fFormulas;
    QList<TZYRCreditData> fCredits;

    QComboBox *ComboBoxUser = nullptr;
    QComboBox *ComboBoxMode = nullptr;
    QLineEdit *LabeledEditTicketNumber = nullptr;
    QLineEdit *LabeledEditAccountName = nullptr;
    QComboBox *ComboBoxHourFormula = nullptr;
    QComboBox *ComboBoxCredit = nullptr;
    QSpinBox *SpinEditBonus = nullptr;
    QPushButton *ButtonExecute = nullptr;
    QPushButton *ButtonClose = nullptr;
};
