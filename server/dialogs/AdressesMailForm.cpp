/*
 * Lists the accounts' names and e-mail addresses and saves the addresses as text. Each show event
 * reads the rows again from the console's database into TZYRMailsModel, which the grid displays.
 * The save button takes those same rows from the model, whatever is selected in the grid, turns
 * them into lines with MailLines and hands these to SaveLines for encoding and writing. Both
 * helpers are static and work on their arguments alone, so they can be used without a dialog.
 */
#include "AdressesMailForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTableView>
#include <QVBoxLayout>

#include "ZYRConsole.h"
#include "ZYRAnsiCodec.h"
#include "ZYRErrorLogger.h"
#include "ZYRGuard.h"
#include "ZYRMessages.h"

using namespace ZYRMessages;

// ------------------------------------------------------------- model

void TZYRMailsModel::SetRows(QList<TZYRMailRow> aRows) {
    // The reset pair must bracket the swap: attached views then drop their indexes to the old
    // rows, and with them the grid's selection and current cell.
    beginResetModel();
    fRows = std::move(aRows);
    endResetModel();
}

// A valid parent is a cell, and cells have no children here: answering 0 keeps the table flat.
int TZYRMailsModel::rowCount(const QModelIndex &aParent) const { return aParent.isValid() ? 0 : int(fRows.size()); }
int TZYRMailsModel::columnCount(const QModelIndex &aParent) const { return aParent.isValid() ? 0 : 3; }

QVariant TZYRMailsModel::data(const QModelIndex &aIndex, int aRole) const {
    if (aRole != Qt::DisplayRole || !aIndex.isValid() || aIndex.row() >= fRows.size())
        return {};
    const TZYRMailRow &r = fRows.at(aIndex.row());
    switch (aIndex.column()) {
    case 0:
        return r.AccountName;
    case 1:
        return r.Name;
    default:
        return r.Email;
    }
}

QVariant TZYRMailsModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const {
    if (aRole != Qt::DisplayRole || aOrientation != Qt::Horizontal)
        return {};
    static const QStringList captions = {QStringLiteral("AccountName"), QStringLiteral("Nom"), QStringLiteral("Email")};
    return captions.value(aSection);
}

// ------------------------------------------------------------ dialog

TfrmMailAdresses::TfrmMailAdresses(TZYRConsole *aConsole, QWidget *aParent) : QDialog(aParent), fConsole(aConsole) {
    setObjectName(QStringLiteral("frmMailAdresses"));
    setWindowTitle(QStringLiteral("Adresses e-mail"));
    resize(560, 420);
    fModel = new TZYRMailsModel(this);
    DBGridMails = new QTableView(this);
    DBGridMails->setObjectName(QStringLiteral("DBGridMails"));
    DBGridMails->setModel(fModel);
    DBGridMails->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGridMails->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGridMails->horizontalHeader()->setStretchLastSection(true);
    ComboBoxEncoding = new QComboBox(this);
    ComboBoxEncoding->setObjectName(QStringLiteral("ComboBoxEncoding"));
    // The order must match TZYRTextEncoding, because Button1Click casts the chosen index straight
    // to that enum: index 1 is teUtf8.
    ComboBoxEncoding->addItems({QStringLiteral("ANSI"), QStringLiteral("UTF-8"), QStringLiteral("Unicode")});
    Button1 = new QPushButton(QStringLiteral("&Sauvegarder"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setToolTip(QStringLiteral("sauvegarder la liste des e-mails dans un fichier"));
    ButtonPrint = new QPushButton(QStringLiteral("&Imprimer"), this);
    ButtonPrint->setObjectName(QStringLiteral("ButtonPrint"));
    ButtonPrint->hide();
    ButtonClose = new QPushButton(QStringLiteral("&Fermer"), this);
    ButtonClose->setObjectName(QStringLiteral("ButtonClose"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(QStringLiteral("Encodage :"), this));
    buttons->addWidget(ComboBoxEncoding);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(ButtonPrint);
    buttons->addWidget(ButtonClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(DBGridMails);
    layout->addLayout(buttons);
    ZYRGuard::Connect(Button1, &QPushButton::clicked, this, QStringLiteral("TfrmAdresses.Button1Click"),
                      [this]() { Button1Click(); });
    connect(ButtonClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmMailAdresses::showEvent(QShowEvent *aEvent) {
    QDialog::showEvent(aEvent);
    FormActivate();
}

void TfrmMailAdresses::FormActivate() {
    try {
        fModel->SetRows(fConsole->DataBase()->MailList());
    } catch (const std::exception &e) {
        // Rows from an earlier reading are dropped, so that after a failure the save button cannot
        // write an outdated list.
        fModel->SetRows({});
        if (fConsole->ErrorLogger())
            fConsole->ErrorLogger()->LogError(ZYRGuard::ExceptionText(e), QStringLiteral("AdressesMailForm"),
                                             QStringLiteral("TfrmAdresses.FormActivate"), QStringLiteral("Display exit"));
        Dialog(this, QStringLiteral("Erreur lors de la lecture des mails"), miWarning);
    }
}

QStringList TfrmMailAdresses::MailLines(const QList<TZYRMailRow> &aRows) {
    QStringList lines;
    for (const TZYRMailRow &r : aRows)
        lines << r.Email + QLatin1Char(',');
    // The size test keeps the comma of a lone address and avoids calling last() on an empty list.
    // Emails A and B give "A," and "B"; A alone gives "A,".
    if (lines.size() > 1)
        lines.last().chop(1);
    return lines;
}

bool TfrmMailAdresses::SaveLines(const QString &aFileName, const QStringList &aLines, TZYRTextEncoding aEncoding) {
    QString text;
    for (const QString &line : aLines)
        text += line + QStringLiteral("\r\n");
    // The whole content is built in memory first, so one comparison with its size tells whether
    // the write was complete. An empty list still yields a file, in UTF-8 the three mark bytes
    // alone.
    QByteArray bytes;
    switch (aEncoding) {
    case teAnsi:
        bytes = ZYRAnsi::Encode(text);
        break;
    case teUtf8:
        bytes = QByteArray("\xEF\xBB\xBF") + text.toUtf8();
        break;
    case teUnicode:
        // Low byte first, as the mark FF FE announces: é (U+00E9) becomes E9 00. A character
        // beyond U+FFFF is two QChars and so takes four bytes.
        bytes = QByteArray("\xFF\xFE", 2);
        for (QChar ch : std::as_const(text)) {
            bytes.append(char(ch.unicode() & 0xFF));
            bytes.append(char(ch.unicode() >> 8));
        }
        break;
    }
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so an early
    // return leaves an existing file of that name as it was.
    QSaveFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

void TfrmMailAdresses::Button1Click() {
    // The dialog adds ".txt" to a bare name itself, before it asks whether
    // an existing file may be replaced.
    const QString file = SaveFileName(this, QString(), QString(),
                                      QStringLiteral("Fichiers texte (*.txt);;Tous les fichiers (*.*)"),
                                      QStringLiteral("txt"));
    if (file.isEmpty())
        return;
    const QModelIndex current = DBGridMails->currentIndex();
    DBGridMails->setUpdatesEnabled(false);
    const bool saved = SaveLines(file, MailLines(fModel->Rows()), TZYRTextEncoding(ComboBoxEncoding->currentIndex()));
    DBGridMails->setCurrentIndex(current);
    DBGridMails->setUpdatesEnabled(true);
    // Told only once the grid's updates are on again, so that it can repaint behind the message.
    if (!saved)
        Dialog(this, QStringLiteral("Impossible d'écrire le fichier ") + file, miWarning);
}
