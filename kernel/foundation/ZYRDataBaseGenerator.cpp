// The ticket-code generator.
#include "ZYRDataBase.h"

#include <sodium.h>

#include <cmath>

namespace {

// Consecutive rejected draws after which a batch gives up: reached only when
// almost every code of the length is taken.
constexpr int c_MaxRejectedDraws = 100000;

const QString c_InvalidNumber = QStringLiteral("Invalid tickets number");
const QString c_NoDataBase = QStringLiteral("Database object not assigned");
const QString c_NotOpen = QStringLiteral("Database not openned");

} // namespace

TZYRTicketsGenerator::TZYRTicketsGenerator(QObject *aOwner) : QObject(aOwner) {
    if (sodium_init() < 0)
        throw EZYRException(QStringLiteral("The random source cannot be initialised"));
}

// The mixed style leaves the switch by its break and takes the return at the end, as would a value
// outside the enumeration.
const QString &TZYRTicketsGenerator::Alphabet(TZYRTicketCodeStyle aCodeStyle) {
    switch (aCodeStyle) {
    case tcsNumericOnly:
        return Digits;
    case tcsAlphaNumericUpper:
        return Alphanum_upper;
    case tcsAlphaNumericLower:
        return Alphanum_lower;
    case tcsAlphaNumericBoth:
        break;
    }
    return Alphanum;
}

// Counts characters with letter case aside: the mixed style has 36 (10 digits and 26 letters), not
// 62, because Unique treats "a" and "A" as one code.
int TZYRTicketsGenerator::DistinctCharacters(TZYRTicketCodeStyle aCodeStyle) {
    return aCodeStyle == tcsNumericOnly ? 10 : 36;
}

QString TZYRTicketsGenerator::RandomCode(quint32 aLength, TZYRTicketCodeStyle aCodeStyle) {
    // sodium_init returns 1 when the library is already set up, so repeated calls are harmless and
    // only a negative result is a failure.
    if (sodium_init() < 0)
        throw EZYRException(QStringLiteral("The random source cannot be initialised"));
    const QString &alphabet = Alphabet(aCodeStyle);
    QString code;
    code.reserve(qsizetype(aLength));
    for (quint32 i = 0; i < aLength; ++i)
        code.append(alphabet.at(qsizetype(randombytes_uniform(quint32(alphabet.size())))));
    return code;
}

QString TZYRTicketsGenerator::RandomCode(quint32 aLength, bool aNumericOnly) {
    return RandomCode(aLength, aNumericOnly ? tcsNumericOnly : tcsAlphaNumericBoth);
}

// Runs inside the loop of Generate, so a slow callback slows the batch, and a standard exception
// it throws ends the batch with false.
void TZYRTicketsGenerator::DoProgress(quint32 PercentDone) {
    emit Progress(this, PercentDone);
    if (fOnProgress)
        fOnProgress(this, PercentDone);
}

// Scans the whole batch for each draw, so the work grows with the square of the batch: 1000 codes
// take about 500000 comparisons.
bool TZYRTicketsGenerator::Unique(const QString &aCode) const {
    for (const QString &code : fCodes)
        if (code.compare(aCode, Qt::CaseInsensitive) == 0)
            return false;
    return true;
}

bool TZYRTicketsGenerator::CodeStored(const QString &aCode) {
    // Any stored ticket with that code, letter case aside (the column's
    // collation), duplicates included.
    if (!fDb || !fDb->Openned())
        throw EZYRException(c_NotOpen);
    TZYRSqlStatement st(*fDb->ADOConnection(), QStringLiteral("SELECT 1 FROM tblTickets WHERE Code = :code LIMIT 1"));
    st.Bind(":code", aCode);
    return st.Next();
}

// GLOB heeds letter case, hence the upper() before matching. For length 3, digits only, the
// pattern is [0-9][0-9][0-9].
qint64 TZYRTicketsGenerator::StoredCodes(qint32 aLength, TZYRTicketCodeStyle aCodeStyle) {
    if (!fDb || !fDb->Openned())
        throw EZYRException(c_NotOpen);
    const QString one = aCodeStyle == tcsNumericOnly ? QStringLiteral("[0-9]") : QStringLiteral("[0-9A-Z]");
    TZYRSqlStatement st(*fDb->ADOConnection(), QStringLiteral(
        "SELECT count(*) FROM tblTickets WHERE length(Code) = :len AND upper(Code) GLOB :pattern"));
    st.Bind(":len", aLength).Bind(":pattern", one.repeated(aLength));
    return st.Next() ? st.Int64(0) : 0;
}

// A bad number or an absent or closed database throws; later failures return false. fCodes may
// then hold part of a batch, so use it only after true. Nothing is written to the table here.
bool TZYRTicketsGenerator::Generate(qint32 aNumber, qint32 aLength, TZYRTicketCodeStyle aCodeStyle) {
    if (aNumber < 1)
        throw EZYRException(c_InvalidNumber);
    if (!fDb)
        throw EZYRException(c_NoDataBase);
    if (!fDb->Openned())
        throw EZYRException(c_NotOpen);
    // Distinct codes of that length, letter case aside.
    const double space = aLength < 1 ? 0.0 : std::pow(double(DistinctCharacters(aCodeStyle)), double(aLength));
    // Two digits give 100 codes, so a request for 101 is refused before any draw.
    if (aLength < 1 || double(aNumber) > space) {
        fCodes.clear();
        return false;
    }
    fCodes.clear();
    try {
        // Codes already stored may leave fewer free codes than asked.
        if (space < 1e15) {
            double stored = 0.0;
            {
                TZYRSqlStatement all(*fDb->ADOConnection(), QStringLiteral("SELECT count(*) FROM tblTickets"));
                stored = all.Next() ? double(all.Int64(0)) : 0.0;
            }
            // The count of all tickets is a cheap upper bound; the pattern count runs only if that
            // bound leaves too few. With 10000 possible codes, 9500 tickets and 600 wanted, 500
            // seem free, so StoredCodes decides.
            if (space - stored < double(aNumber) && space - double(StoredCodes(aLength, aCodeStyle)) < double(aNumber))
                return false;
        }
        int rejected = 0;
        while (fCodes.size() < aNumber) {
            const QString code = RandomCode(quint32(aLength), aCodeStyle);
            // The batch in memory is tried first, which spares a query for a repeated draw.
            if (!Unique(code) || CodeStored(code)) {
                if (++rejected >= c_MaxRejectedDraws)
                    return false;
                continue;
            }
            // Only an unbroken run of rejections ends the batch, so each accepted code restarts
            // the count.
            rejected = 0;
            fCodes.append(code);
            const qint64 done = fCodes.size();
            // The product is computed in 64 bits, so large batches cannot overflow it. For three
            // codes the steps are 33, 66 and 100.
            DoProgress(done == aNumber ? 100u : quint32(done * 100 / aNumber));
        }
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

bool TZYRTicketsGenerator::Generate(qint32 aNumber, qint32 aLength, bool aNumericOnly) {
    return Generate(aNumber, aLength, aNumericOnly ? tcsNumericOnly : tcsAlphaNumericBoth);
}
