/*
 * Collects free helper functions for credit and hour values, windows and browsers, system folders
 * and startup entries, item models and list-view files. Desktop and system work goes through the
 * platform interfaces (Windows, Shell, Power, Folders, Autostart), so these functions hold the
 * decisions and not the system calls. The state they share is one list of window handles:
 * WinEnumProc fills it, and the end of a TZYRWindowEnumeration empties it. List views have two
 * separate file formats: a binary one, checked in full before anything is replaced, and an INI
 * one, written and read cell by cell.
 */
#include "ZYRFunctions.h"
#include "ZYRCredit.h"
#include "ZYRException.h"
#include "ZYRIniFile.h"
#include "ZYRRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <QtEndian>

using namespace ZYRPlatform;

// ------------------------------------------------- credit and hour formula

QString CreditFormatted(quint32 Seconds) {
    // 3725 seconds give the parts 1, 2 and 5: hours, then the minutes left, then the seconds left.
    return ZYRCreditText::FormatUnsigned(c_DefaultCreditFormat,
                                         {Seconds / 3600, (Seconds % 3600) / 60, Seconds % 60});
}

// Reads two digits at positions 0, 3 and 6 of a nine-character text; the characters at 2, 5 and 8
// are not looked at. With 01, 02 and 05 there, the result is 3600 + 120 + 5 = 3725. Any other
// length or a non-digit gives 0, which a caller cannot tell from a credit of zero. Minutes and
// seconds above 59 are accepted and simply added up.
quint32 UnformatCredit(const QString &Text) {
    if (Text.size() != 9)
        return 0;
    bool okH = false, okM = false, okS = false;
    // Two characters each; a sign, a blank or a digit of another script
    // is not a digit.
    auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    auto part = [&](int From, bool &Ok) -> quint32 {
        const QString p = Text.mid(From, 2);
        Ok = digit(p.at(0)) && digit(p.at(1));
        return Ok ? p.toUInt() : 0;
    };
    const quint32 h = part(0, okH), m = part(3, okM), s = part(6, okS);
    if (!okH || !okM || !okS)
        return 0;
    return h * 3600 + m * 60 + s;
}

// The four getters unpack one integer: start day in bits 0-2, start hour in bits 3-7, end day in
// bits 8-10, end hour in bits 11-15. Day 1 hour 8 to day 5 hour 18 is 1 + 64 + 1280 + 36864 =
// 38209. The masks drop higher bits but check no range: an hour field can hold up to 31.
qint32 GetStartDay(qint32 HourFormula) { return HourFormula & 7; }
qint32 GetStartHour(qint32 HourFormula) { return (quint32(HourFormula) >> 3) & 31; }
qint32 GetEndDay(qint32 HourFormula) { return (quint32(HourFormula) >> 8) & 7; }
qint32 GetEndHour(qint32 HourFormula) { return (quint32(HourFormula) >> 11) & 31; }

// ------------------------------------------------------- values and choice

qint32 NValue(const QString &Text) {
    // A text that does not convert counts as 0, so the caller cannot tell it from a written "0".
    try {
        return ZYRText::ToInt32(Text);
    } catch (const EConvertError &) {
        return 0;
    }
}

// ------------------------------------------------ windows, browsers, keys

