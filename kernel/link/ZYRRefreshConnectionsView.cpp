/*
 * Writes the connected slots of a server connection into the rows of a console's connection list.
 * Start queues the work to the main thread, where Execute runs RefreshView once and the object is
 * deleted. The whole refresh finds a slot's row through the row's Data, while the partial
 * refreshes go by position. The helpers change a copy of a row, which reaches the list only when
 * SetRow puts it back. Since a refresh object lives for one run, what must last between runs is
 * kept in the list's Tag and in a property of the server connection.
 */
#include "ZYRRefreshConnectionsView.h"
#include "ZYRCredit.h"
#include "ZYRDateTime.h"
#include "ZYRException.h"
#include "ZYRGroup.h"
#include "ZYRListViewModel.h"
#include "ZYRServerConnection.h"
#include "ZYRServerTimerSync.h"
#include "ZYRUserAccount.h"
#include "ZYRUserConnection.h"
#include "ZYRUserSession.h"
#include "ZYRUserTicket.h"

#include <QCoreApplication>

namespace {
// Columns 1 to 8. Column 0, ccHost, is the row's caption and has no sub-item.
constexpr int c_SubItems = 8;
// Bit 0 of the list's tag: link the rows again at the next whole refresh.
constexpr qint32 c_RelinkBit = 1;
// The server connection's count of whole refreshes.
const char *const c_TagProperty = "Tag";

// Hours are not wrapped at a day: 3725 seconds give the parts 1, 2 and 5, and 90000 seconds give
// 25, 0 and 0.
QString Seconds(quint32 Value) {
    return ZYRCreditText::FormatUnsigned(QStringLiteral("%.2uh%.2um%.2us"),
                                         {Value / 3600, (Value / 60) % 60, Value % 60});
}

bool UserOpen(const TZYRServerClientConnection *Slot) {
    return Slot->UserConnection() && Slot->UserConnection()->Connected();
}

// Null when the slot has no user connection; the refreshes test the result before they read the
// session.
TZYRUserSession *SessionOf(const TZYRServerClientConnection *Slot) {
    return Slot->UserConnection() ? Slot->UserConnection()->Session() : nullptr;
}

// Without a group the name is empty, so an account's type then reads "Compte []".
QString GroupName(TZYRGroup *Group) { return Group ? Group->GroupName() : QString(); }

// Pads the row to eight sub-items first, so that any column of a fresh row can be written. Column
// must lie between ccAddress and ccStartDate, as it is not checked: ccUser, which is 2, goes to
// SubItems[1].
void SetSub(TZYRListRow &Row, int Column, const QString &Text) {
    while (Row.SubItems.size() < c_SubItems)
        Row.SubItems.append(QString());
    Row.SubItems[Column - 1] = Text;
}

// Blanks columns 2 to 8 and leaves the host and the address, which hold for a workstation with
// nobody logged in.
void ClearUser(TZYRListRow &Row, const TZYRServerClientConnection *Slot) {
    Row.ImageIndex = Slot->ShuttedDown() ? 3 : 2;
    for (int c = ccUser; c <= ccStartDate; ++c)
        SetSub(Row, c, QString());
}

// Columns 2, 3, 4 and 7 by session type.
void WriteUser(TZYRListRow &Row, TZYRUserSession *Session) {
    // Each case writes the same four columns, with an empty text where it has no value: the row
    // copy still carries what the previous customer left there.
    switch (Session->SessionType()) {
    case stAccount: {
        TZYRUserAccount *account = Session->Account();
        SetSub(Row, ccUser, account->AccountName());
        SetSub(Row, ccNumber, QString::number(account->AccountID()));
        SetSub(Row, ccType, QStringLiteral("Compte [") + GroupName(account->Group()) + QLatin1Char(']'));
        SetSub(Row, ccTotalCredit, Seconds(account->CreditTotal()));
        break;
    }
    case stTicket: {
        TZYRUserTicket *ticket = Session->Ticket();
        SetSub(Row, ccUser, ticket->Code());
        SetSub(Row, ccNumber, QString::number(ticket->TicketID()));
        SetSub(Row, ccType, QStringLiteral("Ticket [") + GroupName(ticket->Group()) + QLatin1Char(']'));
        SetSub(Row, ccTotalCredit, QString());
        break;
    }
    case stLocalAccount: {
        TZYRUserAccount *account = Session->Account();
        SetSub(Row, ccUser, account->AccountName());
        SetSub(Row, ccNumber, QString());
        SetSub(Row, ccType, QStringLiteral("Compte local"));
        SetSub(Row, ccTotalCredit, Seconds(account->CreditTotal()));
        break;
    }
    default:
        SetSub(Row, ccUser, QString());
        SetSub(Row, ccNumber, QString());
        SetSub(Row, ccType, QStringLiteral("Aucun"));
        SetSub(Row, ccTotalCredit, QString());
        break;
    }
}

void WriteSessionState(TZYRListRow &Row, TZYRUserSession *Session) {
    if (Session->Openned()) {
        SetSub(Row, ccSession, QStringLiteral("Active"));
        Row.ImageIndex = 0;
    } else {
        SetSub(Row, ccSession, QStringLiteral("Inactive"));
        Row.ImageIndex = 1;
    }
}

// A start that is invalid or falls on day 0 of the day count stands for no start and gives an
// empty cell.
QString StartDate(TZYRUserSession *Session) {
    const QDateTime start = Session->StartDateTime();
    if (!start.isValid() || ZYRDateTime::ToDays(start) == 0)
        return QString();
    return ZYRDateTime::DateTimeToStr(start);
}

// Row Index of the list; raises the list-index error beyond it.
TZYRListRow RowAt(TZYRListViewModel *View, int Index) {
    // With three rows, indexes 0 to 2 pass and 3 raises. The error leaves RefreshView, so the
    // slots that come after it are not written in that run.
    if (Index < 0 || Index >= View->Count())
        throw EZYRException(QStringLiteral("List index out of bounds (%1)").arg(Index));
    return View->Row(Index);
}

// RowAt comes first: when the row is missing, it raises before the row or the slot has been
// changed.
void Link(TZYRListViewModel *View, int Index, TZYRServerClientConnection *Slot) {
    TZYRListRow row = RowAt(View, Index);
    row.Data = Slot;
    View->SetRow(Index, row);
    Slot->SetListItem(View);
}

// Takes the first row whose Data is the slot, or -1 when the slot was never linked to a row of
// this list.
int OwnRow(TZYRListViewModel *View, const TZYRServerClientConnection *Slot) {
    for (int i = 0; i < View->Count(); ++i)
        if (View->Row(i).Data == Slot)
            return i;
    return -1;
}
} // namespace

