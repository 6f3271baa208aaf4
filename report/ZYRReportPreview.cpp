/*
 * Shows a report one page at a time in a preview window, and lets the user open, save, export or
 * print it. ShowPage is the hub: it clamps the page asked for, gives the preview printer that
 * page's paper size, then has the preview widget repaint, which comes back through PaintPreview to
 * play the current page. The document, the current page index and the flag for a real report are
 * shared state, and UpdateState turns them into the label, the buttons and the title. The free
 * functions above the window settle the name of a saved file, so that the question about
 * overwriting concerns the file really written.
 */
#include "ZYRReportPreview.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QToolBar>
#include <QVBoxLayout>

// Gives the letters and digits after the first "(*." of a dialog filter. In "Document PDF (*.pdf)"
// the mark is at 13, reading runs from 16 to the bracket at 19, and the result is "pdf". Of
// "(*.qrp *.QRP)" only "qrp" is taken; "(*)" has no mark and gives an empty string.
QString ZYRTypeSuffix(const QString &Type) {
    const qsizetype at = Type.indexOf(QLatin1String("(*."));
    if (at < 0)
        return QString();
    qsizetype end = at + 3;
    while (end < Type.size() && Type.at(end).isLetterOrNumber())
        ++end;
    return Type.mid(at + 3, end - at - 3);
}

// Appends the type's suffix rather than replacing the one typed: under the PDF type, "bilan.v2"
// becomes "bilan.v2.pdf", while "bilan.PDF" is kept. A second call with the same type changes
// nothing, so SaveClick may apply it again to a name the dialog has completed. An empty name would
// become a bare ".pdf", so callers rule it out first.
QString ZYRTypedFileName(const QString &FileName, const QString &Type) {
    const QString suffix = ZYRTypeSuffix(Type);
    if (suffix.isEmpty() || QFileInfo(FileName).suffix().compare(suffix, Qt::CaseInsensitive) == 0)
        return FileName;
    return FileName + QLatin1Char('.') + suffix;
}

QString ZYRReplaceQuestion(const QString &FileName) {
    // Worded as Qt's French catalogue words its own question.
    return QStringLiteral("Le fichier %1 existe déjà\nVoulez-vous l'écraser ?").arg(FileName);
}

bool ZYRAskReplace(QWidget *Owner, const QString &Caption, const QString &Question) {
    QMessageBox box(QMessageBox::Warning, Caption, Question, QMessageBox::Yes | QMessageBox::No, Owner);
    // The question holds a file name, which Qt could otherwise take for rich text if it contained
    // tags.
    box.setTextFormat(Qt::PlainText);
    // (Enter, or a key pressed by mistake, keeps the file)
    box.setDefaultButton(QMessageBox::No);
    // Escape or closing the box counts as No, so the file is replaced only on an explicit Yes.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

namespace {
// Qt's own dialog, whose last word before it accepts is about the file
// written under the type chosen, not about the name typed.
class TZYRTypedSaveDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    bool Typed = false; // the type chosen names the file
    // Called without a test in accept, so it must be set before the dialog runs.
    TZYRSaveQuestion Replace;
    QString Accepted; // the name given back once accepted

    void accept() override {
        const QString chosen = selectedFiles().value(0);
        // Without Typed, or for a folder, Qt decides alone. Its accept may leave the dialog open,
        // and Accepted is then set for nothing: the name is read only once exec has reported
        // acceptance, after this method has returned.
        if (!Typed || chosen.isEmpty() || QFileInfo(chosen).isDir()) {
            QFileDialog::accept(); // Qt's own checks; a folder is opened
            Accepted = chosen;
            return;
        }
        // The name is completed before any check on the disk. If "bilan.qrp" is typed under the
        // PDF type, the file looked for, and asked about, is "bilan.qrp.pdf".
        const QString written = ZYRTypedFileName(chosen, selectedNameFilter());
        const QFileInfo target(written);
        if (target.isDir()) {
            setDirectory(target.absoluteFilePath()); // as Qt does with a folder's name
            return;
        }
        if (target.exists() && !Replace(this, ZYRReplaceQuestion(target.fileName())))
            return; // stays open for another name
        Accepted = written;
        // Asked already, about the file that will be written.
        const bool quiet = testOption(QFileDialog::DontConfirmOverwrite);
        // Qt's accept checks the name typed, which may differ from the one written, so its own
        // question is silenced for this call alone. The option is put back afterwards in case the
        // dialog stays open.
        setOption(QFileDialog::DontConfirmOverwrite, true);
        QFileDialog::accept();
        setOption(QFileDialog::DontConfirmOverwrite, quiet);
    }
};
} // namespace

