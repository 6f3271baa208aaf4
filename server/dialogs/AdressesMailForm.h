#pragma once
// The e-mail addresses dialog ("Adresses e-mail"): the accounts' addresses
// in a read-only grid, saved to a text file as one "address," per line (the
// last line without its comma) in the encoding chosen beside the button.
#include <QAbstractTableModel>
#include <QDialog>

#include "ZYRDataBase.h"

class QComboBox;
class QPushButton;
class QTableView;
class TZYRConsole;

class TZYRMailsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetRows(QList<TZYRMailRow> aRows);
    const QList<TZYRMailRow> &Rows() const { return fRows; }
    int rowCount(const QModelIndex &aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex &aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &aIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole = Qt::DisplayRole) const override;

private:
    QList<TZYRMailRow> fRows;
};

class TfrmMailAdresses : public QDialog {
    Q_OBJECT
public:
    enum TZYRTextEncoding { teAnsi, teUtf8, teUnicode };

    explicit TfrmMailAdresses(TZYRConsole *aConsole, QWidget *aParent = nullptr);

    // The lines saved for these addresses: each followed by ",", the last
    // one without it when there are several.
    static QStringList MailLines(const QList<TZYRMailRow> &aRows);
    // Writes the lines, each ended by CR LF, in the encoding (UTF-8 and
    // Unicode files start with their byte-order mark). False on failure.
    static bool SaveLines(const QString &aFileName, const QStringList &aLines, TZYRTextEncoding aEncoding);

    void FormActivate();
    void Button1Click();
    TZYRMailsModel *Model() const { return fModel; }

protected:
    void showEvent(QShowEvent *aEvent) override;

private:
    TZYRConsole *fConsole;
    TZYRMailsModel *fModel;
    QTableView *DBGridMails;
    QComboBox *ComboBoxEncoding;
    QPushButton *Button1, *ButtonClose, *ButtonPrint;
};
