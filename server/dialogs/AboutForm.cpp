/*
 * Builds the about box entirely in its constructor and closes it on a click. The version component
 * comes first, because its product name is painted into the picture and its file version fills the
 * label; the position is worked out last, once the size is set. The lockdown component is
 * optional, and its failure is logged without stopping the rest.
 */
#include "AboutForm.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "ZYRGuard.h"
#include "ZYRSystem.h"
#include "ZYRVersionInfo.h"

namespace {
// The picture of the box, drawn once.
QPixmap AboutPicture(const QString &aProduct) {
    QPixmap picture(400, 240);
    picture.fill(Qt::white);
    QPainter painter(&picture);
    QLinearGradient band(0, 0, 0, 240);
    band.setColorAt(0, QColor(0xff, 0xff, 0xff));
    band.setColorAt(1, QColor(0xdd, 0xe8, 0xf6));
    painter.fillRect(picture.rect(), band);
    QFont font = painter.font();
    font.setPixelSize(34);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0x1c, 0x3f, 0x6e));
    // Cutting 60 pixels off the bottom leaves a 400 by 180 area, so the name is centred at about y
    // 90, some 30 pixels above the middle.
    painter.drawText(picture.rect().adjusted(0, 0, 0, -60), Qt::AlignCenter, aProduct);
    return picture;
}
} // namespace

TfrmAboutServer::TfrmAboutServer(QWidget *aParent) : QDialog(aParent, Qt::FramelessWindowHint | Qt::Dialog) {
    setObjectName(QStringLiteral("frmAboutServer"));
    setModal(true);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    fVersionInfo = new TZYRVersionInfo(this);
    fVersionInfo->setObjectName(QStringLiteral("ZYRVersionInfo"));
    // Points the component at the running program's own file; this must come before the product
    // name and file version are asked for.
    fVersionInfo->SetApp(QCoreApplication::applicationFilePath());
    try {
        ZYRLockWindows = new TZYRLockWindows(this);
        ZYRLockWindows->setObjectName(QStringLiteral("ZYRLockWindows"));
    } catch (const std::exception &e) {
        // LockWindows() then answers null, so its callers must test it.
        ZYRLockWindows = nullptr;
        ZYRGuard::Log(ZYRGuard::ExceptionText(e), QStringLiteral("TfrmAboutServer.FormCreate"),
                      QStringLiteral("LOG-CONTINUE"), QStringLiteral("AboutForm"));
    }
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fImage = new QLabel(this);
    fImage->setObjectName(QStringLiteral("ImageAbout"));
    const QString product = fVersionInfo->ProductName().isEmpty() ? QStringLiteral("Varentis Zentora 2")
                                                                  : fVersionInfo->ProductName();
    fImage->setPixmap(AboutPicture(product));
    // The picture is drawn at a fixed size and stretches with the label, whatever space the layout
    // gives it.
    fImage->setScaledContents(true);
    // A QLabel has no clicked signal, so the dialog watches the label's events itself.
    fImage->installEventFilter(this);
    layout->addWidget(fImage, 1);
    fLabelVersion = new QLabel(QStringLiteral("Version ") + fVersionInfo->FileVersion(), this);
    fLabelVersion->setObjectName(QStringLiteral("LabelVersion"));
    fLabelVersion->setTextFormat(Qt::PlainText);
    fLabelVersion->setAlignment(Qt::AlignCenter);
    layout->addWidget(fLabelVersion);
    resize(400, 260);
    if (aParent) {
        // window() takes the whole console even when aParent is a page inside it. For a frame at
        // (100, 100) of 1000 by 700 the centre is (599, 449); less the box's own centre (199,
        // 129), the box lands at (400, 320). The resize above must come first, since rect() is
        // used here.
        const QRect area = aParent->window()->frameGeometry();
        move(area.center() - rect().center());
    }
}

TfrmAboutServer::~TfrmAboutServer() = default;

bool TfrmAboutServer::eventFilter(QObject *aWatched, QEvent *aEvent) {
    if (aWatched == fImage && aEvent->type() == QEvent::MouseButtonRelease) {
        // Releasing whichever mouse button closes the box; the event is consumed and goes no
        // further.
        accept();
        return true;
    }
    return QDialog::eventFilter(aWatched, aEvent);
}
