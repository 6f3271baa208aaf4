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

    // The till is open for sales.
    bool TillOpen() const;
    // The products offered (the price page's list).
    void SetProducts(const QList<TZYRProductData> &aProducts);
    // The operations list and the balance text with " F".
    void RefreshTillView();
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

private:
    void SetBalanceText(bool aSuffix);
    void CancelCreditSale(int aRow);

    TZYRTicketInfos fTicket;
    QList<TZYRProductData> fProducts;
    TZYRListViewModel *fOperations = nullptr;
    bool fTillOpen = false;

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
