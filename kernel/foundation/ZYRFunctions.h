#pragma once
// The kernel's free routines: credit text, the fields of a packed hour
// formula, choice and number conversion, web addresses, browser and folder
// windows, the foreground window, the desktop toggle, exiting the system,
// system folders, the programs started with the session, clearing item
// lists, and the list-view files (".lvf" and the INI form).
//
// Everything that reaches the operating system goes through the facilities
// of ZYRPlatform.h, so tests can script it.
#include <QAbstractItemModel>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "ZYRListViewModel.h"
#include "ZYRPlatform.h"

using ZYRPlatform::TZYRWindowHandle;

// Window classes, compared in lower case (see ZYRPlatform.h for what they
// are on Linux).
inline const QString c_CabinetWClass = QStringLiteral("cabinetwclass");
inline const QString c_IEFrame = QStringLiteral("ieframe");
inline const QString c_MozillaClass = QStringLiteral("mozillawindowclass");
inline const QString c_AvantBrowserClass = QStringLiteral("tfrmavantbrowser");
inline const QString c_AvantBrowserUnicodeClass = QStringLiteral("tfrmavantbrowser.unicodeclass");
inline const QString c_FirefoxClass = QStringLiteral("mozillauiwindowclass");
inline const QString c_GoogleChrome = QStringLiteral("chrome_widgetwin_0");
inline const QString c_Operaclass = QStringLiteral("opera");
inline const QString c_IEUrlsKey = QStringLiteral("\\Software\\Microsoft\\Internet Explorer\\TypedURLs");
inline const QString c_DesktopScf = QStringLiteral("[Shell]\r\nCommand=2\r\nIconFile=Client.exe,1\r\n[Taskbar]\r\nCommand=ToggleDesktop");

// ------------------------------------------------- credit and hour formula

// "%.2uh%.2um%.2us" of hours (not capped), minutes and seconds.
QString CreditFormatted(quint32 Seconds);
// "hh?mm?ss?" (exactly 9 characters) back to seconds; 0 otherwise.
quint32 UnformatCredit(const QString &Text);
qint32 GetStartDay(qint32 HourFormula);
qint32 GetStartHour(qint32 HourFormula);
qint32 GetEndDay(qint32 HourFormula);
qint32 GetEndHour(qint32 HourFormula);

// ------------------------------------------------------- values and choice

// The whole number of Text; 0 when it is not one (the empty text included).
qint32 NValue(const QString &Text);

inline quint8 IIF(bool Condition, quint8 A, quint8 B) { return Condition ? A : B; }
inline bool IIF(bool Condition, bool A, bool B) { return Condition ? A : B; }
inline qint32 IIF(bool Condition, qint32 A, qint32 B) { return Condition ? A : B; }
inline quint32 IIF(bool Condition, quint32 A, quint32 B) { return Condition ? A : B; }
inline QDateTime IIF(bool Condition, const QDateTime &A, const QDateTime &B) { return Condition ? A : B; }
inline QString IIF(bool Condition, const QString &A, const QString &B) { return Condition ? A : B; }

// ------------------------------------------------ windows, browsers, keys

// Opens a web address in the default browser. Only web addresses (http,
// https; a bare "www.host/..." is taken as http) are opened: anything else
// (a local file, a program, another scheme) raises EZYRInvalidValue and
// nothing is opened. With UseIE, a browser that cannot be started raises
// too; without it the browser's answer is not examined.
void OpenUrl(const QString &Url, bool UseIE = false);

// The window-handle list that a window enumeration fills and empties. One
// enumeration runs at a time (CloseAllNavigators, the workstation's browser
// closer): a TZYRWindowEnumeration holds the list from its creation, which
// fills it with every top-level window through WinEnumProc, to its end,
// which empties it. The list itself is guarded: reading it, or appending
// through WinEnumProc, is safe from any thread.
QList<TZYRWindowHandle> WinHandles();
// Appends Window to the list; True (go on with the next window).
bool WinEnumProc(TZYRWindowHandle Window, qintptr Param);

