#include "View_QuickReport.h"

TQuickReportView::TQuickReportView(QWidget *aParent) : TZYRReportPreview(aParent) {
    setObjectName(QStringLiteral("TQuickReportView"));
    SetCaption(QStringLiteral("statview"));
    SetAllowOpen(true);
    // Until a file is opened: one empty A4 portrait page, nothing to save.
    ShowEmptyPage(c_ReportA4Portrait);
}
