#pragma once
// The console's list of connected workstations: one row per connected slot
// of the server connection, in slot order, with nine columns (machine,
// address, user, number, type, session, current credit, total credit, start
// date), a state image and an info tip. A row stands for one slot during one
// connection of it (the slot and its connection number), never for a
// position: a refresh removes the rows of slots that went or were taken by
// another workstation and inserts the newcomers at their place, so views,
// selections and commands follow the workstation, not the line.
//
// The report view and the icon view show the same model; the icon view
// shows column 0 with its state image.
#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QString>
#include <QVector>
#include <array>

#include "ZYRServerConnection.h"

// A workstation as it was when a command was aimed at it: its slot and the
// slot's connection number. Live() gives the slot only while that same
// connection lasts; a slot that was freed or taken by another workstation
// meanwhile gives null, so the command reaches nobody.
struct TZYRConnectionTarget {
    QPointer<TZYRServerClientConnection> Slot;
    quint64 Serial = 0;

    TZYRConnectionTarget() = default;
    explicit TZYRConnectionTarget(TZYRServerClientConnection *aSlot);
    TZYRServerClientConnection *Live() const;
    bool IsNull() const { return Slot.isNull(); }
};

class TZYRConnectionsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn : int {
        ccMachine, ccAddress, ccUser, ccNumber, ccType, ccSession, ccCredit, ccTotalCredit, ccStartDate, ccCount
    };
    // State images.
    enum TState : int { siSessionOpen, siUserConnected, siNoUser, siShuttedDown, siNew, siCount };
    // The state image of a row under Qt::DisplayRole of column 0 is given by
    // this role.
    static constexpr int StateRole = Qt::UserRole;

    explicit TZYRConnectionsModel(QObject *aOwner = nullptr);

    void SetServer(TZYRServerConnection *aServer);
    TZYRServerConnection *Server() const { return fServer; }

    // A workstation that just connected: its row (host name, address, "-"
    // elsewhere, state image 4) at its slot's place, until the next refresh.
    void AddConnection(TZYRServerClientConnection *aSlot);
    // The row of a slot that went.
    void RemoveConnection(TZYRServerClientConnection *aSlot);
    // Rows for the connected slots, in slot order, with their current texts
    // and images; only rows that changed are reported to the views.
    void Refresh();

    // The workstation of row aRow (null target outside the list).
    TZYRConnectionTarget Target(int aRow) const;
    // The row of a slot's current connection; -1 when it has none.
    int RowOf(const TZYRServerClientConnection *aSlot) const;
    QString Text(int aRow, int aColumn) const;
    int State(int aRow) const;
    // The nine lines of a row's info tip ("Machine........" + text ...).
    QString Hint(int aRow) const;

    static QStringList Captions();
    static QIcon StateIcon(int aState);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct TRow {
        TZYRServerClientConnection *Slot = nullptr;
        int SlotNumber = 0;
        quint64 Serial = 0;
        std::array<QString, ccCount> Texts;
        int State = siNew;
        bool operator==(const TRow &) const = default;
    };
    void Fill(TRow &aRow);
    // The start date's text; formatting dates is the dearest part of a
    // refresh, and a session's start does not change.
    QString StartText(const QDateTime &aStart);
    // Where a row for slot number aSlotNumber belongs.
    int InsertPosition(int aSlotNumber) const;

    QPointer<TZYRServerConnection> fServer;
    QVector<TRow> fRows;
    QHash<qint64, QString> fStartTexts;
};
