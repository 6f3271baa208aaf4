// Reads of the cash-journal reports and the ticket batches.
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRSqlScan.h"
#include "ZYRUserTicket.h"

#include <QHash>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

// Bounds of a period: its first day's midnight, and the midnight after its
// last day (dates keep their milliseconds: "<= 23:59:59" would drop the
// last second).
void BindPeriod(TZYRSqlStatement &aStatement, const QDate &aFrom, const QDate &aTo) {
    aStatement.Bind(":from", aFrom.isValid() ? ZYRDateTime::ToDays(QDateTime(aFrom, QTime(0, 0))) : -1e9);
    aStatement.Bind(":before", aTo.isValid() ? ZYRDateTime::ToDays(QDateTime(aTo.addDays(1), QTime(0, 0))) : 1e9);
}

// Tells aProgress how far a read has come, in thousandths, from where a
// row stands between the first and the last (by date or by row number),
// each time it moves by at least one.
class TProgress {
public:
    TProgress(const TZYRListProgress &aProgress, double aFirst, double aLast)
        : fProgress(aProgress), fFirst(aFirst), fSpan(aLast - aFirst) {
        if (fProgress)
            fProgress(0, 1000);
    }
    void At(qint64 aRow, double aPosition) {
        if (!fProgress || (aRow & 1023) != 0)
            return;
        const int done = fSpan > 0 ? qBound(0, int((aPosition - fFirst) / fSpan * 1000), 999) : 0;
        if (done > fDone) {
            fDone = done;
            fProgress(done, 1000);
        }
    }
    void Done() {
        if (fProgress)
            fProgress(1000, 1000);
    }

private:
    const TZYRListProgress &fProgress;
    double fFirst;
    double fSpan;
    int fDone = 0;
};

// The least and greatest value of aColumn over the journal rows aWhere
// selects (every row when empty): one query each, so that the engine reads each from an index
// alone.
QPair<double, double> Span(TZYRSqlConnection &c, const QString &aColumn, const QString &aWhere,
                           const std::function<void(TZYRSqlStatement &)> &aBind) {
    auto bound = [&](const char *aFunction) {
        TZYRSqlStatement st(c, QStringLiteral("SELECT %1(%2) FROM tblOperations o")
                                       .arg(QLatin1String(aFunction), aColumn) +
                                   (aWhere.isEmpty() ? QString() : QStringLiteral(" WHERE ") + aWhere));
        aBind(st);
        return st.Next() ? st.Real(0) : 0.0;
    };
    return qMakePair(bound("MIN"), bound("MAX"));
}

// Labels reserved at most before a read (beyond, the buffer grows as rows come).
constexpr qsizetype c_MostLabelBytesReserved = qsizetype(256) << 20;

// The bytes a journal label takes, from the first rows of the table, with
// room to spare (at least one byte).
qsizetype LabelBytesPerRow(TZYRSqlConnection &c) {
    TZYRSqlStatement st(c, QStringLiteral(
        "SELECT COUNT(*), SUM(length(CAST(Intitule AS BLOB))) FROM (SELECT Intitule FROM tblOperations LIMIT 256)"));
    if (!st.Next() || st.Int64(0) <= 0)
        return 1;
    const qint64 count = st.Int64(0), bytes = st.Int64(1);
    return qsizetype(qBound(qint64(1), (bytes + count - 1) / count + (bytes / count) / 4 + 1, qint64(4096)));
}

QString RubricLabelOf(const QHash<QString, QString> &aRubrics, const QString &aCode) {
    return aRubrics.value(aCode);
}

QHash<QString, QString> ReadRubrics(TZYRSqlConnection &c) {
    QHash<QString, QString> rubrics;
    TZYRSqlStatement st(c, QStringLiteral("SELECT CodeRubrique, Intitule FROM tblRubriques"));
    while (st.Next())
        rubrics.insert(st.Text(0), st.Text(1));
    return rubrics;
}