namespace {
// A bare host name with a path ("www.exemple.fr/tarifs") is a web address
// without its scheme.
QString WebAddressOf(const QString &Url) {
    const QString u = Url.trimmed();
    if (u.contains(QLatin1String("://")) || u.isEmpty())
        return u;
    // Paths, texts with a blank and texts with a colon are returned without a scheme; whether they
    // may be opened is left to the check in OpenUrl.
    if (u.startsWith(QLatin1Char('/')) || u.startsWith(QLatin1Char('.')) || u.startsWith(QLatin1Char('~')) ||
        u.contains(QLatin1Char('\\')) || u.contains(QLatin1Char(' ')) || u.contains(QLatin1Char(':')))
        return u;
    const QString host = u.section(QLatin1Char('/'), 0, 0);
    if (!host.contains(QLatin1Char('.')))
        return u;
    return QStringLiteral("http://") + u;
}

// Held for the whole life of a TZYRWindowEnumeration, so that two enumerations never mix their
// handles in the shared list. HandlesMutex is held just for each access to that list, and is taken
// after this one, never before it.
QMutex &EnumerationMutex() {
    static QMutex m;
    return m;
}
QMutex &HandlesMutex() {
    static QMutex m;
    return m;
}
QList<TZYRWindowHandle> &HandlesList() {
    static QList<TZYRWindowHandle> list;
    return list;
}

// The first top-level window whose class equals ClassName (any case) and,
// when Title is given, whose caption equals it.
TZYRWindowHandle FindTopLevelWindow(const QString &ClassName, const QString *Title = nullptr) {
    IZYRWindows &w = Windows();
    for (TZYRWindowHandle h : w.TopLevelWindows()) {
        QString cls;
        if (!LowerClassName(h, cls) || cls != ClassName.toLower())
            continue;
        // A null Title accepts any caption, while a pointer to an empty string accepts only
        // windows without a caption.
        if (Title && w.Caption(h) != *Title)
            continue;
        return h;
    }
    return 0;
}

// Asks every top-level window of the class to close, then waits until none is left or the time is
// up, blocking the calling thread. ClassName must already be in lower case, since it is compared
// as given with a lowered name. The result counts the close requests that were accepted, not the
// windows that went away.
int CloseAllOfClass(const QString &ClassName, int TimeoutMs) {
    IZYRWindows &w = Windows();
    QSet<TZYRWindowHandle> asked;
    QElapsedTimer clock;
    clock.start();
    int count = 0;
    for (;;) {
        TZYRWindowHandle next = 0;
        bool anyLeft = false;
        for (TZYRWindowHandle h : w.TopLevelWindows()) {
            QString cls;
            if (!LowerClassName(h, cls) || cls != ClassName)
                continue;
            anyLeft = true;
            // A window is asked once, even when it stays open or the request fails; asking again
            // at each turn would inflate the count and keep the loop from ever reaching its time
            // check.
            if (!asked.contains(h)) {
                next = h;
                break;
            }
        }
        if (next) {
            asked.insert(next);
            if (w.PostClose(next))
                ++count;
            // The windows are listed afresh after each request, because closing one may take
            // others with it or open new ones. The time limit is looked at only once no unasked
            // window remains.
            continue;
        }
        if (!anyLeft || clock.elapsed() >= TimeoutMs)
            break;
        QThread::msleep(20);
    }
    return count;
}
} // namespace

void OpenUrl(const QString &Url, bool UseIE) {
    const QString address = WebAddressOf(Url);
    // The check is made on the completed address, while the message quotes the text as the caller
    // gave it.
    if (!IsWebAddress(address))
        throw EZYRInvalidValue(QStringLiteral("\"%1\" n'est pas une adresse web (http ou https) : elle n'est pas ouverte.")
                                   .arg(Url));
    const bool opened = Shell().OpenWebAddress(address);
    // UseIE does not choose the browser here: it decides whether a failure to open raises or
    // passes silently.
    if (UseIE && !opened)
        throw EZYRException(QStringLiteral("Le navigateur web n'a pas pu ouvrir \"%1\".").arg(address));
}

QList<TZYRWindowHandle> WinHandles() {
    // The list is returned by value, so the caller can go through it after the lock is released.
    QMutexLocker lock(&HandlesMutex());
    return HandlesList();
}

bool WinEnumProc(TZYRWindowHandle Window, qintptr Param) {
    Q_UNUSED(Param);
    QMutexLocker lock(&HandlesMutex());
    HandlesList().append(Window);
    // True asks for the next window; the loop in TZYRWindowEnumeration stops at the first false.
    return true;
}

