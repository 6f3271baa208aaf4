#pragma once
// Who may do what at the console: the one table that turns the rights of
// the console user's group into enabled actions, visible tabs and enabled
// widgets. The console object applies it after every login (fail closed: every
// governed action, tab and widget is switched off first, then the user's
// rights switch theirs on; a failure leaves them all off).
//
// A tab hidden by the table also switches off its page and the menu actions
// that work on that page (TabActions), whatever their own right says.
//
// For page authors: a new action governed by a right goes into the rule of
// that right here (by objectName); an action that belongs to a page goes
// into TabActions under the page's objectName. Never enable a governed
// action yourself: use TZYRConsole::SetActionState, which keeps the rights.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "ZYRCommon.h"

struct TZYRRightRule {
    TZYRUserRight Right = urNone;
    QStringList Actions; // action objectNames
    QStringList Tabs;    // page objectNames (TabSheetSells ...)
    QStringList Widgets; // other widgets, by objectName, searched in the console's pages
};

// The rules, in the order they are applied.
const QList<TZYRRightRule> &ZYRConsoleRights();
// Tab page objectName -> the actions that work on that page.
const QMap<QString, QStringList> &ZYRTabActions();
