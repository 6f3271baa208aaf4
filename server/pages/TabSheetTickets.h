#pragma once
// The tickets page ("Tickets de crédit"): the prepaid tickets of one
// selection (all, valid, deleted, non-printed, expired, used) in a
// read-only list, and the ticket actions of its pop-up menu. Find searches
// only the list loaded.
//
// For other pages: SelectedTicketID() gives the selected ticket's number
// (0 when none is selected).
#include <QAbstractTableModel>
#include <vector>

#include "ZYRConsolePage.h"
#include "ZYRDataBase.h"

class QLabel;
class QMenu;
class QProgressBar;
class QTableView;

class TZYRTicketsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { cCode, cActive, cNumber, cCredit, cDaysAllowed, cActivationDate, cPrinted, cUsed, cCreationDate,
                   cColumnCount };

    using QAbstractTableModel::QAbstractTableModel;
    void SetRows(std::vector<TZYRTicketRow> aRows);
    const TZYRTicketRow &Row(int aRow) const { return fRows[size_t(aRow)]; }
    static QString CellText(const TZYRTicketRow &aRow, int aColumn);

    int rowCount(const QModelIndex &aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex &aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &aIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole = Qt::DisplayRole) const override;

private:
    std::vector<TZYRTicketRow> fRows;
};

class TTabSheetTickets : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetTickets(TZYRConsole *aConsole, QWidget *aParent = nullptr);

    TZYRTicketsModel *Model() const { return fModel; }
    QTableView *List() const { return ListViewTicketsDisplay; }
    QMenu *PopupMenu() const { return PopupMenuTickets; }
    quint32 SelectedTicketID() const;

    void DisplayTickets(TZYRTicketDisplayMode aMode);
    TZYRTicketDisplayMode DisplayMode() const { return fMode; }
    // The selection shown is read again.
    void DataBaseOpened() override;

    void ActionFindTicketExecute();
    void ActionTicketDetailsExecute();
    void ActionDeleteTicketExecute();
    void ActionChangeTicketExpirationExecute();
    void ActionReinitialiserDateExpirationTicketExecute();

    // The first row (from the top) whose number equals aValue, or whose code
    // begins with it (letter case aside); -1 when there is none.
    int FindRow(const QString &aValue, bool aByNumber) const;

private:
    int SelectedRow() const;
    void Status(const QString &aText);

    TZYRTicketsModel *fModel;
    TZYRTicketDisplayMode fMode = tdmValids;
    bool fDisplayed = false; // a selection was shown
    QLabel *fBackground;
    QProgressBar *GaugeTicketsDisplay;
    QTableView *ListViewTicketsDisplay;
    QMenu *PopupMenuTickets;
};
