/*
 * Mirrors the connected slots of a server connection as table rows of ready-made texts, so showing
 * a cell only reads a stored string. Refresh builds the complete wanted list through Fill and
 * merges it into fRows, while AddConnection and RemoveConnection patch rows between two refreshes.
 * The merge relies on fRows being sorted by slot number, which InsertPosition keeps true. Commands
 * leave through Target, and Live checks the slot and serial again at the moment of use. Without a
 * server AddConnection does nothing and Refresh empties the list.
 */
#include "ZYRConnectionsModel.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>

#include "ZYRCredit.h"
#include "ZYRDateTime.h"
#include "ZYRGroup.h"
#include "ZYRMachine.h"
#include "ZYRServerConnection.h"
#include "ZYRServerTimerSync.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"
#include "ZYRUserTicket.h"

namespace {
// In TColumn order, as is c_HintLabels: a new column needs an entry at the same place in both,
// because headerData and Hint index them up to ccCount.
const char *const c_Captions[] = {"Machine", "Adresse", "Utilisateur", "N°", "Type", "Session", "Crédit courant",
                                  "Cumul", "Date départ"};
// The dots pad each label to fifteen characters, so the values line up in a fixed-width font.
const char *const c_HintLabels[] = {"Machine........", "Adresse........", "Utilisateur....",
                                    "N°.............", "Type...........", "Session........",
                                    "Credit.........", "Cumul..........", "Date départ...."};

// Pads but never cuts: 5 gives "05" and 123 stays "123".
QString TwoDigits(quint32 aValue) { return QString::number(aValue).rightJustified(2, QLatin1Char('0')); }

// "%.2uh%.2um%.2us" of a number of seconds.
QString Seconds(quint32 aValue) {
    // Hours are not wrapped into days: 3725 gives "01h02m05s" and 90000 gives "25h00m00s".
    return TwoDigits(aValue / 3600) + QLatin1Char('h') + TwoDigits((aValue / 60) % 60) + QLatin1Char('m') +
           TwoDigits(aValue % 60) + QLatin1Char('s');
}

// Without a group the name is empty, so the type column reads "Compte []".
QString GroupName(const TZYRGroup *aGroup) { return aGroup ? aGroup->GroupName() : QString(); }
} // namespace

// ------------------------------------------------------------------ target

TZYRConnectionTarget::TZYRConnectionTarget(TZYRServerClientConnection *aSlot)
    : Slot(aSlot), Serial(aSlot ? aSlot->ConnectionSerial() : 0) {}

TZYRServerClientConnection *TZYRConnectionTarget::Live() const {
    TZYRServerClientConnection *slot = Slot.data();
    // The guarded pointer covers a destroyed slot object, Connected() an idle one, and the serial
    // an object that now serves a later connection.
    if (!slot || !slot->Connected() || slot->ConnectionSerial() != Serial)
        return nullptr;
    return slot;
}

// ------------------------------------------------------------------- model

TZYRConnectionsModel::TZYRConnectionsModel(QObject *aOwner) : QAbstractTableModel(aOwner) {}

// The rows hold plain pointers to the former server's slots, so they are dropped within the same
// reset. The list then stays empty until Refresh or AddConnection. The date cache may stay, as its
// texts depend on the dates alone.
void TZYRConnectionsModel::SetServer(TZYRServerConnection *aServer) {
    beginResetModel();
    fServer = aServer;
    fRows.clear();
    endResetModel();
}

QStringList TZYRConnectionsModel::Captions() {
    QStringList list;
    for (const char *c : c_Captions)
        list.append(QString::fromUtf8(c));
    return list;
}

