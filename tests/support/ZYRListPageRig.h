#pragma once
// What the tests of the console's long lists (accounts, tickets) stand on:
// the console and its main window made as at start, the console clock
// frozen at c_Today 10:00 and the rig's account logged in; the list page
// under test; the rows' keys as the list shows them, and a selection by key.
//
//   TZYRListPageRig<TTabSheetTickets> fList;          // one per test function
//   QVERIFY(fList.Start());                           // in init()
//   QCOMPARE(fList.Keys([](const TZYRTicketRow &r) { return r.Code; }), ...);
//   fList.Select(fList.Page()->List(), keys, QStringLiteral("FRESH"));
#include <QDate>
#include <QDateTime>
#include <QItemSelectionModel>
#include <QStringList>
#include <QTableView>
#include <memory>

#include "ServerForm.h"
#include "ZYRConsoleClock.h"
#include "ZYRConsoleRig.h"
#include "ZYRDateTime.h"

template <class TPage> class TZYRListPageRig {
public:
    static inline const QDate c_Today = QDate(2027, 1, 12);

    // The stored day count of a date at midnight.
    static double Days(const QDate &aDate) { return ZYRDateTime::ToDays(QDateTime(aDate, QTime(0, 0))); }

    bool Start() {
        fRig = std::make_unique<TZYRConsoleRig>();
        if (!fRig->Setup())
            return false;
        fServer = fRig->CreateServer();
        fServer->Console()->Clock()->Freeze(QDateTime(c_Today, QTime(10, 0)));
        if (!fRig->Login())
            return false;
        fPage = fServer->Console()->template Page<TPage>();
        return fPage != nullptr;
    }
    // Ends the console; false (with the report) when a message was missed.
    bool Finish(QString &aReport) {
        const bool done = fRig->Messages().Done();
        aReport = fRig->Messages().Report();
        fRig.reset();
        return done;
    }

    TZYRConsoleRig &Rig() { return *fRig; }
    TfrmServer *Server() const { return fServer; }
    TZYRConsole *Console() const { return fServer->Console(); }
    TPage *Page() const { return fPage; }

    // The key of every row the page's model shows, top to bottom.
    template <class TKey> QStringList Keys(TKey aKey) const {
        QStringList keys;
        for (int r = 0; r < fPage->Model()->rowCount(); ++r)
            keys << aKey(fPage->Model()->Row(r));
        return keys;
    }
    // Selects, alone, the rows of aList whose key (in aKeys) is aKey.
    static void Select(QTableView *aList, const QStringList &aKeys, const QString &aKey) {
        aList->clearSelection();
        for (int r = 0; r < aKeys.size(); ++r)
            if (aKeys.at(r) == aKey)
                aList->selectionModel()->select(aList->model()->index(r, 0),
                                                QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

private:
    std::unique_ptr<TZYRConsoleRig> fRig;
    TfrmServer *fServer = nullptr;
    TPage *fPage = nullptr;
};
