#pragma once
// The cash-desk page ("Caisse / Ventes"): the console user's till, ticket
// sales and their cancellation, product orders, the till's operations and
// balance, the ticket-recharge history, and the cancellation of a credit
// sale from the operations list (Delete, within ten minutes).
//
// One rule for every money operation of the console: the till must be open
// (TillOpen); "Fermer la caisse" ends it for the page, the credit dialog and
// the cancellation alike.
#include <QList>

#include "ZYRAuctions.h"
#include "ZYRCommon.h"
#include "ZYRConsolePage.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;
class QTableView;
class TZYRListViewModel;
class TZYRServerClientConnection;
class TZYRUserTicket;

class TTabSheetSells : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetSells(TZYRConsole *aConsole, QWidget *aParent = nullptr);

    void InitPage() override;
    void DataBaseOpened() override;

    // The till is open for sales.
    bool TillOpen() const;
    // The products offered (the price page's list); the product chosen
    // stays chosen while it is offered.
    void SetProducts(const QList<TZYRProductData> &aProducts);
    // Reads the products offered from the database (each time the page is
    // shown, and again when the database is opened once they were read or
    // while the page is shown).
    void ReadProducts();
    // After an operation: the journal rows written since the last refresh
    // are added to the operations list and the balance text (with " F")
    // follows them; the till is read whole when the list shows another till
    // or another program wrote to the database since it was read.
    void RefreshTillView();
    // The whole till read again (a till opened or resumed, a row cancelled).
    void RebuildTillView();
    // The balance the page shows (the till's, kept with the list).
    qint64 Balance() const { return fBalance; }
    TZYRListViewModel *Operations() const { return fOperations; }
    const TZYRTicketInfos &CurrentTicket() const { return fTicket; }

    void ActionSellsOpenExecute();
    void ActionSellsCloseExecute();
    void ActionSellsEnableExecute();
    void ActionSellsDisableExecute();
    void ActionSellsVerifyTicketCodeExecute();
    void ActionSellsSellTicketExecute();
    void ActionSellsCancelTicketSellExecute();
    void ActionSellsResetTicketSellExecute();
    void ActionSellsDisplayCommandExecute();
    void ComboBoxSellsProductsListClick();
    void ButtonSellsAddItemClick();
    void EditSellsDiscountExit();
    void ButtonSellsProductClearClick();
    void ButtonSellsProductSellClick();
    void CheckBoxSellsHideHistoryClick();
    // Delete on the operations list: takes a credit sale back.
    void ListViewSellsHistoricDisplayKeyUp(int aKey);
    // A recharge code redeemed on a workstation.
    void ZYRServerConnectionClientTicketAddCredit(TZYRServerClientConnection *aConnection, TZYRUserTicket *aTicket);

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;
    void showEvent(QShowEvent *aEvent) override;

private:
    void SetBalanceText(bool aSuffix);
    // Reads the till into the list: whole, or from the last row shown.
    void ReadTill(bool aWhole);
    // The list no longer stands for a till: the next refresh reads it whole.
    void ForgetTill();
    void CancelCreditSale(int aRow);
    // The database opened does not hold the till: the page is closed.
    void TillForgotten();

    TZYRTicketInfos fTicket;
    QList<TZYRProductData> fProducts;
    bool fProductsRead = false;
    TZYRListViewModel *fOperations = nullptr;
    bool fTillOpen = false;
    // What the operations list shows: the connection's outside stamp when
    // it was read (TZYRSqlConnection::OutsideStamp), the till (its ID,
    // cashier and start), the last journal row read, the number of rows and
    // their balance.
    quint64 fShownOutside = 0;
    quint32 fShownTill = 0;
    quint32 fShownCashier = 0;
    QDateTime fShownStart;
    qint64 fLastOperation = 0;
    int fShownRows = -1;
    qint64 fBalance = 0;

    QTabWidget *PageControlSells = nullptr;
    QPushButton *ButtonSellsOpen = nullptr;
    QPushButton *ButtonSellsClose = nullptr;
    QCheckBox *CheckBoxSellsHideHistory = nullptr;
    QTableView *ListViewSellsHistoricDisplay = nullptr;
    QLabel *LabelCashTotal = nullptr;

    QLineEdit *LabeledEditSellsTicketID = nullptr;
    QLineEdit *LabeledEditSellsTicketCode = nullptr;
    QLineEdit *LabeledEditSellsTicketCredit = nullptr;
    QLineEdit *LabeledEditSellsTicketCost = nullptr;
    QCheckBox *CheckBoxSellsTicketPrinted = nullptr;
    QCheckBox *CheckBoxSellsTicketSelled = nullptr;
    QCheckBox *CheckBoxSellsTicketDeleted = nullptr;
    QCheckBox *CheckBoxSellsTicketExpired = nullptr;

    QComboBox *ComboBoxSellsProductsList = nullptr;
    QLabel *StaticTextSellsProductUnitCost = nullptr;
    QLineEdit *LabeledEditSellsProductQuantity = nullptr;
    QListWidget *ListBoxSellsProductCommand = nullptr;
    QLabel *StaticTextSellsProductSubTotal = nullptr;
    QLineEdit *EditSellsDiscount = nullptr;
    QLabel *StaticTextSellsProductTotal = nullptr;

    QTableView *ListViewByTicketReload = nullptr;
};
