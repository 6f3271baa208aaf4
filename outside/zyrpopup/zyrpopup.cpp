// The desktop notice library. "Popup" shows a small frameless window that
// stays above the others in the bottom-right corner of the screen, with the
// title and the text as plain text, and closes it after its time-out; it
// returns the notice's number (1, 2, 3...), or 0 when no notice can be shown
// (no widget application in the process, a call from another thread, no
// record). "ResetPopups" closes every notice still open. When
// ZYR_POPUP_TRACE names a file, each call appends one line to it
// ("Popup <id> <time-out> <title>|<text>", "ResetPopups"), so that callers
// can be checked.
#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include "ZYRCommon.h"

#define ZYR_POPUP_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
qint32 gLastId = 0;
QList<QPointer<QWidget>> gNotices;
// Notices are stacked upwards from the bottom-right corner.
constexpr int c_Width = 320;
constexpr int c_Margin = 8;

QString Text(const char16_t *aText) { return aText ? QString::fromUtf16(aText) : QString(); }

void Trace(const QString &Line) {
    const QString file = qEnvironmentVariable("ZYR_POPUP_TRACE");
    if (file.isEmpty())
        return;
    QFile f(file);
    if (!f.open(QIODevice::Append | QIODevice::Text))
        return;
    QString line = Line;
    line.replace(QLatin1Char('\r'), QLatin1String("\\r")).replace(QLatin1Char('\n'), QLatin1String("\\n"));
    f.write((line + QLatin1Char('\n')).toUtf8());
}

QLabel *PlainLabel(const QString &aText, QWidget *aParent) {
    auto *label = new QLabel(aParent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(aText);
    return label;
}

void Place(QWidget *aNotice) {
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    int bottom = area.bottom() - c_Margin;
    for (const QPointer<QWidget> &n : std::as_const(gNotices))
        if (n && n != aNotice)
            bottom = std::min(bottom, n->geometry().top() - c_Margin);
    aNotice->adjustSize();
    aNotice->move(area.right() - c_Margin - aNotice->width(), std::max(area.top(), bottom - aNotice->height()));
}

bool CanShow() {
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    return app && QThread::currentThread() == app->thread();
}
} // namespace

ZYR_POPUP_EXPORT qint32 Popup(TZYRPopupInfos *pi, TZYRPopupCallBackProc cb, qint32 CallbackId) {
    (void)cb;
    (void)CallbackId;
    try {
        if (!pi || !CanShow())
            return 0;
        const QString title = Text(pi->Title), msg = Text(pi->Msg);
        const qint32 id = ++gLastId;
        Trace(QStringLiteral("Popup %1 %2 %3|%4").arg(id).arg(pi->TimeOut).arg(title, msg));

        auto *notice = new QFrame(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                               Qt::WindowDoesNotAcceptFocus);
        notice->setAttribute(Qt::WA_DeleteOnClose);
        notice->setAttribute(Qt::WA_ShowWithoutActivating);
        notice->setObjectName(QStringLiteral("ZYRPopup%1").arg(id));
        notice->setFrameShape(QFrame::Box);
        notice->setFixedWidth(c_Width);
        auto *layout = new QVBoxLayout(notice);
        QLabel *titleLabel = PlainLabel(title, notice);
        QFont font = titleLabel->font();
        font.setBold(true);
        titleLabel->setFont(font);
        layout->addWidget(titleLabel);
        QLabel *body = PlainLabel(msg, notice);
        if (pi->FontName)
            body->setFont(QFont(Text(pi->FontName)));
        QFont bodyFont = body->font();
        if (pi->FontSize > 0 && pi->FontSize < 200)
            bodyFont.setPointSize(int(pi->FontSize));
        bodyFont.setBold(pi->FontBold != 0);
        bodyFont.setItalic(pi->FontItalic != 0);
        bodyFont.setUnderline(pi->FontUnderlined != 0);
        body->setFont(bodyFont);
        layout->addWidget(body);

        gNotices.removeAll(QPointer<QWidget>());
        gNotices.append(notice);
        Place(notice);
        notice->show();
        // A time-out of 0 leaves the notice until ResetPopups.
        if (pi->TimeOut > 0)
            QTimer::singleShot(std::chrono::seconds(std::min<quint32>(pi->TimeOut, 24 * 3600)), notice,
                               &QWidget::close);
        return id;
    } catch (...) {
        return 0;
    }
}

ZYR_POPUP_EXPORT void ResetPopups() {
    Trace(QStringLiteral("ResetPopups"));
    if (!CanShow())
        return;
    const QList<QPointer<QWidget>> notices = gNotices;
    gNotices.clear();
    for (const QPointer<QWidget> &n : notices)
        if (n)
            n->close();
}