// Needs aRow.Slot to be set. Both paths write all the texts and the state, so nothing from an
// earlier fill remains.
void TZYRConnectionsModel::Fill(TRow &aRow) {
    TZYRServerClientConnection *slot = aRow.Slot;
    TZYRServerUserConnection *user = slot->UserConnection();
    const QString host = slot->RemoteHost();
    aRow.Texts[ccAddress] = slot->RemoteAddress();
    if (!user || !user->Connected()) {
        aRow.Texts[ccMachine] = host;
        // Relies on machine and address being the only columns before ccUser in TColumn.
        for (int c = ccUser; c < ccCount; ++c)
            aRow.Texts[c].clear();
        aRow.State = slot->ShuttedDown() ? siShuttedDown : siNoUser;
        return;
    }
    aRow.Texts[ccMachine] = slot->ClientMachine()->LoggedUserName() + QLatin1Char('/') + host;
    TZYRUserSession *session = user->Session();
    // What a session type does not set stays blank: a ticket has no total, a local account no
    // number.
    QString name, number, type, total;
    switch (session->SessionType()) {
    case stAccount: {
        TZYRUserAccount *account = session->Account();
        name = account->AccountName();
        number = QString::number(account->AccountID());
        type = QStringLiteral("Compte [") + GroupName(account->Group()) + QLatin1Char(']');
        total = Seconds(account->CreditTotal());
        break;
    }
    case stTicket: {
        TZYRUserTicket *ticket = session->Ticket();
        name = ticket->Code();
        number = QString::number(ticket->TicketID());
        type = QStringLiteral("Ticket [") + GroupName(ticket->Group()) + QLatin1Char(']');
        break;
    }
    case stLocalAccount: {
        TZYRUserAccount *account = session->Account();
        name = account->AccountName();
        type = QStringLiteral("Compte local");
        total = Seconds(account->CreditTotal());
        break;
    }
    default:
        type = QStringLiteral("Aucun");
        break;
    }
    aRow.Texts[ccUser] = name;
    aRow.Texts[ccNumber] = number;
    aRow.Texts[ccType] = type;
    aRow.Texts[ccSession] = session->Openned() ? QStringLiteral("Active") : QStringLiteral("Inactive");
    // The current credit comes from the session, so it is shown for all session types, unlike the
    // total, which comes from an account.
    aRow.Texts[ccCredit] = Seconds(session->Credit()->CreditValue());
    aRow.Texts[ccTotalCredit] = total;
    aRow.Texts[ccStartDate] = StartText(session->StartDateTime());
    aRow.State = session->Openned() ? siSessionOpen : siUserConnected;
}

// The cache key is the number of milliseconds since Julian day 0, so two starts share a text only
// when date and time agree to the millisecond. An invalid date or day value 0 counts as no start
// and gives an empty text.
QString TZYRConnectionsModel::StartText(const QDateTime &aStart) {
    if (!aStart.isValid() || ZYRDateTime::ToDays(aStart) == 0)
        return QString();
    // The wall-clock value, without going through a time zone.
    const qint64 key = aStart.date().toJulianDay() * 86400000 + aStart.time().msecsSinceStartOfDay();
    auto it = fStartTexts.constFind(key);
    if (it != fStartTexts.constEnd())
        return it.value();
    // Bounds the memory of a long-running console: once past 4096 entries the whole cache is
    // emptied, and dates still in use are simply formatted again.
    if (fStartTexts.size() > 4096)
        fStartTexts.clear();
    const QString text = ZYRDateTime::DateTimeToStr(aStart);
    fStartTexts.insert(key, text);
    return text;
}

// With rows for slots 1, 3 and 7, slot 5 gives position 2; a number above them all gives the end
// of the list.
int TZYRConnectionsModel::InsertPosition(int aSlotNumber) const {
    int i = 0;
    while (i < fRows.size() && fRows.at(i).SlotNumber < aSlotNumber)
        ++i;
    return i;
}

