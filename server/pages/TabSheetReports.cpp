/*
 * Lets the user pick one of three cash journal reports, previews it, and lists the latest journal
 * operations. The execute button goes through the console's named actions; the handler behind each
 * checks the database, takes its criteria from the widgets and gives RunReport a closure that
 * reads the rows and fills a TZYRReportDocument. RunReport turns an exception into a warning, or
 * passes the document to Preview, which shows it modally. Only a period report may come in two
 * steps, a first page and then the whole document. InitPage must have run before the execute
 * button can work, because it registers the handlers.
 */
#include "TabSheetReports.h"

#include "OperationsReports.h"
#include "ZYRConsole.h"
#include "ZYRConsoleClock.h"
#include "ZYRDataBase.h"
#include "ZYRDateTime.h"
#include "ZYRGuard.h"
#include "ZYRMessages.h"
#include "ZYRReportPreview.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <utility>

using namespace ZYRMessages;

namespace {
// Serves both as the warning of DataBaseReady and as the exception text when the database closes
// while a period's first page is on screen.
const QString c_ClosedDataBase = QStringLiteral("Conection à la base de données non ouverte");
// The start of a message; the caller adds a short reason after the line break.
const QString c_FilterError = QStringLiteral("Impossible de filtrer le jeu de données\r\n");
// The limit passed when the till and cashier combo boxes are filled.
constexpr int c_MaxListRows = 100;
// The tooltip of ButtonReportsRefreshHistoric quotes this number, so the two must change together.
constexpr int c_MaxHistoricRows = 200;
} // namespace

// ------------------------------------------------------------ historic model

void TZYRReportsHistoricModel::SetRows(const QList<TZYRReportOperation> &aRows) {
    // The rows are replaced between the two reset calls so that attached views drop their old
    // indexes and ask for everything again. Changing fRows outside them would leave a view with a
    // stale row count.
    beginResetModel();
    fRows.clear();
    // Each operation becomes four ready-made strings in the order of the headers, numbered from 1.
    // A first operation of amount 500 gives "1", its date, "500 F" and its label, so data() has
    // only to look a cell up.
    for (qsizetype i = 0; i < aRows.size(); ++i)
        fRows.append({QString::number(i + 1), ZYRDateTime::DateTimeToStr(ZYRDateTime::FromDays(aRows[i].Date)),
                      QString::number(aRows[i].Amount) + QStringLiteral(" F"), aRows[i].Label});
    endResetModel();
}

// The table is flat: a valid parent is a cell, and a cell has no children, hence 0.
int TZYRReportsHistoricModel::rowCount(const QModelIndex &aParent) const {
    return aParent.isValid() ? 0 : int(fRows.size());
}

// The 4 has to match the strings SetRows stores per row and the header list, because data() uses
// the column as an index into the row.
int TZYRReportsHistoricModel::columnCount(const QModelIndex &aParent) const { return aParent.isValid() ? 0 : 4; }