// ----------------------------------------------------------------- thread

TZYRCustomRefreshConnectionsView::TZYRCustomRefreshConnectionsView(TZYRListViewModel *aListView,
                                                                   bool CreateSuspended,
                                                                   TZYRCustomServerConnection *aServer)
    : QObject(nullptr) {
    if (!aListView)
        throw EZYRException(QStringLiteral("Objet vue liste invalide"));
    if (!aServer)
        throw EZYRException(QStringLiteral("Objet serveur invalide"));
    fListView = aListView;
    fServer = aServer;
    // Start only queues the work. Running it here would call the pure virtual RefreshView while
    // the derived object is not yet built.
    if (!CreateSuspended)
        Start();
}

void TZYRCustomRefreshConnectionsView::Start() {
    if (fStarted)
        return;
    fStarted = true;
    // The refresh runs on the main thread, then the object goes.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self = QPointer<TZYRCustomRefreshConnectionsView>(this)] {
            // The pointer empties itself if the object was deleted while the call waited in the
            // queue.
            if (!self)
                return;
            self->Execute();
            // A started object must therefore come from new, and its creator must not count on it
            // once the event loop has run.
            delete self.data();
        },
        Qt::QueuedConnection);
}

void TZYRCustomRefreshConnectionsView::Execute() {
    // A list or a server connection freed meanwhile: nothing to refresh.
    if (!fListView || !fServer)
        return;
    // An error let through here would go into Qt's event loop and skip the delete that follows the
    // call to Execute.
    try {
        RefreshView();
    } catch (const std::exception &) {
    }
}

// Gives a snapshot, so that position i means the same slot throughout one refresh. Places count
// from 1 among the connected slots, and a place that yields no slot is passed over.
QList<TZYRServerClientConnection *> TZYRCustomRefreshConnectionsView::ActiveConnections() const {
    QList<TZYRServerClientConnection *> list;
    const int count = fServer->GetConnectionsCount();
    for (int i = 1; i <= count; ++i)
        if (TZYRServerClientConnection *slot = fServer->GetActiveConnections(i))
            list.append(slot);
    return list;
}