void TZYRConnectionsModel::AddConnection(TZYRServerClientConnection *aSlot) {
    if (!aSlot || !fServer)
        return;
    int number = 0;
    // Slots are numbered from 1. One that this server does not list gets no row.
    for (int i = 1; i <= fServer->MaxConnections(); ++i)
        if (fServer->GetConnection(i) == aSlot) {
            number = i;
            break;
        }
    if (number == 0)
        return;
    // A slot that reconnects before the next refresh may still have its old row. It must go before
    // InsertPosition runs, since removing it shifts the positions after it.
    RemoveConnection(aSlot);
    TRow row;
    row.Slot = aSlot;
    row.SlotNumber = number;
    row.Serial = aSlot->ConnectionSerial();
    row.Texts[ccMachine] = aSlot->RemoteHost();
    row.Texts[ccAddress] = aSlot->RemoteAddress();
    for (int c = ccUser; c < ccCount; ++c)
        row.Texts[c] = QStringLiteral("-");
    // Fill never gives siNew, so the next Refresh finds this row different and replaces its
    // dashes.
    row.State = siNew;
    const int at = InsertPosition(number);
    beginInsertRows(QModelIndex(), at, at);
    fRows.insert(at, row);
    endInsertRows();
}

// Compares the slot alone, not the serial, so a row left from an earlier connection goes too.
// Running backwards keeps the remaining indexes right after a removal.
void TZYRConnectionsModel::RemoveConnection(TZYRServerClientConnection *aSlot) {
    for (int i = fRows.size() - 1; i >= 0; --i)
        if (fRows.at(i).Slot == aSlot) {
            beginRemoveRows(QModelIndex(), i, i);
            fRows.removeAt(i);
            endRemoveRows();
        }
}

void TZYRConnectionsModel::Refresh() {
    QVector<TRow> wanted;
    if (fServer) {
        const int max = fServer->MaxConnections();
        wanted.reserve(fServer->ConnectionsCount());
        for (int i = 1; i <= max; ++i) {
            TZYRServerClientConnection *slot = fServer->GetConnection(i);
            if (!slot || !slot->Connected())
                continue;
            TRow row;
            row.Slot = slot;
            row.SlotNumber = i;
            row.Serial = slot->ConnectionSerial();
            Fill(row);
            wanted.append(std::move(row));
        }
    }
    // Both lists are in slot order: walk them together, keeping the rows of
    // the same connection, dropping the others and inserting the newcomers.
    int i = 0, changedFirst = -1, changedLast = -1;
    // Example: rows 1, 2, 4 and wanted 1, 3, 4. Row 1 is kept, 2 is removed, 3 is inserted before
    // 4, and 4 is kept, so a view never sees a reset and keeps its selection.
    for (const TRow &want : std::as_const(wanted)) {
        // The same slot number with another serial is another workstation: its row is removed and
        // inserted anew, not updated, so a selection does not pass to the newcomer.
        while (i < fRows.size() && (fRows.at(i).SlotNumber < want.SlotNumber ||
                                    (fRows.at(i).SlotNumber == want.SlotNumber &&
                                     (fRows.at(i).Slot != want.Slot || fRows.at(i).Serial != want.Serial)))) {
            beginRemoveRows(QModelIndex(), i, i);
            fRows.removeAt(i);
            endRemoveRows();
        }
        if (i < fRows.size() && fRows.at(i).SlotNumber == want.SlotNumber) {
            if (!(fRows.at(i) == want)) {
                fRows[i] = want;
                // These indexes stay right to the end, because later removals and insertions
                // happen only below the rows already walked.
                if (changedFirst < 0)
                    changedFirst = i;
                changedLast = i;
            }
        } else {
            beginInsertRows(QModelIndex(), i, i);
            fRows.insert(i, want);
            endInsertRows();
        }
        ++i;
    }
    // Rows after the last wanted slot. The test is needed because an empty range must not be
    // announced to the views.
    if (i < fRows.size()) {
        beginRemoveRows(QModelIndex(), i, int(fRows.size()) - 1);
        fRows.resize(i);
        endRemoveRows();
    }
    // One signal spans the first to the last changed row, unchanged ones between included, and
    // goes out once the row structure is final.
    if (changedFirst >= 0)
        emit dataChanged(index(changedFirst, 0), index(changedLast, ccCount - 1));
}

