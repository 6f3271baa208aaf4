#pragma once
// The ticket details dialog ("Ticket"): one ticket read from the database,
// shown read-only with the account that created it. The dialog is moved by
// a press anywhere on its surface.
#include <QDialog>
#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
class TZYRConsole;
class TZYRUserTicket;

class TfrmUserTicket : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUserTicket(TZYRConsole *aConsole, QWidget *aParent = nullptr);
    ~TfrmUserTicket() override;

    TZYRConsole *Console() const { return fConsole; }

    // Reads the ticket and shows it modally; 0 (not shown) when it cannot
    // be read.
    int ShowTicket(quint32 aTicketID);
    // The reading and filling behind ShowTicket, without the modal loop.
    bool PrepareTicket(quint32 aTicketID);
    const TZYRUserTicket *Ticket() const { return fTicket.get(); }
    quint32 OwnerID() const { return fOwnerID; }
    void FormShow();

protected:
    void mousePressEvent(QMouseEvent *aEvent) override;

private:
    QLineEdit *Field(const char *aName, const QString &aCaption);

    TZYRConsole *fConsole;
    std::unique_ptr<TZYRUserTicket> fTicket;
    quint32 fOwnerID = 0;
    QLineEdit *EditNumber, *EditHourFormula, *EditActivationDate, *EditCode, *EditCreationDate, *EditCredit;
    QLineEdit *EditDaysAllowed, *EditLastUseDate, *EditLastUsePC, *EditLastUseTime, *EditCost, *EditGroup;
    QLineEdit *EditOwner;
    QCheckBox *CheckBoxUsed, *CheckBoxDeleted;
    QPushButton *ButtonOk;
    class QFormLayout *fForm;
};