// Rows of rqtOperations1 (aStatement's columns: Account_ID, Nom,
// GroupName, DateOperation, label, Solde), ordered by cashier: each
// cashier goes once into the table.
TZYRReportRows ReadCashierColumns(TZYRSqlStatement &aStatement) {
    TZYRReportRows rows;
    const int noTill = rows.AddTill({});
    const int noRubric = rows.RubricOf(QByteArrayView(), [](const QString &) { return QString(); });
    int cashier = -1;
    quint32 lastID = 0;
    while (aStatement.Next()) {
        const quint32 id = quint32(aStatement.Int64(0));
        if (cashier < 0 || id != lastID) {
            cashier = rows.AddCashier({id, aStatement.Text(1), aStatement.Text(2)});
            lastID = id;
        }
        rows.Append(noTill, cashier, noRubric, aStatement.Real(3), aStatement.TextUtf8(4), aStatement.Int64(5));
    }
    return rows;
}

// The tills, cashiers and rubrics that journal rows are joined to, each
// put once into the rows' tables.
struct TJournalTables {
    struct TOwnTill {
        quint32 ID;
        double Start;
        double End;
        int Index;
    };
    QHash<quint32, std::vector<TOwnTill>> Tills; // by cashier, by opening
    QHash<quint32, int> Cashiers;
    QHash<QString, QString> Rubrics;
    std::function<QString(const QString &)> LabelOf;

    TJournalTables(TZYRSqlConnection &c, TZYRReportRows &aRows) {
        {
            TZYRSqlStatement st(c, QStringLiteral(
                "SELECT Caisse_id, Caissier_id, DateDebut, DateFin FROM tblCaisses "
                "ORDER BY Caissier_id, DateDebut, Caisse_id"));
            while (st.Next()) {
                const TZYRReportRows::TTill till{quint32(st.Int64(0)), st.Real(2), st.Real(3)};
                Tills[quint32(st.Int64(1))].push_back({till.ID, till.Start, till.End, aRows.AddTill(till)});
            }
        }
        {
            TZYRSqlStatement st(c, QStringLiteral(
                "SELECT a.Account_ID, trim(a.FirstName || ' ' || a.SecondName), g.GroupName FROM tblAccounts a "
                "LEFT JOIN tblGroups g ON g.Group_ID = a.\"Group\" "
                "WHERE a.Account_ID IN (SELECT Caissier_id FROM tblCaisses)"));
            while (st.Next())
                Cashiers.insert(quint32(st.Int64(0)), aRows.AddCashier({quint32(st.Int64(0)), st.Text(1), st.Text(2)}));
        }
        Rubrics = ReadRubrics(c);
        LabelOf = [this](const QString &aCode) { return RubricLabelOf(Rubrics, aCode); };
    }
    TJournalTables(const TJournalTables &) = delete;
    TJournalTables &operator=(const TJournalTables &) = delete;

    // The index of the cashier in the rows' table, added (without a name)
    // for the tills of an account deleted since.
    int CashierIndex(TZYRReportRows &aRows, quint32 aCashier) {
        auto known = Cashiers.constFind(aCashier);
        if (known == Cashiers.constEnd())
            known = Cashiers.insert(aCashier, aRows.AddCashier({aCashier, QString(), QString()}));
        return known.value();
    }
};

