/*
 * Builds a window with a read-only list and a small menu, and fills the list from a history file
 * the user picks. The load command asks `OpenDialog1` for a path and hands it to `LoadFile`, which
 * has `ChargerListViewDuFichier` fill `ListModel`, the model the tree view displays. Dialogs go
 * through replaceable function members, set in the constructor, so a substitute must be assigned
 * after construction.
 */
#include "Main.h"

#include "ZYRException.h"
#include "ZYRFunctions.h"
#include "ZYRListViewModel.h"
#include "ZYRVersionInfo.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <QTreeView>

#include <exception>

TForm1::TForm1(QWidget *aParent) : QMainWindow(aParent) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Visualiseur de fichiers d'historique des recharges de crédit (tickets)"));

    // Parented to the window, as are the view and the version object, so Qt deletes them with it
    // and the destructor has nothing to free.
    ListModel = new TZYRListViewModel(this);
    ListModel->setObjectName(QStringLiteral("ListView1Items"));
    ListModel->SetColumns({QStringLiteral("Date"), QStringLiteral("N° de ticket"), QStringLiteral("Crédit"),
                           QStringLiteral("Machine"), QStringLiteral("Utilisateur")});

    ListView1 = new QTreeView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    // Lets the view measure one row and reuse that height for the others, which keeps long lists
    // quick; every row must therefore be equally tall.
    ListView1->setUniformRowHeights(true);
    ListView1->setItemsExpandable(false);
    ListView1->setAllColumnsShowFocus(true);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setModel(ListModel);
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setCentralWidget(ListView1);

    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    Fichier1 = bar->addMenu(QStringLiteral("Fichier"));
    Fichier1->setObjectName(QStringLiteral("Fichier1"));
    Fichier1->menuAction()->setObjectName(QStringLiteral("Fichier1Action"));
    Chargerunfichier1 = Fichier1->addAction(QStringLiteral("Charger un fichier"));
    Chargerunfichier1->setObjectName(QStringLiteral("Chargerunfichier1"));
    Quitter1 = Fichier1->addAction(QStringLiteral("Quitter"));
    Quitter1->setObjectName(QStringLiteral("Quitter1"));
    // Added to the bar itself rather than to a menu, so one click triggers it.
    Apropos1 = bar->addAction(QStringLiteral("A propos"));
    Apropos1->setObjectName(QStringLiteral("Apropos1"));
    connect(Chargerunfichier1, &QAction::triggered, this, &TForm1::Chargerunfichier1Click);
    connect(Quitter1, &QAction::triggered, this, &TForm1::Quitter1Click);
    connect(Apropos1, &QAction::triggered, this, &TForm1::Apropos1Click);

    ZYRVersionInfo1 = new TZYRVersionInfo(this);
    ZYRVersionInfo1->setObjectName(QStringLiteral("ZYRVersionInfo1"));

    OpenDialog1 = [](QWidget *Owner, const QString &Filter) {
        return QFileDialog::getOpenFileName(Owner, QString(), QString(), Filter);
    };
    ShowError = [](QWidget *Owner, const QString &Text) {
        QMessageBox::critical(Owner, QGuiApplication::applicationDisplayName(), Text);
    };
    ShowInformation = [](QWidget *Owner, const QString &Title, const QString &Text) {
        QMessageBox::information(Owner, Title, Text);
    };

    // Centred on the desktop.
    resize(720, 420);
    // The size must already be set, since it is what gets centred: in an available area of 1920 x
    // 1040 at 0,0, the 720 x 420 window lands at 600,310. With no screen, only the size applies.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size(), screen->availableGeometry()));

    // Comes after `ZYRVersionInfo1` is created, because it dereferences that pointer.
    FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
    ZYRVersionInfo1->SetApp(QCoreApplication::applicationFilePath());
}

QString TForm1::OpenDialogFilter() {
    return QStringLiteral("Fichiers historique de recharges (*.lvf);;Tous les fichiers (*.*)");
}

// The four values go through a single `arg` call, so a "%1" inside a product name stays as text
// instead of being replaced by a later value.
QString TForm1::AboutText() const {
    // Lines end with "\n": Qt's message boxes break lines there.
    return QStringLiteral("%1\nVersion %2\n%3\n%4")
        .arg(ZYRVersionInfo1->ProductName(), ZYRVersionInfo1->FileVersion(), ZYRVersionInfo1->LegalCopyright(),
             ZYRVersionInfo1->CompanyName());
}

void TForm1::Chargerunfichier1Click() {
    const QString fileName = OpenDialog1(this, OpenDialogFilter());
    // An empty name means the user cancelled, and the list is left alone.
    if (!fileName.isEmpty())
        LoadFile(fileName);
}

void TForm1::LoadFile(const QString &FileName) {
    try {
        // Exceptions of other types than the two caught below leave this slot.
        ChargerListViewDuFichier(ListModel, FileName);
    } catch (const EZYRException &e) {
        ShowError(this, e.Message());
    } catch (const std::exception &e) {
        ShowError(this, QString::fromUtf8(e.what()));
    }
}

void TForm1::Quitter1Click() {
    close();
}

void TForm1::Apropos1Click() {
    ShowInformation(this, QStringLiteral("A propos"), AboutText());
}
