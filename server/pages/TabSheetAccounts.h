#pragma once
// The accounts page ("Comptes d'utilisateurs"): the customer accounts of one
// selection (all, valid, deleted, expired, without credit) in a read-only
// grid with a filter row, and the account actions of its pop-up menu.
//
// For other pages: SelectedAccountName() and SelectedAccountID() give the
// first selected row's account ("" / 0 when none is selected).
#include <QAbstractTableModel>
#include <QList>
#include <functional>
#include <vector>

#include "ZYRConsolePage.h"
#include "ZYRDataBase.h"

class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QTableView;
class TZYRUserAccount;

// The accounts of one selection, as the grid shows them, with the filter
// row's filters (each column's text contained, letter case aside; the "Id"
// column equal to the number typed).
class TZYRAccountsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { cAccountName, cActive, cId, cFullName, cCreationDate, cCredit, cCreditTotal, cDaysAllowed,
                   cLastUseDate, cColumnCount };

    using QAbstractTableModel::QAbstractTableModel;
    void SetRows(std::vector<TZYRAccountRow> aRows);
    // The row shown at that place (after the filters).
    const TZYRAccountRow &Row(int aRow) const { return fRows[size_t(fShown[size_t(aRow)])]; }
    int TotalRows() const { return int(fRows.size()); }
    void SetFilter(int aColumn, const QString &aText);
    QString Filter(int aColumn) const { return fFilters.value(aColumn); }
    static QString CellText(const TZYRAccountRow &aRow, int aColumn);

    int rowCount(const QModelIndex &aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex &aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &aIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole = Qt::DisplayRole) const override;

private:
    bool Passes(const TZYRAccountRow &aRow) const;

    std::vector<TZYRAccountRow> fRows;
    std::vector<int> fShown;
    QStringList fFilters = QStringList(cColumnCount);
};

class TTabSheetAccounts : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetAccounts(TZYRConsole *aConsole, QWidget *aParent = nullptr);

    void InitPage() override;
    // The selection shown is read again.
    void DataBaseOpened() override;

    TZYRAccountsModel *Model() const { return fModel; }
    QTableView *Grid() const { return GridAccountsTV1; }
    QMenu *PopupMenu() const { return PopupMenuAccounts; }
    // The filter row's field of a column.
    QLineEdit *FilterEdit(int aColumn) const { return fFilterEdits.value(aColumn); }
    QString SelectedAccountName() const;
    quint32 SelectedAccountID() const;

    // Fills the grid with the accounts of the selection.
    void DisplayAccounts(TZYRAccountDisplayMode aMode);
    TZYRAccountDisplayMode DisplayMode() const { return fMode; }

    void ActionNewAccountExecute();
    void ActionAccountDetailsExecute();
    void ActionDeleteAccountExecute();
    void ActionActivateAccountExecute();
    void ActionChangeExpireDateExecute();
    void ActionReinitialiserDateExpirationCompteExecute();
    void pma17Click();
    void ActionGetEMailAddressExecute();
    void ActionRecovePasswordExecute();

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    // The selected rows, top to bottom (indexes into the model).
    QList<int> SelectedRows() const;
    void PlaceFilterRow();
    // Asks about the first selected account, reads it and lets aChange
    // change it (false: refused, said by aChange), then saves aFields of it.
    // The question, status and done texts take the account name as %1.
    void ChangeFirstSelected(const QString &aQuestion, const QString &aStatus,
                             const std::function<bool(TZYRUserAccount &)> &aChange, TZYRAccountFields aFields,
                             const QString &aDone);
    void Status(const QString &aText);
    bool Admin() const;

    TZYRAccountsModel *fModel;
    TZYRAccountDisplayMode fMode = admValids;
    bool fDisplayed = false; // a selection was shown
    QLabel *fBackground;
    QProgressBar *GaugeAccountsDisplay;
    QWidget *GridAccounts;
    QWidget *fFilterRow;
    QList<QLineEdit *> fFilterEdits;
    QTableView *GridAccountsTV1;
    QMenu *PopupMenuAccounts;
};