// Takes the enumeration mutex and keeps it until the destructor. The mutex is not recursive: a
// thread that creates a second enumeration while its first one lives blocks forever.
TZYRWindowEnumeration::TZYRWindowEnumeration() {
    EnumerationMutex().lock();
    try {
        for (TZYRWindowHandle h : Windows().TopLevelWindows())
            if (!WinEnumProc(h, 0))
                break;
        fHandles = WinHandles();
    } catch (...) {
        {
            // A destructor does not run for an object whose constructor threw, so the list is
            // emptied and the mutex released here before the exception goes on.
            QMutexLocker lock(&HandlesMutex());
            HandlesList().clear();
        }
        EnumerationMutex().unlock();
        throw;
    }
}

TZYRWindowEnumeration::~TZYRWindowEnumeration() {
    {
        // The list is emptied while the enumeration mutex is still held, so the next enumeration
        // starts from an empty one.
        QMutexLocker lock(&HandlesMutex());
        HandlesList().clear();
    }
    EnumerationMutex().unlock();
}

// Gives the class name cut to 127 characters and in lower case, the form the comparisons here rely
// on. On false, Name is left untouched.
bool LowerClassName(TZYRWindowHandle Window, QString &Name) {
    QString cls;
    if (!Windows().ClassName(Window, cls) || cls.isEmpty())
        return false;
    Name = cls.left(127).toLower();
    return true;
}

// Posts the close requests and returns without waiting for the windows to go, unlike
// CloseAllInternetExplorer. Other enumerations wait until this one is done.
int CloseAllNavigators() {
    int count = 0;
    TZYRWindowEnumeration enumeration;
    for (TZYRWindowHandle h : enumeration.Handles()) {
        QString cls;
        if (!LowerClassName(h, cls))
            continue;
        // One class is matched by a part of its name, the other two by the whole name.
        if (cls == c_IEFrame || cls.contains(c_AvantBrowserClass) || cls == c_MozillaClass) {
            if (Windows().PostClose(h))
                ++count;
        }
    }
    return count;
}

int CloseAllInternetExplorer(int TimeoutMs) { return CloseAllOfClass(c_IEFrame, TimeoutMs); }
int CloseAllExplorer(int TimeoutMs) { return CloseAllOfClass(c_CabinetWClass, TimeoutMs); }

// Linux has no foreground lock to work around: restore, raise, activate.
bool ForceForegroundWindow(TZYRWindowHandle Window) {
    IZYRWindows &w = Windows();
    // Restoring comes before the foreground test, so a minimized window is restored even when it
    // already counts as the foreground one.
    if (w.IsMinimized(Window))
        w.Restore(Window);
    if (w.ForegroundWindow() == Window)
        return true;
    w.BringToTop(Window);
    w.SetForegroundWindow(Window);
    // Success is read back from the window system rather than assumed from the calls.
    return w.ForegroundWindow() == Window;
}

// Minimizes whatever is in the foreground, except Window itself, windows of its thread or process,
// and the desktop's own windows.
void MinimizeForegroundWindow(TZYRWindowHandle Window) {
    IZYRWindows &w = Windows();
    const TZYRWindowHandle fg = w.ForegroundWindow();
    if (fg == 0 || fg == Window)
        return;
    const quint64 thread = w.ThreadId(fg);
    // An id of 0 means unknown: without the test against 0, two unknown ids would pass for the
    // same thread. The process test below follows the same rule.
    if (thread != 0 && thread == w.ThreadId(Window))
        return;
    const quint32 pid = w.ProcessId(fg);
    if (pid != 0 && pid == w.ProcessId(Window))
        return;
    // Climbs from the foreground window to its topmost owner, so that a dialog takes its main
    // window down with it. The set of windows seen ends the climb if the owners form a loop.
    TZYRWindowHandle top = fg;
    QSet<TZYRWindowHandle> seen{top};
    for (TZYRWindowHandle o = w.Owner(top); o != 0 && !seen.contains(o); o = w.Owner(o)) {
        seen.insert(o);
        top = o;
    }
    if (top == w.DesktopWindow())
        return;
    const QString empty;
    // These are compared without regard to case and must have an empty caption. Only the first
    // match of each class is compared with top; a search that finds nothing gives 0, which top
    // never is at this point.
    for (const char *cls : {"Progman", "Shell_tray", "RunDll", "Static"})
        if (FindTopLevelWindow(QLatin1String(cls), &empty) == top)
            return;
    w.Minimize(top);
}

