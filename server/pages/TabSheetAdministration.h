#pragma once
// The administration page ("Administration et configuration"): the second
// page control PageControlAdministration, whose pages are the groups,
// bonus, workstation settings, database, settings and price pages.
#include "ZYRConsolePage.h"

class QTabWidget;

class TTabSheetAdministration : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetAdministration(TZYRConsole *aConsole, QWidget *aParent = nullptr);
    QTabWidget *PageControlAdministration() const { return fPages; }

private:
    QTabWidget *fPages;
};
