#pragma once
// The saved-report viewer's only window: the report preview over an empty
// A4 page, with its own "Ouvrir" button to load a saved report.
#include "ZYRReportPreview.h"

class TQuickReportView : public TZYRReportPreview {
    Q_OBJECT
public:
    explicit TQuickReportView(QWidget *aParent = nullptr);
};
