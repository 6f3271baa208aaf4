#pragma once
// The reports page ("Etats"): the till, cashier and period reports of the
// cash journal, previewed then printed, saved or exported; and the last
// 200 operations of the journal.
#include "ZYRConsolePage.h"
#include "ZYRReportDocument.h"

#include <QAbstractTableModel>
#include <QList>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeView;
class TZYRReportPreview;
struct TZYRReportOperation;

// The last journal operations: "N°", "Date", "Valeur", "Intitulé".
class TZYRReportsHistoricModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetRows(const QList<TZYRReportOperation> &aRows);
    int rowCount(const QModelIndex &aParent = QModelIndex()) const override;
    int columnCount(const QModelIndex &aParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &aIndex, int aRole = Qt::DisplayRole) const override;
    QVariant headerData(int aSection, Qt::Orientation aOrientation, int aRole = Qt::DisplayRole) const override;

private:
    QList<QStringList> fRows;
};

class TTabSheetReports : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetReports(TZYRConsole *aConsole, QWidget *aParent = nullptr);

    void InitPage() override;
    // The lists of tills and cashiers and the last operations, where they
    // were read, are read again.
    void DataBaseOpened() override;

    // The till report of one till (the cash desk shows it when it closes a till).
    void ShowCashReport(quint32 aTillID);

    // The last report previewed.
    const TZYRReportDocument &LastReport() const { return fLastReport; }
    // Called with each preview before it is shown (tests drive it from here);
    // a long period report's preview comes first with its first page alone,
    // then again with the whole report.
    std::function<void(TZYRReportPreview &)> OnPreview;

    QRadioButton *RadioButtonReportCashes = nullptr;
    QComboBox *ComboBoxReportsCashes = nullptr;
    QPushButton *ButtonReportsRefreshCashesList = nullptr;
    QCheckBox *CheckBoxReportAllCashes = nullptr;
    QCheckBox *CheckBoxReportsDetailled = nullptr;
    QRadioButton *RadioButtonReportCashiers = nullptr;
    QComboBox *ComboBoxReportsCashiers = nullptr;
    QPushButton *ButtonReportsRefreshCashiersList = nullptr;
    QCheckBox *CheckBoxReportsAllCashiers = nullptr;
    QDateEdit *DateTimePickerReportsStartCashiers = nullptr;
    QDateEdit *DateTimePickerReportsEndCashiers = nullptr;
    QRadioButton *RadioButtonReportPeriod = nullptr;
    QCheckBox *CheckBoxReportsGlobalPeriod = nullptr;
    QDateEdit *DateTimePickerReportsStartPeriod = nullptr;
    QDateEdit *DateTimePickerReportsEndPeriod = nullptr;
    QPushButton *ButtonReportsExecute = nullptr;
    QTreeView *ListViewReportsHistoric = nullptr;
    TZYRReportsHistoricModel *HistoricModel = nullptr;
    QPushButton *ButtonReportsRefreshHistoric = nullptr;
    QProgressBar *GaugeReports = nullptr; // the history reload, and the rows of a report being read

public slots:
    void ButtonReportsExecuteClick();
    void ButtonReportsRefreshCashesListClick();
    void ButtonReportsRefreshCashiersListClick();
    void ButtonReportsRefreshHistoricClick();
    void CheckBoxReportAllCashesClick();
    void CheckBoxReportsAllCashiersClick();
    void CheckBoxReportsGlobalPeriodClick();
    void ActionReportCashesExecute();
    void ActionReportsCashiersExecute();
    void ActionReportsPeriodExecute();

private:
    void BuildWidgets();
    bool DataBaseReady(const QString &aText);
    using TBuild = std::function<void(TZYRReportDocument &)>;
    // Runs a report: reads its rows, lays them out, previews them; an
    // error shows its text. When aBuild makes a partial document (its first
    // page), aRest makes the whole one once the preview shows that page.
    void RunReport(const TBuild &aBuild, const TBuild &aRest = {});
    // Moves the gauge while a report's rows are read.
    std::function<void(int, int)> ReadProgress();
    void Preview(const TZYRReportDocument &aDocument, const TBuild &aRest = {});

    TZYRReportDocument fLastReport;
};