bool ShowDesktop(const QString &Folder) {
    if (Folder.isEmpty() || !QFileInfo(Folder).isDir())
        return false;
    const QString file = (Folder.endsWith(QLatin1Char('/')) || Folder.endsWith(QLatin1Char('\\')))
                             ? Folder + QStringLiteral("Min.scf")
                             : Folder + QStringLiteral("/Min.scf");
    // An existing file is opened as it is; the content is written only when the file is missing.
    // The file object ends with this block, so the file is closed before the shell opens it.
    if (!QFileInfo::exists(file)) {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return false;
        const QByteArray bytes = c_DesktopScf.toLatin1();
        if (f.write(bytes) != bytes.size() || !f.flush())
            return false;
    }
    Shell().Open(file);
    // True means the file was there or could be written and was handed to the shell; the outcome
    // of opening it is not reported.
    return true;
}

bool CtrlDown() { return Windows().KeyDown(kControl); }
bool ShiftDown() { return Windows().KeyDown(kShift); }
bool AltDown() { return Windows().KeyDown(kAlt); }

// ------------------------------------------------------------------ system

bool SetPrivilege(const QString &Name, bool Enable) {
    return Power().SetPrivilege(Name, Enable);
}

// The privilege is enabled just around the exit call and dropped again whether or not that call
// succeeds. The result is that of the call, not of dropping the privilege.
bool WinExit(quint8 Flags) {
    const QString privilege = QStringLiteral("SeShutdownPrivilege");
    if (!SetPrivilege(privilege, true))
        return false;
    const bool ok = Power().ExitSystem(Flags);
    SetPrivilege(privilege, false);
    return ok;
}

namespace {
// An empty folder is the failure sign here, and the platform's error text becomes the exception's
// message. FolderOrDefault makes the same test but drops that text.
QString FolderOrRaise(TZYRSystemFolder Which) {
    QString error;
    const QString dir = Folders().Folder(Which, error);
    if (dir.isEmpty())
        throw EZYRException(error);
    return dir;
}
QString FolderOrDefault(TZYRSystemFolder Which, const QString &Default) {
    QString error;
    const QString dir = Folders().Folder(Which, error);
    return dir.isEmpty() ? Default : dir;
}
} // namespace

QString GetWindowsDir() { return FolderOrRaise(sfWindows); }
QString GetSystemDir() { return FolderOrRaise(sfSystem); }
QString GetWindowsDir(const QString &Default) { return FolderOrDefault(sfWindows, Default); }
QString GetSystemDir(const QString &Default) { return FolderOrDefault(sfSystem, Default); }

QString GetProgramFilesDir() {
    QString error;
    const QString dir = Folders().Folder(sfProgramFiles, error);
    // Unlike FolderOrRaise, an empty folder without an error text is a valid answer and is
    // returned empty; the overload with a default keeps the same distinction.
    if (dir.isEmpty() && !error.isEmpty())
        throw EZYRException(error);
    return dir;
}

QString GetProgramFilesDir(const QString &Default) {
    QString error;
    const QString dir = Folders().Folder(sfProgramFiles, error);
    return (dir.isEmpty() && !error.isEmpty()) ? Default : dir;
}

QString GetLastDirectory(const QString &Path) {
    // Both separators count, whichever comes last: "a/b\c" gives "c". A path that ends with a
    // separator gives an empty text, and one without any is returned whole.
    const qsizetype i = qMax(Path.lastIndexOf(QLatin1Char('/')), Path.lastIndexOf(QLatin1Char('\\')));
    return i < 0 ? Path : Path.mid(i + 1);
}