class TZYRWindowEnumeration {
public:
    TZYRWindowEnumeration();
    ~TZYRWindowEnumeration();
    TZYRWindowEnumeration(const TZYRWindowEnumeration &) = delete;
    TZYRWindowEnumeration &operator=(const TZYRWindowEnumeration &) = delete;
    // The windows collected at creation, in enumeration order.
    QList<TZYRWindowHandle> Handles() const { return fHandles; }

private:
    QList<TZYRWindowHandle> fHandles;
};

// The window's class name in lower case, read as into a buffer of 128
// characters; False when it cannot be read.
bool LowerClassName(TZYRWindowHandle Window, QString &Name);

// Asks every browser window ("ieframe", "mozillawindowclass", any class
// containing "tfrmavantbrowser") to close; the number of requests delivered.
int CloseAllNavigators();
// Asks every window of the class to close, and goes on while one is left.
// Each window is asked once; the routine waits at most TimeoutMs for the
// asked windows to go (one behind a confirmation box may stay).
int CloseAllInternetExplorer(int TimeoutMs = 5000);
int CloseAllExplorer(int TimeoutMs = 5000);
bool ForceForegroundWindow(TZYRWindowHandle Window);
void MinimizeForegroundWindow(TZYRWindowHandle Window);
// Writes Folder + "/Min.scf" (when missing) and has the shell open it, which
// toggles the desktop.
bool ShowDesktop(const QString &Folder);
bool CtrlDown();
bool ShiftDown();
bool AltDown();

// ------------------------------------------------------------------ system

bool SetPrivilege(const QString &Name, bool Enable);
// Flags: ZYRPlatform::TZYRExitFlag bits.
bool WinExit(quint8 Flags);
// Raise EZYRException with the system's message when there is no folder.
QString GetWindowsDir();
QString GetSystemDir();
QString GetWindowsDir(const QString &Default);
QString GetSystemDir(const QString &Default);
// The empty text when there is none; a failure while reading raises.
QString GetProgramFilesDir();
QString GetProgramFilesDir(const QString &Default);
// The text after the last "/" or "\" of Path; Path when it has none.
QString GetLastDirectory(const QString &Path);
// The addresses typed in the browser, kept under c_IEUrlsKey of the current
// user as "url1", "url2", ...: List gets them in turn up to the first empty
// or missing one. False when List is null.
bool GetIEHistoryList(QStringList *List);
// Start the programs of the session's start-up lists (every user's, the
// current user's).
void LM_Run();
void CU_Run();
// Open every shortcut of the start-up folders.
void AllUsersStartUp();
void UserStartUp();
inline void LM_RunOnce() {}
inline void CU_RunOnce() {}
inline void LM_RunOnceEx() {}
inline void CU_RunOnceEx() {}

// ---------------------------------------------------------------- controls

// The item list of a combo box or list box (its model()): from the last item
// to the first, frees the object attached to the item (a QObject pointer
// held under Qt::UserRole) and clears the slot, then removes every item.
// False when anything raised or when there is no list.
bool ClearComboBox(QAbstractItemModel *Items);
bool ClearListBox(QAbstractItemModel *Items);

// ---------------------------------------------------------- list-view files

// Writes every row to FileName (".lvf": UTF-16LE texts, little-endian
// counts), replacing the file. A list the format cannot hold (more than
// 65535 rows or sub-items in a row, a text longer than 65535 code units)
// raises EZYRInvalidValue before anything is written.
void SauverListViewDansFichier(const TZYRListViewModel *ListView, const QString &FileName);
// Replaces the rows with those of the file. A missing file, a wrong
// signature or a file that ends inside a row raises, and the rows stay as
// they were.
void ChargerListViewDuFichier(TZYRListViewModel *ListView, const QString &FileName);
// The INI form: section = row number, key = column number.
void SaveListViewItems(TZYRListViewModel *ListView, const QString &FileName, bool ClearAfter);
void LoadListViewItems(TZYRListViewModel *ListView, const QString &FileName, bool ClearBefore);
