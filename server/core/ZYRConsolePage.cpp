/*
 * Ties a page to the console and to the tabs around it. Construction registers the page and, when
 * the console has a database component, has each opening of it call DataBaseOpened inside the
 * guard. The tabs and the parent page are not stored: they are looked up through the parent
 * widgets at each call.
 */
#include "ZYRConsolePage.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QTabWidget>

#include "ZYRConsole.h"
#include "ZYRDataBase.h"
#include "ZYRGuard.h"

namespace {
// The tabs whose sheet the page is.
QTabWidget *Tabs(const QWidget *aPage) {
    // QTabWidget keeps its sheets in an inner stack, so it is never the direct parent. The nearest
    // one decides alone: a widget deeper inside a sheet has index -1 there and gets null, without
    // a try at outer tabs.
    for (QWidget *w = aPage->parentWidget(); w; w = w->parentWidget())
        if (auto *tabs = qobject_cast<QTabWidget *>(w))
            return tabs->indexOf(const_cast<QWidget *>(aPage)) >= 0 ? tabs : nullptr;
    return nullptr;
}
} // namespace

void ZYRAddToMenu(QMenu *aMenu, const TZYRConsole *aConsole, const QList<const char *> &aEntries) {
    for (const char *entry : aEntries) {
        if (QByteArrayView(entry) == "-")
            aMenu->addSeparator();
        else
            aMenu->addAction(aConsole->Action(QString::fromLatin1(entry)));
    }
}

TZYRConsolePage::TZYRConsolePage(TZYRConsole *aConsole, const QString &aName, QWidget *aParent)
    : QWidget(aParent), fConsole(aConsole) {
    setObjectName(aName);
    // Only the base class is built at this point, so AddPage cannot reach the derived page's
    // overrides.
    fConsole->AddPage(this);
    if (TZYRDataBase *db = fConsole->DataBase())
        ZYRGuard::Connect(db, &TZYRDataBase::Opened, this, QStringLiteral("TfrmServer.") + aName + QStringLiteral("DataBaseOpened"),
                          [this] { DataBaseOpened(); });
}

TZYRConsolePage *TZYRConsolePage::ParentPage() const {
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *page = qobject_cast<TZYRConsolePage *>(w))
            return page;
    return nullptr;
}

bool TZYRConsolePage::CurrentPage() const {
    const QTabWidget *tabs = Tabs(this);
    return tabs && tabs->currentWidget() == this;
}

void TZYRConsolePage::ShowPage() {
    if (QTabWidget *tabs = Tabs(this))
        tabs->setCurrentWidget(this);
}

void ZYRFitTariffList(QComboBox *aList) {
    aList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // 17 characters: 9 for the time, 3 for the dash and its spaces, 5 for the price.
    aList->setMinimumContentsLength(int(QStringLiteral("00h00m00s - 00000").size()));
    aList->setSizePolicy(QSizePolicy::Minimum, aList->sizePolicy().verticalPolicy());
}