// Journal rows with their tills, as rqtOperationsCaisses joins them (a row
// belongs to its cashier's till that was open at the time), joined here
// through one read of each table: the view's join is too slow for a long
// journal. aWhere selects rows of tblOperations (aliased o); aBind binds its
// parameters. aTillID keeps the rows of that till only (0: every till).
// Rows come by till, then (aByRubric) rubric, then date.
TZYRReportRows ReadWithTills(TZYRSqlConnection &c, const QString &aWhere,
                             const std::function<void(TZYRSqlStatement &)> &aBind, quint32 aTillID, bool aByRubric,
                             const TZYRListProgress &aProgress) {
    TZYRSqlReadTransaction snapshot(c);
    TZYRReportRows rows;
    using TOwnTill = TJournalTables::TOwnTill;
    TJournalTables tables(c, rows);
    const auto &tills = tables.Tills;
    const auto &labelOf = tables.LabelOf;

    // A report over most of the journal reads the table in its stored
    // order inside the engine's own loop, the quickest read there is, and
    // puts the rows in date order itself; a shorter one goes through the
    // date index.
    const auto none = [](TZYRSqlStatement &) {};
    const QPair<double, double> dates = Span(c, QStringLiteral("o.DateOperation"), aWhere, aBind);
    const QPair<double, double> journal = Span(c, QStringLiteral("o.DateOperation"), QString(), none);
    const bool scan = aTillID == 0 && journal.second > journal.first &&
                      dates.second - dates.first > (journal.second - journal.first) / 4;
    const QPair<double, double> span =
        scan ? Span(c, QStringLiteral("o.rowid"), QString(), none) : dates;
    TProgress progress(aProgress, span.first, span.second);
    // Rows of one cashier come in runs: keep the last cashier's tills at hand.
    quint32 lastCashier = 0;
    const std::vector<TOwnTill> *own = nullptr;
    int cashierIndex = -1;
    qint64 read = 0;
    const auto take = [&](double aDate, QByteArrayView aRubric, QByteArrayView aLabel, qint64 aAmount,
                          quint32 aCashier, double aPosition) {
        progress.At(++read, aPosition);
        if (!own || aCashier != lastCashier) {
            const auto found = tills.constFind(aCashier);
            own = found == tills.constEnd() ? nullptr : &found.value();
            lastCashier = aCashier;
            if (!own)
                return;
            cashierIndex = tables.CashierIndex(rows, aCashier);
        }
        // The last till opened at or before the operation, if still open then.
        auto after = std::upper_bound(own->begin(), own->end(), aDate,
                                      [](double d, const TOwnTill &t) { return d < t.Start; });
        if (after == own->begin())
            return;
        const TOwnTill &till = *(after - 1);
        if (till.End != 0 && aDate > till.End)
            return;
        if (aTillID != 0 && till.ID != aTillID)
            return;
        rows.Append(till.Index, cashierIndex, rows.RubricOf(aRubric, labelOf), aDate, aLabel, aAmount);
    };
    const QString columns = QStringLiteral("o.DateOperation, o.CodeRubrique, o.Intitule, o.Solde, o.Employe, o.rowid");
    if (scan) {
        // Row numbers tell how many rows there are at most (gaps aside), the
        // first rows how long a label is.
        const qsizetype most = qsizetype(qBound(0.0, span.second - span.first + 1, 4e6));
        rows.Reserve(most, qMin<qsizetype>(LabelBytesPerRow(c) * most, c_MostLabelBytesReserved));
        ZYRSql::Scan(c, columns, QStringLiteral("tblOperations o NOT INDEXED WHERE ") + aWhere, aBind,
                     [&take](const TZYRSqlRowValues &aRow) {
                         take(aRow.Real(0), aRow.TextUtf8(1), aRow.TextUtf8(2), aRow.Int64(3),
                              quint32(aRow.Int64(4)), aRow.Real(5));
                     });
    } else {
        TZYRSqlStatement st(c, QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM tblOperations o WHERE ") +
                                   aWhere + QStringLiteral(" ORDER BY o.DateOperation"));
        aBind(st);
        while (st.Next())
            take(st.Real(0), st.TextUtf8(1), st.TextUtf8(2), st.Int64(3), quint32(st.Int64(4)), st.Real(0));
    }
    // By till, rubric and date; rows of the same date keep the order of
    // the date index (their row numbers).
    // Rubrics compare by their ranks in code order.
    const std::vector<int> ranks = aByRubric ? rows.RubricRanks() : std::vector<int>();
    rows.StableSort([&rows, &ranks, aByRubric](int a, int b) {
        const quint32 ta = rows.Till(a).ID, tb = rows.Till(b).ID;
        if (ta != tb)
            return ta < tb;
        if (aByRubric) {
            const int ra = ranks[size_t(rows.RubricIndex(a))], rb = ranks[size_t(rows.RubricIndex(b))];
            if (ra != rb)
                return ra < rb;
        }
        return rows.Date(a) < rows.Date(b);
    });
    progress.Done();
    return rows;
}
} // namespace

