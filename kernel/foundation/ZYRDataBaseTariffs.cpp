// The price lists of the console: hour formulas, credit lines, products.
#include "ZYRDataBase.h"

#include <functional>
#include <utility>

namespace {

// Turns price-list rows into lists of value records, and adds, changes and removes credit lines.
// The list readers hand ReadRows an SQL text and a lambda that builds one record from the current
// row; ReadRows runs the loop and returns an empty list without a connection. The credit line
// writers check their values and the hour formula key before they build a statement. A credit line
// must have a credit above 0 and a cost of 0 or more, so a free line is allowed and an empty one
// is not.
bool ValidCreditLine(quint32 aCredit, qint32 aCost) { return aCredit > 0 && aCost >= 0; }

// Every row of one price-list query, each made by aRead; nothing without a
// connection. aBind binds the query's values.
template <class TRead>
auto ReadRows(TZYRSqlConnection *aConnection, const QString &aSql, TRead aRead,
              const std::function<void(TZYRSqlStatement &)> &aBind = {}) {
    // The element type is whatever aRead returns. The declval call sits inside decltype, so no
    // statement is made or run here.
    QList<decltype(aRead(std::declval<TZYRSqlStatement &>()))> list;
    if (!aConnection)
        return list;
    TZYRSqlStatement st(*aConnection, aSql);
    // Calling an empty std::function throws, so queries without placeholders skip this step.
    // Values must be bound before the first Next.
    if (aBind)
        aBind(st);
    while (st.Next())
        list.append(aRead(st));
    return list;
}

} // namespace

// The result is the same empty list for an empty table and for no connection.
QList<TZYRHourFormulaData> TZYRCustomDataBase::HourFormulas() {
    return ReadRows(OpenConnection(),
                    QStringLiteral("SELECT Intitule, StartDay, StartHour, EndDay, EndHour "
                                   "FROM tblHourFormulas ORDER BY HourFormula_id"),
                    [](TZYRSqlStatement &st) {
                        TZYRHourFormulaData f;
                        f.SethfName(st.Text("Intitule"));
                        // AddHourFormula and UpdateHourFormula let in days 1 to 7 and hours 0 to
                        // 23, so narrowing to 16 bits loses nothing of what they write.
                        f.SetStartDay(qint16(st.Int("StartDay")));
                        f.SetStartHour(qint16(st.Int("StartHour")));
                        f.SetEndDay(qint16(st.Int("EndDay")));
                        f.SetEndHour(qint16(st.Int("EndHour")));
                        return f;
                    });
}

// Selects by formula name, while the writers below take the formula's key. The binding lambda may
// hold the name by reference because ReadRows calls it before returning.
QList<TZYRCreditData> TZYRCustomDataBase::CreditLines(const QString &aHourFormulaName) {
    return ReadRows(
        OpenConnection(), QStringLiteral("SELECT * FROM rqtCreditsTemps WHERE Intitule = :name ORDER BY CreditTemps_id"),
        [](TZYRSqlStatement &st) {
            TZYRCreditData d;
            d.SetHourFormula(st.Text("Intitule"));
            d.SetHourFormula_id(st.UInt("HourFormula_id"));
            d.SetCredit_id(st.UInt("CreditTemps_id"));
            d.SetCreditValue(st.UInt("ValeurCredit"));
            d.SetCost(st.Int("Cout"));
            return d;
        },
        [&aHourFormulaName](TZYRSqlStatement &st) { st.Bind(":name", aHourFormulaName); });
}

// Returns the new row's key, or 0 when refused: a credit of 0, a cost of -1 or an unknown formula
// key all give 0.
quint32 TZYRCustomDataBase::AddCreditLine(quint32 aHourFormulaID, quint32 aCredit, qint32 aCost) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || !ValidCreditLine(aCredit, aCost) || aHourFormulaID == 0 ||
        !KeyExists(QStringLiteral("tblHourFormulas"), QStringLiteral("HourFormula_id"), aHourFormulaID))
        return 0;
    TZYRSqlStatement st(*c, QStringLiteral("INSERT INTO tblCreditsTemps (FormuleHoraire_id, ValeurCredit, Cout) "
                                           "VALUES (:formula, :credit, :cost)"));
    st.Bind(":formula", aHourFormulaID).Bind(":credit", aCredit).Bind(":cost", aCost);
    st.Exec();
    return quint32(c->LastInsertRowId());
}

// Rewrites all three columns, so the caller must pass the current value of those that should stay
// as they are.
bool TZYRCustomDataBase::UpdateCreditLine(quint32 aCreditLineID, quint32 aHourFormulaID, quint32 aCredit,
                                          qint32 aCost) {
    TZYRSqlConnection *c = OpenConnection();
    if (!c || aCreditLineID == 0 || !ValidCreditLine(aCredit, aCost) || aHourFormulaID == 0 ||
        !KeyExists(QStringLiteral("tblHourFormulas"), QStringLiteral("HourFormula_id"), aHourFormulaID))
        return false;
    TZYRSqlStatement st(*c, QStringLiteral("UPDATE tblCreditsTemps SET FormuleHoraire_id = :formula, "
                                           "ValeurCredit = :credit, Cout = :cost WHERE CreditTemps_id = :id"));
    st.Bind(":formula", aHourFormulaID).Bind(":credit", aCredit).Bind(":cost", aCost).Bind(":id", aCreditLineID);
    return st.Exec() > 0;
}

// Key 0 means "no row" in these methods, so it is refused before any SQL runs.
bool TZYRCustomDataBase::DeleteCreditLine(quint32 aCreditLineID) {
    if (aCreditLineID == 0)
        return false;
    return ExecuteWithIDs(QStringLiteral("DELETE FROM tblCreditsTemps WHERE CreditTemps_id = :id1"), aCreditLineID) > 0;
}

QList<TZYRProductData> TZYRCustomDataBase::Products() {
    return ReadRows(OpenConnection(),
                    QStringLiteral("SELECT Product_id, Name, QuantityPerUnit, UnitCost FROM tblProducts "
                                   "ORDER BY Product_id"),
                    [](TZYRSqlStatement &st) {
                        TZYRProductData p;
                        p.SetProduct_id(st.UInt("Product_id"));
                        p.SetProductName(st.Text("Name"));
                        p.SetQuantityPerUnit(st.Int("QuantityPerUnit"));
                        p.SetUnitCost(st.Int("UnitCost"));
                        return p;
                    });
}