// False only for a null List. A missing key gives true with an empty list, so true does not mean
// that there is a history.
bool GetIEHistoryList(QStringList *List) {
    if (!List)
        return false;
    List->clear();
    try {
        TZYRRegistry reg(c_KeyRead);
        reg.SetRootKey(rkCurrentUser);
        if (!reg.OpenKeyReadOnly(c_IEUrlsKey))
            return true;
        // The values are numbered from 1 and reading stops at the first missing or empty one: with
        // url1, url2 and url4, two addresses are returned.
        for (int i = 1;; ++i) {
            const QString name = QStringLiteral("url%1").arg(i);
            if (!reg.ValueExists(name))
                break;
            const QString url = reg.ReadString(name);
            if (url.isEmpty())
                break;
            List->append(url);
        }
    } catch (const ERegistryException &) {
        // A value of another type ends the list.
    }
    return true;
}

namespace {
void RunAutostart(bool AllUsers) {
    QList<TZYRAutostartEntry> entries;
    // A list that cannot be read starts nothing and reports nothing.
    if (!Autostart().Entries(AllUsers, entries))
        return;
    for (const TZYRAutostartEntry &e : entries)
        Shell().Open(e.Command);
}

void OpenStartupFolder(TZYRSystemFolder Which) {
    QString error;
    const QString dir = Folders().Folder(Which, error);
    if (dir.isEmpty())
        return;
    // Only shortcut files directly in the folder are opened, in name order; other files and
    // subfolders are skipped.
    const QStringList shortcuts =
        QDir(dir).entryList({QStringLiteral("*.lnk"), QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
    for (const QString &name : shortcuts)
        Shell().Open(QDir(dir).filePath(name));
}
} // namespace

void LM_Run() { RunAutostart(true); }
void CU_Run() { RunAutostart(false); }
void AllUsersStartUp() { OpenStartupFolder(sfCommonStartup); }
void UserStartUp() { OpenStartupFolder(sfUserStartup); }

// ---------------------------------------------------------------- controls

bool ClearComboBox(QAbstractItemModel *Items) {
    // Empties the model and deletes the QObjects its rows point to in Qt::UserRole of column 0.
    // The model is thus taken as their owner: an object must be referred to by one row only, and
    // by nothing that uses it afterwards. False means a null model or an exception, after which
    // part of the rows may already have lost their objects.
    if (!Items)
        return false;
    try {
        for (int r = Items->rowCount() - 1; r >= 0; --r) {
            const QModelIndex index = Items->index(r, 0);
            const QVariant v = Items->data(index, Qt::UserRole);
            // Only values declared as a pointer to a QObject type are deleted; numbers, texts and
            // other pointers just go with their rows.
            if (v.metaType().flags().testFlag(QMetaType::PointerToQObject)) {
                if (QObject *object = v.value<QObject *>()) {
                    // The pointer is taken out of the model before the object is deleted, so that
                    // nothing reading the model meanwhile finds a dangling one.
                    Items->setData(index, QVariant(), Qt::UserRole);
                    delete object;
                }
            }
        }
        if (Items->rowCount() > 0)
            Items->removeRows(0, Items->rowCount());
        return true;
    } catch (...) {
        return false;
    }
}

bool ClearListBox(QAbstractItemModel *Items) {
    return ClearComboBox(Items);
}

// ---------------------------------------------------------- list-view files

namespace {
// The largest value of the 16-bit counts in the binary file; it bounds the rows, the sub-items of
// a row and the length of a text.
constexpr int kMaxCount = 65535;
const char16_t kSignature[] = u"LVF";

// Low byte first on any machine, so files can move between machines; TReader reads them back the
// same way.
void PutU16(QByteArray &Out, quint16 Value) {
    char b[2];
    qToLittleEndian(Value, b);
    Out.append(b, 2);
}

void PutI32(QByteArray &Out, qint32 Value) {
    char b[4];
    qToLittleEndian(Value, b);
    Out.append(b, 4);
}

// Writes the length in UTF-16 units, then the units, with no terminator. CheckText must have
// passed the text first, or the narrowed length would no longer match what follows.
void PutText(QByteArray &Out, const QString &Text) {
    PutU16(Out, quint16(Text.size()));
    for (QChar c : Text)
        PutU16(Out, c.unicode());
}

// Row counts from 0; the message shows it from 1.
void CheckText(const QString &Text, int Row) {
    if (Text.size() > kMaxCount)
        throw EZYRInvalidValue(QStringLiteral("Ligne %1 : un texte de %2 caractères dépasse les %3 qu'un fichier de vue liste peut contenir.")
                                   .arg(Row + 1).arg(Text.size()).arg(kMaxCount));
}

// Reads the file's bytes in order, refusing to go past their end.
class TReader {
public:
    TReader(const QByteArray &aBytes, const QString &aFileName) : fBytes(aBytes), fFileName(aFileName) {}
    quint16 U16() {
        Need(2);
        const quint16 v = qFromLittleEndian<quint16>(fBytes.constData() + fPos);
        fPos += 2;
        return v;
    }
    qint32 I32() {
        Need(4);
        const qint32 v = qFromLittleEndian<qint32>(fBytes.constData() + fPos);
        fPos += 4;
        return v;
    }
    QString Text() {
        const quint16 count = U16();
        Need(qsizetype(count) * 2);
        QString s;
        s.reserve(count);
        for (int i = 0; i < count; ++i) {
            const quint16 unit = qFromLittleEndian<quint16>(fBytes.constData() + fPos + 2 * i);
            // A zero unit ends the text, but the position still moves past the full stored length,
            // so the next field is read from its right place. A count of 4 holding a, b, 0, c
            // gives "ab" and moves 8 bytes on.
            if (unit == 0)
                break;
            s.append(QChar(unit));
        }
        fPos += qsizetype(count) * 2;
        return s;
    }

private:
    void Need(qsizetype Count) {
        // Must come before each read: the bytes are then taken through a raw pointer that checks
        // nothing itself.
        if (fBytes.size() - fPos < Count)
            throw EZYRException(QStringLiteral("\"%1\" est incomplet : le fichier se termine au milieu d'une ligne.")
                                    .arg(fFileName));
    }
    const QByteArray fBytes;
    QString fFileName;
    qsizetype fPos = 0;
};

void CheckListView(const TZYRListViewModel *ListView, const QString &FileName) {
    if (!ListView)
        throw EZYRException(QStringLiteral("Objet vue liste absent"));
    if (FileName.isEmpty())
        throw EZYRException(QStringLiteral("Nom de fichier absent"));
}
} // namespace

// Works in three stages: every limit is checked, the whole file is built in memory, then it is
// written. A view that does not fit therefore raises before the disk is touched.
void SauverListViewDansFichier(const TZYRListViewModel *ListView, const QString &FileName) {
    CheckListView(ListView, FileName);
    const int rows = ListView->Count();
    if (rows > kMaxCount)
        throw EZYRInvalidValue(QStringLiteral("%1 lignes dépassent les %2 qu'un fichier de vue liste peut contenir.")
                                   .arg(rows).arg(kMaxCount));
    for (int r = 0; r < rows; ++r) {
        const TZYRListRow &row = ListView->Row(r);
        if (row.SubItems.size() > kMaxCount)
            throw EZYRInvalidValue(QStringLiteral("Ligne %1 : %2 colonnes dépassent les %3 qu'un fichier de vue liste peut contenir.")
                                       .arg(r + 1).arg(row.SubItems.size()).arg(kMaxCount));
        CheckText(row.Caption, r);
        for (const QString &s : row.SubItems)
            CheckText(s, r);
    }

    QByteArray out;
    for (int i = 0; i < 3; ++i)
        PutU16(out, quint16(kSignature[i]));
    // Layout after the three signature units: row count, then for each row its sub-item count,
    // image index, caption and sub-items. One row with caption "AB" and no sub-items takes 6 + 2 +
    // 2 + 4 + 2 + 4 = 20 bytes.
    PutU16(out, quint16(rows));
    for (const TZYRListRow &row : ListView->Rows()) {
        PutU16(out, quint16(row.SubItems.size()));
        PutI32(out, row.ImageIndex);
        PutText(out, row.Caption);
        for (const QString &s : row.SubItems)
            PutText(out, s);
    }

    // QSaveFile replaces the target only at commit, so a failed write leaves the earlier file as
    // it was.
    QSaveFile f(FileName);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit())
        throw EZYRException(QStringLiteral("Impossible d'écrire le fichier \"%1\" : %2").arg(FileName, f.errorString()));
}

void ChargerListViewDuFichier(TZYRListViewModel *ListView, const QString &FileName) {
    CheckListView(ListView, FileName);
    if (!QFileInfo::exists(FileName))
        throw EZYRException(QStringLiteral("Le fichier \"%1\" n'existe pas!").arg(FileName));
    QFile f(FileName);
    if (!f.open(QIODevice::ReadOnly))
        throw EZYRException(QStringLiteral("Impossible de lire le fichier \"%1\" : %2").arg(FileName, f.errorString()));
    const QByteArray bytes = f.readAll();
    f.close();

    // The size is tested first, since the loop reads six bytes without any check of its own.
    bool signatureOk = bytes.size() >= 6;
    for (int i = 0; signatureOk && i < 3; ++i)
        signatureOk = qFromLittleEndian<quint16>(bytes.constData() + 2 * i) == quint16(kSignature[i]);
    if (!signatureOk)
        throw EZYRException(QStringLiteral("\"%1\" n'est pas un fichier de vue liste correct!").arg(FileName));

    // From here on, a file that ends too early raises from the reader. Bytes after the last row
    // are ignored.
    TReader in(bytes.mid(6), FileName);
    const quint16 count = in.U16();
    QList<TZYRListRow> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        TZYRListRow row;
        const quint16 subCount = in.U16();
        row.ImageIndex = in.I32();
        row.Caption = in.Text();
        for (int s = 0; s < subCount; ++s)
            row.SubItems.append(in.Text());
        rows.append(row);
    }
    // The view is changed only once every row has been read, so a damaged file leaves its present
    // rows in place.
    ListView->SetRows(rows);
}