// ------------------------------------------------------ ticket batches

QStringList TZYRCustomDataBase::GroupNames() {
    QStringList names;
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return names;
    TZYRSqlStatement st(*c, QStringLiteral("SELECT GroupName FROM tblGroups ORDER BY Group_ID"));
    while (st.Next())
        names.append(st.Text(0));
    return names;
}

bool TZYRCustomDataBase::AddTickets(const QList<TZYRUserTicket *> &aTickets, quint32 aOwner, QList<quint32> &aIDs) {
    aIDs.clear();
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aTickets.isEmpty())
        return false;
    QList<quint32> ids;
    TZYRSqlTransaction transaction(*c);
    for (TZYRUserTicket *ticket : aTickets) {
        if (!AddTicket(ticket, aOwner, false))
            return false; // the transaction rolls back every ticket of the batch
        ids.append(quint32(c->LastInsertRowId()));
    }
    transaction.Commit();
    aIDs = ids;
    return true;
}

QList<TZYRTicketSheetRow> TZYRCustomDataBase::ReadTicketSheet(const QList<quint32> &aIDs) {
    QList<TZYRTicketSheetRow> rows;
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return rows;
    QList<quint32> ids = aIDs;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    TZYRSqlReadTransaction snapshot(*c);
    TZYRSqlStatement st(*c, QStringLiteral(
        "SELECT Ticket_ID, Code, Cost, Credit, DaysAllowed, Intitule, StartDay, StartHour, EndDay, EndHour, PrintFlag "
        "FROM rqtTickets WHERE Ticket_ID = :id"));
    for (quint32 id : ids) {
        st.Reset();
        st.Bind(":id", id);
        if (!st.Next())
            continue;
        TZYRTicketSheetRow r;
        r.TicketID = st.UInt("Ticket_ID");
        r.Code = st.Text("Code");
        r.Cost = st.Int("Cost");
        r.Credit = st.UInt("Credit");
        r.DaysAllowed = st.Int("DaysAllowed");
        r.HourFormulaName = st.Text("Intitule");
        r.StartDay = st.Int("StartDay");
        r.StartHour = st.Int("StartHour");
        r.EndDay = st.Int("EndDay");
        r.EndHour = st.Int("EndHour");
        r.PrintFlag = st.Bool("PrintFlag");
        rows.append(r);
    }
    return rows;
}

bool TZYRCustomDataBase::SetTicketsPrinted(const QList<quint32> &aIDs) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aIDs.isEmpty())
        return false;
    TZYRSqlTransaction transaction(*c);
    TZYRSqlStatement st(*c, QStringLiteral("UPDATE tblTickets SET PrintFlag = 1 WHERE Ticket_ID = :id"));
    for (quint32 id : aIDs) {
        st.Reset();
        st.Bind(":id", id);
        st.Exec();
    }
    transaction.Commit();
    return true;
}

// ------------------------------------------------------------- reports

QList<TZYRClosedTill> TZYRCustomDataBase::ReadClosedTills(int aMax) {
    QList<TZYRClosedTill> tills;
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aMax <= 0)
        return tills;
    TZYRSqlStatement st(*c, QStringLiteral(
        "SELECT Caisse_id, DateDebut FROM tblCaisses WHERE DateFin <> 0 ORDER BY DateDebut DESC, Caisse_id DESC "
        "LIMIT :max"));
    st.Bind(":max", qint64(aMax));
    while (st.Next())
        tills.append({quint32(st.Int64(0)), ZYRDateTime::FromDays(st.Real(1))});
    return tills;
}

QStringList TZYRCustomDataBase::ReadCashierNames(int aMax) {
    QStringList names;
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aMax <= 0)
        return names;
    TZYRSqlStatement st(*c, QStringLiteral("SELECT AccountName FROM rqtCashiersAccountName LIMIT :max"));
    st.Bind(":max", qint64(aMax));
    while (st.Next())
        names.append(st.Text(0));
    return names;
}

