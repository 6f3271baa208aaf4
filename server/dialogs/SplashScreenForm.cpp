/*
 * Shows the progress of the start-up and settles whether this console is the first. The
 * constructor builds the window, reads the version and tries the lock, whose result FirstInstance
 * reports. Start-up code then drives the label and gauge through StepText and StepDone. The lock
 * must be taken with TakeInstanceLock before the window is destroyed, or it is released with it.
 */
#include "SplashScreenForm.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

#include "ZYRRegistry.h"
#include "ZYRVersionInfo.h"

TfrmSplashScreen::TfrmSplashScreen(const QString &aLockFile, QWidget *aParent)
    : QWidget(aParent, Qt::SplashScreen | Qt::FramelessWindowHint), fVersionInfo(new TZYRVersionInfo(this)) {
    setObjectName(QStringLiteral("frmSplashScreen"));
    setFixedSize(510, 292);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);

    // Created first so that it lies beneath the labels and gauge, which are later siblings.
    fImageBg = new QLabel(this);
    fImageBg->setObjectName(QStringLiteral("ImageBg"));
    fImageBg->setGeometry(0, 0, 510, 292);
    fImageBg->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #dde8f6);"));
    auto *title = new QLabel(QStringLiteral("Varentis Zentora 2"), this);
    title->setGeometry(24, 60, 460, 50);
    QFont tf = title->font();
    tf.setPixelSize(34);
    tf.setBold(true);
    title->setFont(tf);
    title->setStyleSheet(QStringLiteral("color: #1d4f91;"));
    fLabelVersion = new QLabel(this);
    fLabelVersion->setObjectName(QStringLiteral("LabelVersion"));
    fLabelVersion->setGeometry(24, 120, 460, 40);
    QFont vf = fLabelVersion->font();
    vf.setPixelSize(22);
    vf.setBold(true);
    fLabelVersion->setFont(vf);
    fLabelLoading = new QLabel(QStringLiteral("Chargement en cours ..."), this);
    fLabelLoading->setObjectName(QStringLiteral("LabelLoading"));
    fLabelLoading->setGeometry(24, 230, 300, 16);
    fLabelLoading->hide();
    fLabelLoadingDescription = new QLabel(this);
    fLabelLoadingDescription->setObjectName(QStringLiteral("LabelLoadingDescription"));
    fLabelLoadingDescription->setGeometry(8, 254, 494, 16);
    fGauge = new QProgressBar(this);
    fGauge->setObjectName(QStringLiteral("Gauge"));
    fGauge->setGeometry(0, 276, 510, 16);
    fGauge->setTextVisible(false);
    fGauge->setStyleSheet(
        QStringLiteral("QProgressBar { border: none; background: white; } QProgressBar::chunk { background: #1d4f91; }"));
    fGauge->setRange(0, 20);
    fGauge->setValue(0);

    // FileVersion is read only after SetApp has received the path of the running program.
    fVersionInfo->SetApp(QCoreApplication::applicationFilePath());
    fLabelVersion->setText(QStringLiteral("Version ") + fVersionInfo->FileVersion());

    // One console at a time: the first one holds the lock until it ends.
    fLock = std::make_unique<QLockFile>(aLockFile.isEmpty() ? DefaultLockFile() : aLockFile);
    // The console holds the lock for hours, so its age must not make it count as stale; 0 turns
    // that test off. QLockFile still recognises a lock whose process is gone.
    fLock->setStaleLockTime(0);
    fFirstInstance = fLock->tryLock(100);
    if (!fFirstInstance) {
        // A later console keeps no lock object, so TakeInstanceLock gives it null.
        fLock.reset();
        setWindowTitle(QString());
    }
    // Centred on the primary screen: at 1920 x 1080 from the origin, the centres (959, 539) and
    // (254, 145) put the corner at (705, 394).
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

TfrmSplashScreen::~TfrmSplashScreen() = default;

QString TfrmSplashScreen::DefaultLockFile() {
    const QString folder = ZYRRegistry::RegistryFolder();
    // QLockFile creates its file but not a missing folder, so the folder is prepared first.
    ZYRRegistry::MakePrivateFolder(folder);
    return folder + QStringLiteral("/zyr server.lock");
}

void TfrmSplashScreen::StepText(const QString &aText) {
    fLabelLoadingDescription->setText(aText);
    if (!aText.isEmpty())
        fTexts.append(aText);
    // Painted at once, because start-up work may keep the event loop from running.
    fLabelLoadingDescription->repaint();
}

// fCount may pass the maximum, but the bar is capped, as QProgressBar ignores a value out of
// range. With 19 of 20 done, three more steps give a count of 22 and a bar at 20.
void TfrmSplashScreen::StepDone(int aSteps) {
    fCount += aSteps;
    fGauge->setValue(qMin(fCount, fGauge->maximum()));
}
void TfrmSplashScreen::SetMaximum(int aMax) { fGauge->setMaximum(aMax); }
int TfrmSplashScreen::Value() const { return fCount; }
int TfrmSplashScreen::Maximum() const { return fGauge->maximum(); }