QVariant TZYRReportsHistoricModel::data(const QModelIndex &aIndex, int aRole) const {
    // An index kept from before a shorter list was set can lie past the end; it gets an empty
    // value instead of an out-of-range read.
    if (!aIndex.isValid() || aIndex.row() >= fRows.size())
        return {};
    if (aRole == Qt::DisplayRole)
        return fRows[aIndex.row()][aIndex.column()];
    // Amounts are aligned right so that their digits line up; headerData does the same for the
    // title of this column. The flags are cast to int because that is the form views read for this
    // role.
    if (aRole == Qt::TextAlignmentRole && aIndex.column() == 2)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant TZYRReportsHistoricModel::headerData(int aSection, Qt::Orientation aOrientation, int aRole) const {
    // Built on the first call and kept, as views ask for headers at every paint.
    static const QStringList headers = {QStringLiteral("N°"), QStringLiteral("Date"), QStringLiteral("Valeur"),
                                        QStringLiteral("Intitulé")};
    if (aOrientation == Qt::Horizontal && aRole == Qt::DisplayRole && aSection >= 0 && aSection < 4)
        return headers[aSection];
    if (aOrientation == Qt::Horizontal && aRole == Qt::TextAlignmentRole && aSection == 2)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

// ----------------------------------------------------------------- the page

TTabSheetReports::TTabSheetReports(TZYRConsole *aConsole, QWidget *aParent)
    : TZYRConsolePage(aConsole, QStringLiteral("TabSheetReports"), aParent) {
    // Only widgets and their connections are made here; the dates, the actions and the handlers
    // wait for InitPage.
    BuildWidgets();
}

// Works in three passes: create the widgets, place them in the two group boxes, connect them. The
// order matters, since the layouts and the connections use the member pointers set by the first
// pass.
void TTabSheetReports::BuildWidgets() {
    // Sets the object name and returns the widget with its own type, so that creation, naming and
    // assignment to a member fit in one expression.
    auto named = [](auto *aWidget, const char *aName) {
        aWidget->setObjectName(QString::fromLatin1(aName));
        return aWidget;
    };
    auto refresh = [&](const char *aName, const QString &aHint) {
        auto *b = named(new QPushButton(QStringLiteral("Actualiser la liste"), this), aName);
        b->setToolTip(aHint);
        return b;
    };
    // The four date fields share this set-up; their value is given by InitPage from the console's
    // clock.
    auto date = [&](const char *aName) {
        auto *d = named(new QDateEdit(this), aName);
        d->setCalendarPopup(true);
        d->setDisplayFormat(ZYRDateTime::ShortDateFormat);
        return d;
    };

    // The three radio buttons end up in the same group box, which makes Qt treat them as
    // exclusive. One is checked from the start, so the execute button has a report to run at once.
    RadioButtonReportCashes = named(new QRadioButton(QStringLiteral("Caisses"), this), "RadioButtonReportCashes");
    RadioButtonReportCashes->setChecked(true);
    ComboBoxReportsCashes = named(new QComboBox(this), "ComboBoxReportsCashes");
    ButtonReportsRefreshCashesList =
        refresh("ButtonReportsRefreshCashesList", QStringLiteral("actualiser la liste des caisses"));
    CheckBoxReportAllCashes = named(new QCheckBox(QStringLiteral("Toutes"), this), "CheckBoxReportAllCashes");
    CheckBoxReportsDetailled = named(new QCheckBox(QStringLiteral("Détaillée"), this), "CheckBoxReportsDetailled");

    RadioButtonReportCashiers =
        named(new QRadioButton(QStringLiteral("Caissiers"), this), "RadioButtonReportCashiers");
    ComboBoxReportsCashiers = named(new QComboBox(this), "ComboBoxReportsCashiers");
    ButtonReportsRefreshCashiersList =
        refresh("ButtonReportsRefreshCashiersList", QStringLiteral("actualiser la liste des caissiers"));
    CheckBoxReportsAllCashiers = named(new QCheckBox(QStringLiteral("Tous"), this), "CheckBoxReportsAllCashiers");
    DateTimePickerReportsStartCashiers = date("DateTimePickerReportsStartCashiers");
    DateTimePickerReportsEndCashiers = date("DateTimePickerReportsEndCashiers");

    RadioButtonReportPeriod = named(new QRadioButton(QStringLiteral("Sur période"), this), "RadioButtonReportPeriod");
    CheckBoxReportsGlobalPeriod =
        named(new QCheckBox(QStringLiteral("Globale"), this), "CheckBoxReportsGlobalPeriod");
    DateTimePickerReportsStartPeriod = date("DateTimePickerReportsStartPeriod");
    DateTimePickerReportsEndPeriod = date("DateTimePickerReportsEndPeriod");

    ButtonReportsExecute = named(new QPushButton(QStringLiteral("Exécuter"), this), "ButtonReportsExecute");
    ButtonReportsExecute->setToolTip(QStringLiteral("générer l'état"));
    ButtonReportsExecute->setDefault(true);

    // The model belongs to the page: a view does not take ownership of the model it is given.
    HistoricModel = new TZYRReportsHistoricModel(this);
    ListViewReportsHistoric = named(new QTreeView(this), "ListViewReportsHistoric");
    ListViewReportsHistoric->setRootIsDecorated(false);
    // Spares the view from measuring every row, which tells with a list of this length.
    ListViewReportsHistoric->setUniformRowHeights(true);
    ListViewReportsHistoric->setModel(HistoricModel);
    ListViewReportsHistoric->header()->resizeSection(0, 50);
    ListViewReportsHistoric->header()->resizeSection(1, 120);
    ListViewReportsHistoric->header()->resizeSection(2, 90);
    ButtonReportsRefreshHistoric =
        named(new QPushButton(QStringLiteral("Actualiser l'historique"), this), "ButtonReportsRefreshHistoric");
    ButtonReportsRefreshHistoric->setToolTip(QStringLiteral("actualiser l'historique des 200 dernières opérations"));
    GaugeReports = named(new QProgressBar(this), "GaugeReports");
    GaugeReports->setValue(0);

    auto *reports = new QGroupBox(QStringLiteral("Etats"), this);
    auto *grid = new QGridLayout(reports);
    // The form takes six grid lines, 0 to 5: tills, cashiers and their dates, period and its
    // dates, and the execute button. Each increment starts the next line, so a line inserted in
    // the middle moves those below it.
    int row = 0;
    grid->addWidget(RadioButtonReportCashes, row, 0);
    grid->addWidget(new QLabel(QStringLiteral("Date d'ouverture"), this), row, 1);
    grid->addWidget(ComboBoxReportsCashes, row, 2);
    grid->addWidget(ButtonReportsRefreshCashesList, row, 3);
    grid->addWidget(CheckBoxReportAllCashes, row, 4);
    grid->addWidget(CheckBoxReportsDetailled, row, 5);
    ++row;
    grid->addWidget(RadioButtonReportCashiers, row, 0);
    grid->addWidget(new QLabel(QStringLiteral("Caissier"), this), row, 1);
    grid->addWidget(ComboBoxReportsCashiers, row, 2);
    grid->addWidget(ButtonReportsRefreshCashiersList, row, 3);
    grid->addWidget(CheckBoxReportsAllCashiers, row, 4);
    ++row;
    grid->addWidget(new QLabel(QStringLiteral("Date départ"), this), row, 1);
    grid->addWidget(DateTimePickerReportsStartCashiers, row, 2);
    grid->addWidget(new QLabel(QStringLiteral("Date fin"), this), row, 3);
    grid->addWidget(DateTimePickerReportsEndCashiers, row, 4);
    ++row;
    grid->addWidget(RadioButtonReportPeriod, row, 0);
    grid->addWidget(CheckBoxReportsGlobalPeriod, row, 4);
    ++row;
    grid->addWidget(new QLabel(QStringLiteral("Date départ"), this), row, 1);
    grid->addWidget(DateTimePickerReportsStartPeriod, row, 2);
    grid->addWidget(new QLabel(QStringLiteral("Date fin"), this), row, 3);
    grid->addWidget(DateTimePickerReportsEndPeriod, row, 4);
    ++row;
    grid->addWidget(ButtonReportsExecute, row, 5);

    auto *historic = new QGroupBox(QStringLiteral("Historique des opérations"), this);
    auto *h = new QVBoxLayout(historic);
    h->addWidget(ListViewReportsHistoric, 1);
    h->addWidget(GaugeReports);
    h->addWidget(ButtonReportsRefreshHistoric, 0, Qt::AlignRight);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(reports);
    // The stretch goes to the history box, which takes the height the form leaves free.
    layout->addWidget(historic, 1);

    // Connects a slot through ZYRGuard under a place name, the one that tells where a logged error
    // came from.
    auto guard = [this](auto *aSender, auto aSignal, const char *aPlace, auto aWork) {
        ZYRGuard::Connect(aSender, aSignal, this, QStringLiteral("TfrmServer.") + QString::fromLatin1(aPlace), aWork);
    };
    guard(ButtonReportsExecute, &QPushButton::clicked, "ButtonReportsExecuteClick",
          [this] { ButtonReportsExecuteClick(); });
    guard(ButtonReportsRefreshCashesList, &QPushButton::clicked, "ButtonReportsRefreshCashesListClick",
          [this] { ButtonReportsRefreshCashesListClick(); });
    guard(ButtonReportsRefreshCashiersList, &QPushButton::clicked, "ButtonReportsRefreshCashiersListClick",
          [this] { ButtonReportsRefreshCashiersListClick(); });
    guard(ButtonReportsRefreshHistoric, &QPushButton::clicked, "ButtonReportsRefreshHistoricClick",
          [this] { ButtonReportsRefreshHistoricClick(); });
    // The check boxes are connected on clicked, which only the user's action emits. Code that
    // calls setChecked must call the matching slot itself, or the fields the box controls keep
    // their old enabled state.
    guard(CheckBoxReportAllCashes, &QCheckBox::clicked, "CheckBoxReportAllCashesClick",
          [this] { CheckBoxReportAllCashesClick(); });
    guard(CheckBoxReportsDetailled, &QCheckBox::clicked, "CheckBoxReportAllCashesClick",
          [this] { CheckBoxReportAllCashesClick(); });
    guard(CheckBoxReportsAllCashiers, &QCheckBox::clicked, "CheckBoxReportsAllCashiersClick",
          [this] { CheckBoxReportsAllCashiersClick(); });
    guard(CheckBoxReportsGlobalPeriod, &QCheckBox::clicked, "CheckBoxReportsGlobalPeriodClick",
          [this] { CheckBoxReportsGlobalPeriodClick(); });
}

// Gives the dates their first value and registers the report actions. The names given here are
// those ButtonReportsExecuteClick runs, so both places must be changed together.
void TTabSheetReports::InitPage() {
    const QDate today = Console()->Clock()->Today();
    // With both ends on the console's current day, a report run without touching the dates asks
    // for that day alone.
    for (QDateEdit *d : {DateTimePickerReportsStartCashiers, DateTimePickerReportsEndCashiers,
                         DateTimePickerReportsStartPeriod, DateTimePickerReportsEndPeriod})
        d->setDate(today);
    Console()->AddAction(QStringLiteral("ActionReportCashes"), QStringLiteral("Etats de caisses"));
    Console()->AddAction(QStringLiteral("ActionReportsCashiers"), QStringLiteral("Etats des caissiers"));
    Console()->AddAction(QStringLiteral("ActionReportsPeriod"), QStringLiteral("Etats des opérations"));
    Console()->AddAction(QStringLiteral("ActionReportsCash"), QStringLiteral("Etat de caisse")); // no handler
    Console()->SetHandler(QStringLiteral("ActionReportCashes"), [this] { ActionReportCashesExecute(); });
    Console()->SetHandler(QStringLiteral("ActionReportsCashiers"), [this] { ActionReportsCashiersExecute(); });
    Console()->SetHandler(QStringLiteral("ActionReportsPeriod"), [this] { ActionReportsPeriodExecute(); });
}

// Tests the pointer before the state, since the console may have no database object. On failure
// the user has already been told, so callers simply return.
bool TTabSheetReports::DataBaseReady(const QString &aText) {
    if (Console()->DataBase() && Console()->DataBase()->Openned())
        return true;
    Dialog(this, aText, miWarning);
    return false;
}

// The period report needs no test of its own: of three exclusive buttons with one checked from the
// start, it is the one left.
void TTabSheetReports::ButtonReportsExecuteClick() {
    if (RadioButtonReportCashes->isChecked())
        Console()->Execute(QStringLiteral("ActionReportCashes"));
    else if (RadioButtonReportCashiers->isChecked())
        Console()->Execute(QStringLiteral("ActionReportsCashiers"));
    else
        Console()->Execute(QStringLiteral("ActionReportsPeriod"));
}

// The combo box is greyed while all tills are wanted, as ActionReportCashesExecute does not read
// it in that case.
void TTabSheetReports::CheckBoxReportAllCashesClick() {
    ComboBoxReportsCashes->setEnabled(!CheckBoxReportAllCashes->isChecked());
}

void TTabSheetReports::CheckBoxReportsAllCashiersClick() {
    ComboBoxReportsCashiers->setEnabled(!CheckBoxReportsAllCashiers->isChecked());
}

// A global report ignores both dates, so they are greyed together.
void TTabSheetReports::CheckBoxReportsGlobalPeriodClick() {
    const bool on = !CheckBoxReportsGlobalPeriod->isChecked();
    DateTimePickerReportsStartPeriod->setEnabled(on);
    DateTimePickerReportsEndPeriod->setEnabled(on);
}

// Makes the callback that the database reads are given; it gets the rows done and the total.
TZYRListProgress TTabSheetReports::ReadProgress() {
    // The gauge is painted at once: the read runs no event loop (nothing
    // else may reach the database in the middle of it).
    return [this](int aDone, int aTotal) {
        // A progress bar whose minimum and maximum are both 0 turns into a busy indicator, hence
        // at least 1. With 60 rows done of 50 the value is held at 50; with 0 of 0 it is 0 of 1.
        GaugeReports->setMaximum(qMax(1, aTotal));
        GaugeReports->setValue(qBound(0, aDone, qMax(1, aTotal)));
        if (GaugeReports->isVisible())
            GaugeReports->repaint();
    };
}

// The document is local, which works because Preview returns only once the dialog is closed. An
// exception from aBuild ends the report before any preview is made.
void TTabSheetReports::RunReport(const TBuild &aBuild, const TBuild &aRest) {
    TZYRReportDocument document;
    try {
        aBuild(document);
    } catch (const std::exception &e) {
        GaugeReports->setValue(0);
        Dialog(this, ZYRGuard::ExceptionText(e), miWarning);
        return;
    }
    GaugeReports->setValue(0);
    // For a document that is already complete aRest is dropped, otherwise the same rows would be
    // read a second time.
    Preview(document, document.Partial() ? aRest : TBuild());
}

namespace {

// Runs a task once, queued behind the first paint of a widget: what the
// widget shows is on the screen before the task holds the loop. A widget
// that is not painted within a second (hidden, minimised) runs it then.
class TAfterFirstPaint : public QObject {
public:
    // Being a child of the widget, the object dies with it, and both timers use it as context: a
    // widget closed early cancels the task.
    TAfterFirstPaint(QWidget *aWidget, std::function<void()> aTask) : QObject(aWidget), fTask(std::move(aTask)) {
        aWidget->installEventFilter(this);
        QTimer::singleShot(1000, this, [this] { Run(); });
    }
    // Only watches: returning false lets the widget handle its events as usual.
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override {
        // The filter sees the event before the widget has painted, so the task is put in the event
        // queue and not called here.
        if (aEvent->type() == QEvent::Paint && fTask)
            QTimer::singleShot(0, this, [this] { Run(); });
        return false;
    }

private:
    void Run() {
        // The paint and the one-second timer can both lead here. fTask is emptied before the task
        // is called, so a second call finds nothing to do, even if it arrives while the task is
        // still running.
        if (fTask)
            std::exchange(fTask, nullptr)();
    }
    std::function<void()> fTask;
};

} // namespace

void TTabSheetReports::Preview(const TZYRReportDocument &aDocument, const TBuild &aRest) {
    // A first page alone never becomes the last report; its whole document does, in complete()
    // below.
    if (!aDocument.Partial())
        fLastReport = aDocument;
    TZYRReportPreview preview(this);
    preview.setObjectName(QStringLiteral("ReportPreview"));
    preview.OpenDialog = [](QWidget *aOwner, const QString &aCaption, const QString &aFilter) {
        return OpenFileName(aOwner, aCaption, QString(), aFilter);
    };
    preview.SaveDialog = [](QWidget *aOwner, const QString &aCaption, const QString &aFilter, QString &aType) {
        return SaveFileName(aOwner, aCaption, QString(), aFilter, QString(), &aType);
    };
    preview.PrintDialog = [](QWidget *aOwner, QPrinter &aPrinter) { return PrintDialog(aOwner, &aPrinter); };
    preview.ShowError = [](QWidget *aOwner, const QString &aText) { Dialog(aOwner, aText, miWarning); };
    preview.SetDocument(aDocument);
    // The whole document of a partial one (its rows read while the first
    // page shows) replaces it in the preview; an error closes the preview
    // and is said.
    QString error;
    // Returns true when the preview holds the whole document, and false with the reason in error
    // when the read failed.
    const auto complete = [&]() -> bool {
        if (!aRest)
            return true;
        // Built apart from what is on screen: if aRest fails halfway, neither the preview nor
        // fLastReport has changed.
        TZYRReportDocument whole;
        try {
            aRest(whole);
        } catch (const std::exception &e) {
            GaugeReports->setValue(0);
            // Kept for later, because the modal preview is still open; the warning comes after it
            // has closed.
            error = ZYRGuard::ExceptionText(e);
            return false;
        }
        GaugeReports->setValue(0);
        fLastReport = whole;
        preview.SetDocument(whole);
        return true;
    };
    // With a callback set, no dialog is run: the callback takes the user's place and everything
    // happens before this method returns.
    if (OnPreview) {
        if (aRest)
            OnPreview(preview); // the first page, before the rest is read
        if (complete())
            OnPreview(preview);
        else
            Dialog(this, error, miWarning);
        return;
    }
    // The preview owns the new object, so nothing deletes it here. The captured references hold
    // because exec() below keeps this method's locals alive while the preview is open.
    if (aRest)
        new TAfterFirstPaint(&preview, [&] {
            // The task starts from a timer, outside the click that asked for the report, so it
            // needs a guard of its own and borrows that click's place name.
            ZYRGuard::Run(QStringLiteral("TfrmServer.ButtonReportsExecuteClick"), [&] {
                if (!complete())
                    preview.reject();
            });
        });
    preview.exec();
    if (!error.isEmpty())
        Dialog(this, error, miWarning);
}

void TTabSheetReports::ActionReportCashesExecute() {
    if (!DataBaseReady(c_ClosedDataBase))
        return;
    // Stays 0 when all tills are asked for, and is passed to ReadTillRows as such.
    quint32 till = 0;
    if (!CheckBoxReportAllCashes->isChecked()) {
        if (ComboBoxReportsCashes->currentIndex() < 0) {
            Dialog(this, QStringLiteral("Vous devez choisir une caisse"), miWarning);
            ComboBoxReportsCashes->setFocus();
            return;
        }
        // The entry keeps its till's key: two tills opened in the same second stay apart.
        till = ComboBoxReportsCashes->currentData().toUInt();
        // An entry without a usable key also gives 0, which would turn the report of one till into
        // that of all tills; hence the refusal.
        if (till == 0) {
            Dialog(this, c_FilterError + QStringLiteral("Search Error"), miWarning);
            return;
        }
    }
    const bool detailed = CheckBoxReportsDetailled->isChecked();
    TZYRDataBase *db = Console()->DataBase();
    RunReport([&](TZYRReportDocument &aDocument) {
        TfrmCashesReport report;
        report.Detailed = detailed;
        report.Prepare(aDocument, db->ReadTillRows(till, ReadProgress()));
    });
}

// Shows no warning when it cannot run, since it is called at the end of another operation. A till
// of 0 is refused because it would select every till. The detail option is the one currently
// ticked on this page.
void TTabSheetReports::ShowCashReport(quint32 aTillID) {
    TZYRDataBase *db = Console()->DataBase();
    if (!db || !db->Openned() || aTillID == 0)
        return;
    const bool detailed = CheckBoxReportsDetailled->isChecked();
    RunReport([&](TZYRReportDocument &aDocument) {
        TfrmCashesReport report;
        report.Detailed = detailed;
        report.Prepare(aDocument, db->ReadTillRows(aTillID, ReadProgress()));
    });
}

void TTabSheetReports::ActionReportsCashiersExecute() {
    if (!DataBaseReady(c_ClosedDataBase))
        return;
    TZYRDataBase *db = Console()->DataBase();
    // As with tills, 0 stands for all cashiers.
    quint32 account = 0;
    if (!CheckBoxReportsAllCashiers->isChecked()) {
        if (ComboBoxReportsCashiers->currentIndex() < 0 || ComboBoxReportsCashiers->currentText().isEmpty()) {
            Dialog(this, QStringLiteral("Vous devez choisir un caissier"), miWarning);
            ComboBoxReportsCashiers->setFocus();
            return;
        }
        // The list holds names only, so the account is looked up when the report runs. A name that
        // no longer exists gives 0 and is refused, otherwise the report would cover everybody.
        account = db->AccountExists(ComboBoxReportsCashiers->currentText());
        if (account == 0) {
            Dialog(this, c_FilterError + QStringLiteral("Filter error"), miWarning);
            return;
        }
    }
    const QDate from = DateTimePickerReportsStartCashiers->date();
    const QDate to = DateTimePickerReportsEndCashiers->date();
    RunReport([&](TZYRReportDocument &aDocument) {
        TfrmCashiersReport().Prepare(aDocument, db->ReadCashierRows(account, from, to, ReadProgress()));
    });
}

void TTabSheetReports::ActionReportsPeriodExecute() {
    if (!DataBaseReady(c_ClosedDataBase))
        return;
    TZYRDataBase *db = Console()->DataBase();
    // The same report object lays out the first page and the whole document, so its title must be
    // set before RunReport starts.
    TfrmPeriodsReport report;
    // Both dates stay null for a global report, which is how the reads are told there are no
    // limits.
    QDate from, to;
    if (CheckBoxReportsGlobalPeriod->isChecked()) {
        report.QRLabelTitle = QStringLiteral("LISTING DE TOUTES LES OPERATIONS DE CAISSE");
    } else {
        from = DateTimePickerReportsStartPeriod->date();
        to = DateTimePickerReportsEndPeriod->date();
        report.QRLabelTitle = QStringLiteral("LISTING DES OPERATIONS DU ") + ZYRDateTime::DateToStr(from) +
                              QStringLiteral(" AU ") + ZYRDateTime::DateToStr(to);
    }
    // A long period shows its first page as soon as its first rows are read;
    // the page count and the total follow once the whole period is read.
    const auto whole = [&](TZYRReportDocument &aDocument) {
        if (!db->Openned()) // closed while the first page showed
            throw EZYRException(c_ClosedDataBase);
        report.Prepare(aDocument, db->ReadPeriodRows(from, to, ReadProgress()));
    };
    RunReport(
        [&](TZYRReportDocument &aDocument) {
            // Fewer rows than asked for means that the period has been read to its end, so the
            // whole report is made at once. PrepareFirstPage is tried only with a full set of
            // rows, and the whole report also replaces it when it returns false.
            TZYRReportRows first = db->ReadPeriodHeadRows(from, to, TfrmPeriodsReport::c_FirstRows);
            if (first.Count() < TfrmPeriodsReport::c_FirstRows ||
                !report.PrepareFirstPage(aDocument, std::move(first)))
                whole(aDocument);
        },
        whole);
}

// A list counts as read when it has at least one entry; the others wait for their refresh button.
void TTabSheetReports::DataBaseOpened() {
    if (ComboBoxReportsCashes->count() > 0)
        ButtonReportsRefreshCashesListClick();
    if (ComboBoxReportsCashiers->count() > 0)
        ButtonReportsRefreshCashiersListClick();
    if (HistoricModel->rowCount() > 0)
        ButtonReportsRefreshHistoricClick();
}

void TTabSheetReports::ButtonReportsRefreshCashesListClick() {
    if (!DataBaseReady(c_ClosedDataBase))
        return;
    try {
        // Read before the combo box is touched, so a failed read leaves the previous entries in
        // place.
        const QList<TZYRClosedTill> tills = Console()->DataBase()->ReadClosedTills(c_MaxListRows);
        // Hidden while it is refilled, to avoid a redraw at each entry. The catch block shows it
        // again, as an exception may fall in between.
        ComboBoxReportsCashes->hide();
        ComboBoxReportsCashes->clear();
        // The user sees the opening time, while the till's key travels as item data for
        // ActionReportCashesExecute.
        for (const TZYRClosedTill &till : tills)
            ComboBoxReportsCashes->addItem(ZYRDateTime::DateTimeToStr(till.Start), till.TillID);
        ComboBoxReportsCashes->show();
    } catch (const std::exception &e) {
        ComboBoxReportsCashes->show();
        ZYRGuard::Log(ZYRGuard::ExceptionText(e), QStringLiteral("TfrmServer.ButtonReportsRefreshCashesListClick"),
                      QStringLiteral("Display"));
        Dialog(this, ZYRGuard::ExceptionText(e), miWarning);
    }
}

void TTabSheetReports::ButtonReportsRefreshCashiersListClick() {
    if (!DataBaseReady(c_ClosedDataBase))
        return;
    try {
        // Same order as for the tills: read first, then replace the entries, so that an error does
        // not empty the list.
        const QStringList names = Console()->DataBase()->ReadCashierNames(c_MaxListRows);
        ComboBoxReportsCashiers->hide();
        ComboBoxReportsCashiers->clear();
        ComboBoxReportsCashiers->addItems(names);
        ComboBoxReportsCashiers->show();
    } catch (const std::exception &e) {
        ComboBoxReportsCashiers->show();
        ZYRGuard::Log(ZYRGuard::ExceptionText(e), QStringLiteral("TfrmServer.ButtonReportsRefreshCashiersListClick"),
                      QStringLiteral("Display"));
        Dialog(this, ZYRGuard::ExceptionText(e), miWarning);
    }
}

void TTabSheetReports::ButtonReportsRefreshHistoricClick() {
    if (!DataBaseReady(QStringLiteral("Connection à la base de données non ouverte")))
        return;
    try {
        const QList<TZYRReportOperation> rows = Console()->DataBase()->ReadLastOperations(c_MaxHistoricRows);
        // The gauge moves only once the rows are in memory, so it is filled in one step and put
        // back to 0 after the list is set. The maximum of at least 1 covers an empty journal.
        GaugeReports->setMaximum(qMax(1, int(rows.size())));
        GaugeReports->setValue(int(rows.size()));
        HistoricModel->SetRows(rows);
        GaugeReports->setValue(0);
    } catch (const std::exception &e) {
        GaugeReports->setValue(0);
        ZYRGuard::Log(ZYRGuard::ExceptionText(e), QStringLiteral("TfrmServer.ButtonReportsRefreshHistoricClick"),
                      QStringLiteral("Display"));
        Dialog(this, ZYRGuard::ExceptionText(e), miWarning);
    }
}