// Takes the serial stored in the row, not the slot's present one: if the slot changed hands since
// the last refresh, Live() gives null instead of the new workstation.
TZYRConnectionTarget TZYRConnectionsModel::Target(int aRow) const {
    if (aRow < 0 || aRow >= fRows.size())
        return {};
    TZYRConnectionTarget target;
    target.Slot = fRows.at(aRow).Slot;
    target.Serial = fRows.at(aRow).Serial;
    return target;
}

// A row still standing for the slot's previous connection does not match, so the result is -1
// until the list catches up.
int TZYRConnectionsModel::RowOf(const TZYRServerClientConnection *aSlot) const {
    if (!aSlot)
        return -1;
    for (int i = 0; i < fRows.size(); ++i)
        if (fRows.at(i).Slot == aSlot && fRows.at(i).Serial == aSlot->ConnectionSerial())
            return i;
    return -1;
}

QString TZYRConnectionsModel::Text(int aRow, int aColumn) const {
    if (aRow < 0 || aRow >= fRows.size() || aColumn < 0 || aColumn >= ccCount)
        return QString();
    return fRows.at(aRow).Texts[size_t(aColumn)];
}

int TZYRConnectionsModel::State(int aRow) const {
    return aRow >= 0 && aRow < fRows.size() ? fRows.at(aRow).State : -1;
}

QString TZYRConnectionsModel::Hint(int aRow) const {
    if (aRow < 0 || aRow >= fRows.size())
        return QString();
    QStringList lines;
    for (int c = 0; c < ccCount; ++c)
        lines.append(QString::fromUtf8(c_HintLabels[c]) + fRows.at(aRow).Texts[size_t(c)]);
    return lines.join(QStringLiteral("\r\n"));
}

// Icons are drawn on first use and then shared. Without a GUI application the result is a null
// icon, as pixmaps cannot be made there.
QIcon TZYRConnectionsModel::StateIcon(int aState) {
    // In TState order, one colour per state.
    static const QColor colours[siCount] = {QColor(0x2e, 0xa0, 0x43), QColor(0x1f, 0x6f, 0xd0),
                                            QColor(0x9a, 0x9a, 0x9a), QColor(0xc0, 0x39, 0x2b),
                                            QColor(0xe6, 0xb4, 0x00)};
    static QIcon icons[siCount];
    if (aState < 0 || aState >= siCount || !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return QIcon();
    if (icons[aState].isNull()) {
        // All measures are fractions of the size, so both pixmaps show the same drawing: the pen
        // is 1 pixel wide at 16 and 2 at 32.
        for (int size : {16, 32}) {
            QPixmap pixmap(size, size);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(colours[aState].darker(150), size / 16.0));
            p.setBrush(colours[aState]);
            // A screen with a status dot: the workstation and its state.
            p.drawRoundedRect(QRectF(size * 0.1, size * 0.15, size * 0.8, size * 0.6), size * 0.08, size * 0.08);
            p.setBrush(Qt::white);
            p.drawEllipse(QRectF(size * 0.38, size * 0.3, size * 0.24, size * 0.24));
            p.setBrush(colours[aState].darker(150));
            p.drawRect(QRectF(size * 0.3, size * 0.8, size * 0.4, size * 0.08));
            p.end();
            icons[aState].addPixmap(pixmap);
        }
    }
    return icons[aState];
}

// A flat table: a valid parent is a cell, and cells have no children.
int TZYRConnectionsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(fRows.size()); }

int TZYRConnectionsModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ccCount; }

QVariant TZYRConnectionsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= fRows.size() || index.column() >= ccCount)
        return QVariant();
    const TRow &row = fRows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.Texts[size_t(index.column())];
    case Qt::DecorationRole:
        return index.column() == ccMachine ? QVariant(StateIcon(row.State)) : QVariant();
    case Qt::ToolTipRole:
        // Workstation texts are shown as they are, never as markup.
        return Qt::convertFromPlainText(Hint(index.row()), Qt::WhiteSpacePre);
    case StateRole:
        return row.State;
    default:
        return QVariant();
    }
}

QVariant TZYRConnectionsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= ccCount)
        return QVariant();
    return QString::fromUtf8(c_Captions[section]);
}