QList<TZYRReportOperation> TZYRCustomDataBase::ReadLastOperations(int aMax) {
    QList<TZYRReportOperation> rows;
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aMax <= 0)
        return rows;
    TZYRSqlStatement st(*c, QStringLiteral(
        "SELECT DateOperation, Solde, Intitule FROM tblOperations ORDER BY DateOperation DESC, Operation_id DESC "
        "LIMIT :max"));
    st.Bind(":max", qint64(aMax));
    while (st.Next()) {
        TZYRReportOperation r;
        r.Date = st.Real(0);
        r.Amount = st.Int64(1);
        r.Label = st.Text(2);
        rows.append(r);
    }
    return rows;
}

QList<TZYRReportOperation> TZYRCustomDataBase::ReadTillOperations(quint32 aTillID) {
    return ReadTillRows(aTillID).ToList();
}

QList<TZYRReportOperation> TZYRCustomDataBase::ReadCashierOperations(quint32 aAccountID, const QDate &aFrom,
                                                                     const QDate &aTo) {
    return ReadCashierRows(aAccountID, aFrom, aTo).ToList();
}

QList<TZYRReportOperation> TZYRCustomDataBase::ReadPeriodOperations(const QDate &aFrom, const QDate &aTo) {
    return ReadPeriodRows(aFrom, aTo).ToList();
}

TZYRReportRows TZYRCustomDataBase::ReadTillRows(quint32 aTillID, const TZYRListProgress &aProgress) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return {};
    if (aTillID == 0)
        return ReadWithTills(*c, QStringLiteral("1"), [](TZYRSqlStatement &) {}, 0, true, aProgress);
    // Only the till's cashier and time span can hold its rows.
    return ReadWithTills(
        *c,
        QStringLiteral("o.Employe = (SELECT Caissier_id FROM tblCaisses WHERE Caisse_id = :till) "
                       "AND o.DateOperation >= (SELECT DateDebut FROM tblCaisses WHERE Caisse_id = :till)"),
        [aTillID](TZYRSqlStatement &aStatement) { aStatement.Bind(":till", aTillID); }, aTillID, true, aProgress);
}

TZYRReportRows TZYRCustomDataBase::ReadCashierRows(quint32 aAccountID, const QDate &aFrom, const QDate &aTo,
                                                   const TZYRListProgress &aProgress) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return {};
    if (aProgress)
        aProgress(0, 1000);
    TZYRSqlStatement st(*c, QStringLiteral(
        "SELECT Account_ID, Nom, GroupName, DateOperation, \"tblOperations.Intitule\", Solde FROM rqtOperations1 "
        "WHERE (:account = 0 OR Account_ID = :account) AND DateOperation >= :from AND DateOperation < :before "
        "ORDER BY Account_ID, DateOperation"));
    st.Bind(":account", aAccountID);
    BindPeriod(st, aFrom, aTo);
    TZYRReportRows rows = ReadCashierColumns(st);
    if (aProgress)
        aProgress(1000, 1000);
    return rows;
}

TZYRReportRows TZYRCustomDataBase::ReadPeriodRows(const QDate &aFrom, const QDate &aTo,
                                                  const TZYRListProgress &aProgress) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c)
        return {};
    return ReadWithTills(
        *c, QStringLiteral("o.DateOperation >= :from AND o.DateOperation < :before"),
        [&](TZYRSqlStatement &aStatement) { BindPeriod(aStatement, aFrom, aTo); }, 0, false, aProgress);
}

