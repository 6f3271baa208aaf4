/*
 * Fills the whole page with a single tab widget and no margins; it adds no tabs itself, but hands
 * the widget out through PageControlAdministration().
 */
#include "TabSheetAdministration.h"

#include <QTabWidget>
#include <QVBoxLayout>

TTabSheetAdministration::TTabSheetAdministration(TZYRConsole *aConsole, QWidget *aParent)
    : TZYRConsolePage(aConsole, QStringLiteral("TabSheetAdministration"), aParent), fPages(new QTabWidget(this)) {
    fPages->setObjectName(QStringLiteral("PageControlAdministration"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(fPages);
}