// Writes one section per row and one key per column, both numbered from 0: key 0 is the caption,
// key c the sub-item c - 1. Image indexes are not written, nor are sub-items beyond the column
// count.
void SaveListViewItems(TZYRListViewModel *ListView, const QString &FileName, bool ClearAfter) {
    CheckListView(ListView, FileName);
    TZYRIniFile ini(FileName);
    const int columns = ListView->ColumnCount();
    // Each value counts as written once set: a row that fails leaves the rows
    // before it in the file.
    try {
        for (int r = 0; r < ListView->Count(); ++r) {
            const TZYRListRow &row = ListView->Row(r);
            for (int c = 0; c < columns; ++c) {
                // A row shorter than the columns stops the save. With 3 columns and one sub-item,
                // keys 0 and 1 are set, then key 2 asks for sub-item 1 and raises.
                if (c > 0 && c - 1 >= row.SubItems.size())
                    throw EZYRException(QStringLiteral("List index out of bounds (%1)").arg(c - 1));
                ini.SetString(QString::number(r), QString::number(c), c == 0 ? row.Caption : row.SubItems.at(c - 1));
            }
        }
    } catch (...) {
        // Writes out what was set before the failure, then passes the exception on; the view is
        // not cleared in that case, even with ClearAfter.
        ini.UpdateFile();
        throw;
    }
    ini.UpdateFile();
    if (ClearAfter)
        ListView->Clear();
}

// Adds rows to the view as they are read; without ClearBefore they come after those already there.
void LoadListViewItems(TZYRListViewModel *ListView, const QString &FileName, bool ClearBefore) {
    CheckListView(ListView, FileName);
    const TZYRIniFile ini(FileName);
    if (ClearBefore)
        ListView->Clear();
    for (int r = 0;; ++r) {
        const QString section = QString::number(r);
        // The first missing number ends the reading: with sections 0, 1 and 3, two rows are
        // loaded. The keys within a section follow the same rule, so a section without key 0 gives
        // an empty row.
        if (!ini.SectionExists(section))
            break;
        TZYRListRow row;
        for (int c = 0;; ++c) {
            const QString key = QString::number(c);
            if (!ini.ValueExists(section, key))
                break;
            if (c == 0)
                row.Caption = ini.ReadString(section, key);
            else
                row.SubItems.append(ini.ReadString(section, key));
        }
        ListView->AddRow(row);
    }
}