// ------------------------------------------------------------ the refreshes

void TZYRRefreshConnectionsView::RefreshView() {
    TZYRListViewModel *view = fListView;
    const int rows = view->Count();
    const QList<TZYRServerClientConnection *> active = ActiveConnections();
    if (view->Tag() & c_RelinkBit) {
        for (int i = 0; i < active.size(); ++i)
            Link(view, i, active.at(i));
        // Reached only when every slot found a row. If a Link raises, the bit stays set and the
        // next whole refresh links again.
        view->SetTag(view->Tag() & ~c_RelinkBit);
    }
    for (TZYRServerClientConnection *slot : active) {
        const int index = OwnRow(view, slot);
        if (index < 0)
            continue;
        TZYRListRow row = view->Row(index);
        row.Caption = slot->RemoteHost();
        SetSub(row, ccAddress, slot->RemoteAddress());
        TZYRUserSession *session = SessionOf(slot);
        if (UserOpen(slot) && session) {
            WriteSessionState(row, session);
            SetSub(row, ccCredit, session->Credit()->CreditFormatted());
            SetSub(row, ccStartDate, StartDate(session));
            WriteUser(row, session);
        } else {
            ClearUser(row, slot);
        }
        view->SetRow(index, row);
    }
    // Surplus rows go from the bottom up, so the indexes still to be deleted stay right: with five
    // rows and three slots, rows 4 and 3 go and rows 0 to 2 are linked in slot order.
    if (rows >= active.size()) {
        for (int i = view->Count() - 1; i >= active.size(); --i)
            view->DeleteRow(i);
        for (int i = 0; i < active.size(); ++i)
            Link(view, i, active.at(i));
    }
    // An unset property reads as 0. The count runs up to 59; the refresh that would make it 60
    // puts it back to 0 and sets the bit, and the refresh after that one does the linking.
    const int tag = fServer->property(c_TagProperty).toInt() + 1;
    if (tag > 59) {
        fServer->setProperty(c_TagProperty, 0);
        view->SetTag(view->Tag() | c_RelinkBit);
    } else {
        fServer->setProperty(c_TagProperty, tag);
    }
}

// For an open user the current credit is left as it stands, since that column belongs to the
// credit refresh; without a user it is blanked with the others.
void TZYRRefreshConnectionsView_UserCnn::RefreshView() {
    TZYRListViewModel *view = fListView;
    const QList<TZYRServerClientConnection *> active = ActiveConnections();
    for (int k = 0; k < active.size(); ++k) {
        TZYRServerClientConnection *slot = active.at(k);
        TZYRListRow row = RowAt(view, k);
        TZYRUserSession *session = SessionOf(slot);
        if (UserOpen(slot) && session) {
            WriteSessionState(row, session);
            SetSub(row, ccStartDate, StartDate(session));
            WriteUser(row, session);
        } else {
            row.ImageIndex = 2;
            for (int c = ccUser; c <= ccStartDate; ++c)
                SetSub(row, c, QString());
        }
        view->SetRow(k, row);
    }
}

void TZYRRefreshConnectionsView_Credits::RefreshView() {
    TZYRListViewModel *view = fListView;
    int k = 0;
    for (TZYRServerClientConnection *slot : ActiveConnections()) {
        TZYRUserSession *session = SessionOf(slot);
        if (!UserOpen(slot) || !session)
            continue;
        TZYRListRow row = RowAt(view, k);
        SetSub(row, ccCredit, session->Credit()->CreditFormatted());
        // Other session types keep the total that WriteUser put there.
        if (session->SessionType() == stAccount)
            SetSub(row, ccTotalCredit, Seconds(session->Account()->CreditTotal()));
        view->SetRow(k, row);
        ++k;
    }
}

void TZYRRefreshConnectionsView_ClientCnn::RefreshView() {
    TZYRListViewModel *view = fListView;
    const QList<TZYRServerClientConnection *> active = ActiveConnections();
    for (int k = 0; k < active.size(); ++k) {
        TZYRServerClientConnection *slot = active.at(k);
        TZYRListRow row = RowAt(view, k);
        row.Caption = slot->RemoteHost();
        SetSub(row, ccAddress, slot->RemoteAddress());
        ClearUser(row, slot);
        view->SetRow(k, row);
    }
    // Runs from the last row upwards, because deleting a row moves those below it.
    for (int i = view->Count() - 1; i >= active.size(); --i)
        view->DeleteRow(i);
}