TZYRReportRows TZYRCustomDataBase::ReadPeriodHeadRows(const QDate &aFrom, const QDate &aTo, int aMaxRows) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aMaxRows <= 0)
        return {};
    TZYRSqlReadTransaction snapshot(*c);
    TZYRReportRows rows;
    TJournalTables tables(*c, rows);
    // The tills in the order of the report, each with the span of its rows:
    // from its opening (and the period's start) to the next opening of its
    // cashier (that till takes the later rows), its closing, and the
    // period's end.
    struct THeadTill {
        quint32 ID;
        quint32 Cashier;
        int Index;
        double From;
        double Before; // rows strictly before
        double End;    // rows up to and including (0: open)
    };
    const double from = aFrom.isValid() ? ZYRDateTime::ToDays(QDateTime(aFrom, QTime(0, 0))) : -1e9;
    const double before = aTo.isValid() ? ZYRDateTime::ToDays(QDateTime(aTo.addDays(1), QTime(0, 0))) : 1e9;
    std::vector<THeadTill> heads;
    for (auto it = tables.Tills.constBegin(); it != tables.Tills.constEnd(); ++it) {
        const auto &own = it.value();
        for (size_t k = 0; k < own.size(); ++k) {
            const double next = k + 1 < own.size() ? own[k + 1].Start : 1e300;
            heads.push_back({own[k].ID, it.key(), own[k].Index, qMax(own[k].Start, from), qMin(next, before),
                             own[k].End});
        }
    }
    std::stable_sort(heads.begin(), heads.end(),
                     [](const THeadTill &a, const THeadTill &b) { return a.ID < b.ID; });
    TZYRSqlStatement st(*c, QStringLiteral(
        "SELECT DateOperation, CodeRubrique, Intitule, Solde FROM tblOperations "
        "WHERE Employe = :cashier AND DateOperation >= :from AND DateOperation < :before "
        "AND (:end = 0 OR DateOperation <= :end) ORDER BY DateOperation, rowid LIMIT :max"));
    for (const THeadTill &till : heads) {
        if (rows.Count() >= aMaxRows)
            break;
        if (till.From >= till.Before || (till.End != 0 && till.From > till.End))
            continue;
        st.Reset();
        st.Bind(":cashier", till.Cashier)
            .Bind(":from", till.From)
            .Bind(":before", till.Before)
            .Bind(":end", till.End)
            .Bind(":max", qint64(aMaxRows - rows.Count()));
        const int cashier = tables.CashierIndex(rows, till.Cashier);
        while (st.Next())
            rows.Append(till.Index, cashier, rows.RubricOf(st.TextUtf8(1), tables.LabelOf), st.Real(0),
                        st.TextUtf8(2), st.Int64(3));
    }
    return rows;
}

// ------------------------------------------------------- report columns

QString TZYRReportRows::Label(int aRow) const {
    const qint64 end = fLabelEnd[size_t(aRow)];
    const qint64 begin = aRow > 0 ? fLabelEnd[size_t(aRow) - 1] : 0;
    return QString::fromUtf8(fLabels.constData() + begin, qsizetype(end - begin));
}

TZYRReportOperation TZYRReportRows::Operation(int aRow) const {
    TZYRReportOperation r;
    const TTill &till = Till(aRow);
    r.TillID = till.ID;
    r.TillStart = till.Start;
    r.TillEnd = till.End;
    const TCashier &cashier = Cashier(aRow);
    r.AccountID = cashier.ID;
    r.Name = cashier.Name;
    r.GroupName = cashier.GroupName;
    const TRubric &rubric = Rubric(aRow);
    r.RubricCode = rubric.Code;
    r.RubricLabel = rubric.Label;
    r.Date = Date(aRow);
    r.Label = Label(aRow);
    r.Amount = Amount(aRow);
    return r;
}

QList<TZYRReportOperation> TZYRReportRows::ToList() const {
    QList<TZYRReportOperation> list;
    list.reserve(Count());
    for (int i = 0; i < Count(); ++i)
        list.append(Operation(i));
    return list;
}

int TZYRReportRows::AddTill(const TTill &aTill) {
    fTills.push_back(aTill);
    return int(fTills.size()) - 1;
}

int TZYRReportRows::AddCashier(const TCashier &aCashier) {
    fCashiers.push_back(aCashier);
    return int(fCashiers.size()) - 1;
}

namespace {

// A rubric code of at most seven bytes as one integer: its bytes and, in the
// top byte, its length plus one (never 0). 0 for a longer code, which is
// compared as text.
quint64 RubricKey(QByteArrayView aCode) {
    const qsizetype n = aCode.size();
    if (n > 7)
        return 0;
    quint64 key = quint64(n + 1) << 56;
    for (qsizetype i = 0; i < n; ++i)
        key |= quint64(uchar(aCode[i])) << (8 * i);
    return key;
}

} // namespace

