#pragma once
// The three cash-journal reports, laid out as banded report documents
// (A4 portrait, one column):
//  - TfrmCashesReport: per till, sub-totals per rubric, till total;
//  - TfrmCashiersReport: per cashier, cashier total;
//  - TfrmPeriodsReport: every row under a title, grand total.
// Rows come from the database reads of the reports, already in the order
// of their groups; the reports keep them and draw a page when it is shown.
#include "ZYRDataBase.h"
#include "ZYRReportDocument.h"

#include <QList>
#include <QString>

class TfrmCashesReport {
public:
    static inline const QString c_Caption = QStringLiteral("CASHES REPORT");
    // Detailed: rubric headers, rows and column labels; otherwise only the
    // totals per rubric and per till.
    bool Detailed = true;
    void Prepare(TZYRReportDocument &Document, TZYRReportRows Rows) const;
};

class TfrmCashiersReport {
public:
    static inline const QString c_Caption = QStringLiteral("CASHIERS REPORTS");
    void Prepare(TZYRReportDocument &Document, TZYRReportRows Rows) const;
};

class TfrmPeriodsReport {
public:
    static inline const QString c_Caption = QStringLiteral("PERIOD REPORTS");
    // Rows enough for the first page, read before the rest of a long period.
    static constexpr int c_FirstRows = 256;
    QString QRLabelTitle;
    void Prepare(TZYRReportDocument &Document, TZYRReportRows Rows) const;
    // The first page alone from the first rows of the report (more follow):
    // the document is partial until Prepare gives it every row. False when
    // the rows do not fill the first page (the document is left empty).
    bool PrepareFirstPage(TZYRReportDocument &Document, TZYRReportRows FirstRows) const;

private:
    bool Plan(TZYRReportDocument &Document, TZYRReportRows Rows, bool RowsFollow) const;
};