// Type goes in as the filter selected at first and comes out as the one accepted; on cancel it is
// left alone and the result is empty. An empty DefaultSuffix lets the chosen type name the file; a
// given one is fixed whatever the type.
QString ZYRSaveFileName(QWidget *Owner, const QString &Caption, const QString &File, const QString &Filter,
                        QString &Type, const QString &DefaultSuffix, const TZYRSaveQuestion &Replace) {
    // Qt's own dialog: it asks before it accepts (a platform dialog may
    // ask only about the name typed, and add the suffix after it has
    // returned).
    TZYRTypedSaveDialog dialog(Owner, Caption, File, Filter);
    dialog.setObjectName(QStringLiteral("SaveDialog"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.Typed = DefaultSuffix.isEmpty();
    dialog.Replace = Replace;
    if (!dialog.Replace)
        dialog.Replace = [](QWidget *aOwner, const QString &aQuestion) {
            return ZYRAskReplace(aOwner, aOwner ? aOwner->windowTitle() : QString(), aQuestion);
        };
    if (!Type.isEmpty())
        dialog.selectNameFilter(Type);
    // Keeps Qt's default suffix in step with the type. The signal covers later changes by the
    // user; the direct call below covers the type selected when the dialog opens.
    const auto follow = [&dialog, &DefaultSuffix](const QString &Chosen) {
        dialog.setDefaultSuffix(DefaultSuffix.isEmpty() ? ZYRTypeSuffix(Chosen) : DefaultSuffix);
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, follow);
    follow(dialog.selectedNameFilter());
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    Type = dialog.selectedNameFilter();
    return dialog.Accepted;
}

TZYRReportPreview::TZYRReportPreview(QWidget *aParent) : QDialog(aParent) {
    setObjectName(QStringLiteral("TZYRReportPreview"));
    fCaption = QStringLiteral("Aperçu avant impression");
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    // Width and height are bounded separately: with 1366 x 768 available, the limit is 1350 x 720
    // and the window becomes 900 x 720.
    resize(900, 1000);
    // It fits the screen it opens on (its owner's), frame and title
    // included, down to a 1366 x 768 one.
    if (QScreen *screen = aParent ? aParent->screen() : QGuiApplication::primaryScreen())
        resize(size().boundedTo(screen->availableGeometry().size() - QSize(16, 48)));

    // The click handlers reach their dialogs and messages through these four callables. An empty
    // file name, or false from PrintDialog, means the user gave up.
    OpenDialog = [](QWidget *Owner, const QString &Caption, const QString &Filter) {
        return QFileDialog::getOpenFileName(Owner, Caption, QString(), Filter);
    };
    SaveDialog = [](QWidget *Owner, const QString &Caption, const QString &Filter, QString &Type) {
        return ZYRSaveFileName(Owner, Caption, QString(), Filter, Type);
    };
    // The page count is read when the dialog opens, not when this is built, so it follows the
    // document shown. At least 1 keeps the range valid for an empty document.
    PrintDialog = [this](QWidget *Owner, QPrinter &Printer) {
        QPrintDialog dialog(&Printer, Owner);
        dialog.setMinMax(1, qMax(1, fDocument.PageCount()));
        return dialog.exec() == QDialog::Accepted;
    };
    ShowError = [](QWidget *Owner, const QString &Text) {
        QMessageBox box(QMessageBox::Warning, Owner ? Owner->windowTitle() : QString(), Text, QMessageBox::Ok, Owner);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    };

    // It has no parent to delete it, and the preview widget works on it, so it is made first and
    // deleted last.
    fPreviewPrinter = new QPrinter(QPrinter::ScreenResolution);
    fPreviewPrinter->setFullPage(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout->addWidget(ToolBar);
    PreviewWidget = new QPrintPreviewWidget(fPreviewPrinter, this);
    PreviewWidget->setObjectName(QStringLiteral("PreviewWidget"));
    PreviewWidget->setViewMode(QPrintPreviewWidget::SinglePageView);
    layout->addWidget(PreviewWidget, 1);

    // Actions and separators appear on the bar in the order of these calls, which is why the page
    // label is added between the two pairs of page buttons.
    auto action = [this](const char *Name, const QString &Caption, const QKeySequence &Key = QKeySequence()) {
        auto *a = new QAction(Caption, this);
        a->setObjectName(QString::fromLatin1(Name));
        if (!Key.isEmpty())
            a->setShortcut(Key);
        ToolBar->addAction(a);
        return a;
    };
    ActionOpen = action("ActionOpen", QStringLiteral("Ouvrir"), QKeySequence::Open);
    ActionSave = action("ActionSave", QStringLiteral("Enregistrer"), QKeySequence::Save);
    ActionPrint = action("ActionPrint", QStringLiteral("Imprimer"), QKeySequence::Print);
    ToolBar->addSeparator();
    ActionFirstPage = action("ActionFirstPage", QStringLiteral("|<"), QKeySequence(Qt::CTRL | Qt::Key_Home));
    ActionPriorPage = action("ActionPriorPage", QStringLiteral("<"), QKeySequence(Qt::Key_PageUp));
    LabelPage = new QLabel(this);
    LabelPage->setObjectName(QStringLiteral("LabelPage"));
    LabelPage->setMargin(6);
    ToolBar->addWidget(LabelPage);
    ActionNextPage = action("ActionNextPage", QStringLiteral(">"), QKeySequence(Qt::Key_PageDown));
    ActionLastPage = action("ActionLastPage", QStringLiteral(">|"), QKeySequence(Qt::CTRL | Qt::Key_End));
    ToolBar->addSeparator();
    ActionZoomFit = action("ActionZoomFit", QStringLiteral("Page entière"));
    ActionZoomWidth = action("ActionZoomWidth", QStringLiteral("Largeur de page"));
    ActionZoom100 = action("ActionZoom100", QStringLiteral("100 %"));
    ActionZoomIn = action("ActionZoomIn", QStringLiteral("Zoom +"), QKeySequence::ZoomIn);
    ActionZoomOut = action("ActionZoomOut", QStringLiteral("Zoom -"), QKeySequence::ZoomOut);
    ToolBar->addSeparator();
    ActionClose = action("ActionClose", QStringLiteral("Fermer"));
    ActionOpen->setVisible(false);

    connect(ActionOpen, &QAction::triggered, this, &TZYRReportPreview::OpenClick);
    connect(ActionSave, &QAction::triggered, this, &TZYRReportPreview::SaveClick);
    connect(ActionPrint, &QAction::triggered, this, &TZYRReportPreview::PrintClick);
    connect(ActionFirstPage, &QAction::triggered, this, [this] { ShowPage(0); });
    // The page index is read at each click, and may go one step outside the document: ShowPage
    // clamps it.
    connect(ActionPriorPage, &QAction::triggered, this, [this] { ShowPage(fCurrent - 1); });
    connect(ActionNextPage, &QAction::triggered, this, [this] { ShowPage(fCurrent + 1); });
    connect(ActionLastPage, &QAction::triggered, this, [this] { ShowPage(fDocument.PageCount() - 1); });
    connect(ActionZoomFit, &QAction::triggered, PreviewWidget, &QPrintPreviewWidget::fitInView);
    connect(ActionZoomWidth, &QAction::triggered, PreviewWidget, &QPrintPreviewWidget::fitToWidth);
    connect(ActionZoom100, &QAction::triggered, PreviewWidget, [this] { PreviewWidget->setZoomFactor(1.0); });
    // The factor is computed here so that it can be capped: 1.0 goes to 1.1, then 1.21, and the
    // step that would pass c_MaxZoom stops on it.
    connect(ActionZoomIn, &QAction::triggered, PreviewWidget,
            [this] { PreviewWidget->setZoomFactor(qMin(c_MaxZoom, PreviewWidget->zoomFactor() * 1.1)); });
    connect(ActionZoomOut, &QAction::triggered, PreviewWidget, [this] { PreviewWidget->zoomOut(); });
    connect(ActionClose, &QAction::triggered, this, &QDialog::reject);
    connect(PreviewWidget, &QPrintPreviewWidget::paintRequested, this, &TZYRReportPreview::PaintPreview);
    UpdateState();
}

// Child widgets are normally deleted by the base class, after this body and so after the printer.
// Deleting the preview by hand reverses that order, and takes it off the window's children, so it
// is not deleted twice.
TZYRReportPreview::~TZYRReportPreview() {
    delete PreviewWidget; // uses the printer until it goes
    PreviewWidget = nullptr;
    delete fPreviewPrinter;
}

QString TZYRReportPreview::SaveFilter() { return ReportType() + QStringLiteral(";;") + PdfType(); }

// SaveClick and the save dialog get the extension out of this text with ZYRTypeSuffix, so the
// "(*.qrp)" form matters as much as the wording.
QString TZYRReportPreview::ReportType() { return QStringLiteral("Etat enregistré (*.qrp)"); }

QString TZYRReportPreview::PdfType() { return QStringLiteral("Document PDF (*.pdf)"); }

// Both cases of the extension are listed for file systems that tell them apart.
QString TZYRReportPreview::OpenFilter() {
    return QStringLiteral("Etat enregistré (*.qrp *.QRP);;Tous les fichiers (*)");
}

void TZYRReportPreview::SetDocument(const TZYRReportDocument &Value) {
    fDocument = Value;
    fHasReport = true;
    fCurrent = -1;
    ShowPage(0);
}

// The flag is cleared after SetDocument, which sets it, and the buttons are then updated a second
// time. A blank page can thus be printed but not saved as a report.
void TZYRReportPreview::ShowEmptyPage(const QSize &Size) {
    TZYRReportDocument empty;
    empty.AddPage(Size, nullptr);
    SetDocument(empty);
    fHasReport = false;
    UpdateState();
}

void TZYRReportPreview::SetAllowOpen(bool Value) {
    ActionOpen->setVisible(Value);
}

// Accepts any index: of 5 pages, 7 shows index 4 and -1 shows index 0; an empty document gives 0.
void TZYRReportPreview::ShowPage(int Page) {
    const int page = qBound(0, Page, qMax(0, fDocument.PageCount() - 1));
    fCurrent = page;
    // Tenths of a millimetre become millimetres: 2100 x 2970 is 210 x 297. The size already
    // carries the orientation, so a wide page stays Portrait here, or its sides would be swapped.
    // The exact match keeps an unusual size from snapping to a standard one. All this must precede
    // updatePreview, which lays the page out from the printer.
    fPreviewPrinter->setPageLayout(QPageLayout(
        QPageSize(QSizeF(fDocument.PageSize(page)) / 10.0, QPageSize::Millimeter, QString(), QPageSize::ExactMatch),
        QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    PreviewWidget->updatePreview();
    UpdateState();
}

// Draws the current page alone and never starts a new one, so the widget holds a single sheet
// whatever the document's length. An empty document leaves it blank.
void TZYRReportPreview::PaintPreview(QPrinter *Printer) {
    QPainter painter(Printer);
    if (!fDocument.IsEmpty())
        fDocument.Play(painter, fCurrent);
}

void TZYRReportPreview::UpdateState() {
    const int count = fDocument.PageCount();
    // A document whose rows are still being read shows its first page
    // alone, without a count; it is printed and saved once it is whole.
    const bool partial = fDocument.Partial();
    // Index 2 of 12 pages reads "Page 3 de 12"; an empty document reads "Page 1 de 1".
    LabelPage->setText(partial ? QStringLiteral("Page %1").arg(fCurrent + 1)
                               : QStringLiteral("Page %1 de %2").arg(count ? fCurrent + 1 : 1).arg(qMax(1, count)));
    ActionFirstPage->setEnabled(!partial && fCurrent > 0);
    ActionPriorPage->setEnabled(!partial && fCurrent > 0);
    ActionNextPage->setEnabled(!partial && fCurrent + 1 < count);
    ActionLastPage->setEnabled(!partial && fCurrent + 1 < count);
    // Saving needs a real report as well as a page; printing needs just the page.
    ActionSave->setEnabled(!partial && count > 0 && fHasReport);
    ActionPrint->setEnabled(!partial && count > 0);
    const QString title = fDocument.Title();
    // Both texts are put in by one call, so a "%1" or "%2" inside the caption or the title is not
    // taken for a place to fill.
    setWindowTitle(title.isEmpty() ? fCaption : QStringLiteral("%1 - %2").arg(fCaption, title));
}

void TZYRReportPreview::SetCaption(const QString &Value) {
    fCaption = Value;
    UpdateState();
}

void TZYRReportPreview::OpenClick() {
    const QString fileName = OpenDialog(this, QStringLiteral("Ouvrir un état"), OpenFilter());
    if (!fileName.isEmpty())
        LoadFile(fileName);
}

// On failure the flag, the page index and the display are not touched here, and Loaded is not
// emitted. On success the first page is requested before the signal, so listeners find the window
// up to date.
bool TZYRReportPreview::LoadFile(const QString &FileName) {
    QString error;
    if (!fDocument.LoadFromFile(FileName, error)) {
        ShowError(this, error);
        return false;
    }
    fHasReport = true;
    fCurrent = -1;
    ShowPage(0);
    emit Loaded(FileName);
    return true;
}

void TZYRReportPreview::SaveClick() {
    if (fDocument.Partial())
        return;
    if (!fHasReport || fDocument.IsEmpty()) {
        ShowError(this, QStringLiteral("Aucun état à enregistrer."));
        return;
    }
    // The dialog opens on the report type and may change it; a dialog that leaves it empty hands
    // the choice to the extension typed.
    QString type = ReportType();
    QString fileName = SaveDialog(this, QStringLiteral("Enregistrer l'état"), SaveFilter(), type);
    if (fileName.isEmpty())
        return;
    // The type chosen decides what is written, and the file bears its
    // extension (the dialog gave that name back already); without a type,
    // the name's extension decides.
    if (!type.isEmpty())
        fileName = ZYRTypedFileName(fileName, type);
    else if (QFileInfo(fileName).suffix().isEmpty())
        fileName = ZYRTypedFileName(fileName, ReportType());
    QString error;
    // From here the extension alone picks the writer. "bilan" under the PDF type has become
    // "bilan.pdf" and is exported; with no type, "bilan.txt" keeps its name and gets the saved
    // report format.
    if (QFileInfo(fileName).suffix().compare(ZYRTypeSuffix(PdfType()), Qt::CaseInsensitive) == 0) {
        if (!fDocument.ExportToPdf(fileName, error)) {
            ShowError(this, error);
            return;
        }
        // A PDF export counts as a printing for listeners; saving the report itself emits nothing.
        emit Printed();
        return;
    }
    if (!fDocument.SaveToFile(fileName, error))
        ShowError(this, error);
}

void TZYRReportPreview::PrintClick() {
    if (fDocument.IsEmpty() || fDocument.Partial())
        return;
    // Each job has its own printer at high resolution, so the user's choices do not disturb the
    // one the preview uses. The full range is set before the dialog, which may narrow it.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(fDocument.Title());
    printer.setFromTo(1, fDocument.PageCount());
    if (!PrintDialog(this, printer))
        return;
    QString error;
    // Printed is emitted only after the document reports success, not on a cancelled dialog or an
    // error.
    if (!fDocument.Print(printer, error)) {
        ShowError(this, error);
        return;
    }
    emit Printed();
}