int TZYRReportRows::RubricOf(QByteArrayView aCodeUtf8, const std::function<QString(const QString &)> &aLabelOf) {
    // A journal uses a handful of rubrics: a look along the table is the
    // quickest, and the last one found is most often the next one too.
    const quint64 key = RubricKey(aCodeUtf8);
    if (fLastRubric < fRubricKeys.size() && fRubricKeys[fLastRubric] == key &&
        (key != 0 || fRubricsUtf8[fLastRubric] == aCodeUtf8))
        return int(fLastRubric);
    for (size_t i = 0; i < fRubricKeys.size(); ++i)
        if (fRubricKeys[i] == key && (key != 0 || fRubricsUtf8[i] == aCodeUtf8)) {
            fLastRubric = i;
            return int(i);
        }
    const QString code = QString::fromUtf8(aCodeUtf8);
    fRubrics.push_back({code, aLabelOf ? aLabelOf(code) : QString()});
    fRubricsUtf8.push_back(aCodeUtf8.toByteArray());
    fRubricKeys.push_back(key);
    fLastRubric = fRubrics.size() - 1;
    return int(fLastRubric);
}

std::vector<int> TZYRReportRows::RubricRanks() const {
    std::vector<int> order(fRubrics.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(),
              [this](int a, int b) { return fRubrics[size_t(a)].Code < fRubrics[size_t(b)].Code; });
    std::vector<int> ranks(fRubrics.size(), 0);
    int rank = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        if (i > 0 && fRubrics[size_t(order[i - 1])].Code != fRubrics[size_t(order[i])].Code)
            ++rank;
        ranks[size_t(order[i])] = rank;
    }
    return ranks;
}

void TZYRReportRows::Reserve(qsizetype aRows, qsizetype aLabelBytes) {
    const size_t n = size_t(qMax<qsizetype>(0, aRows));
    fTill.reserve(n);
    fCashier.reserve(n);
    fRubric.reserve(n);
    fDate.reserve(n);
    fAmount.reserve(n);
    fLabelEnd.reserve(n);
    if (aLabelBytes > fLabels.capacity())
        fLabels.reserve(aLabelBytes);
}

void TZYRReportRows::Append(int aTill, int aCashier, int aRubric, double aDate, QByteArrayView aLabelUtf8,
                            qint64 aAmount) {
    fTill.push_back(quint32(aTill));
    fCashier.push_back(quint32(aCashier));
    fRubric.push_back(quint32(aRubric));
    fDate.push_back(aDate);
    fAmount.push_back(aAmount);
    fLabels.append(aLabelUtf8);
    fLabelEnd.push_back(fLabels.size());
}

void TZYRReportRows::StableSort(const std::function<bool(int, int)> &aBefore) {
    const int n = Count();
    bool sorted = true;
    for (int i = 1; i < n && sorted; ++i)
        sorted = !aBefore(i, i - 1);
    if (sorted)
        return;
    std::vector<int> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = i;
    std::stable_sort(order.begin(), order.end(), aBefore);
    auto permute = [&order](auto &aColumn) {
        std::remove_reference_t<decltype(aColumn)> sorted;
        sorted.reserve(aColumn.size());
        for (int i : order)
            sorted.push_back(aColumn[size_t(i)]);
        aColumn = std::move(sorted);
    };
    QByteArray labels;
    labels.reserve(fLabels.size());
    std::vector<qint64> ends;
    ends.reserve(fLabelEnd.size());
    for (int i : order) {
        const qint64 begin = i > 0 ? fLabelEnd[size_t(i) - 1] : 0;
        labels.append(fLabels.constData() + begin, qsizetype(fLabelEnd[size_t(i)] - begin));
        ends.push_back(labels.size());
    }
    permute(fTill);
    permute(fCashier);
    permute(fRubric);
    permute(fDate);
    permute(fAmount);
    fLabels = std::move(labels);
    fLabelEnd = std::move(ends);
}
