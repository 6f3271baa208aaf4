#pragma once
// The preview window of a report document: one page at a time, page
// navigation, zoom, printing, saving (saved report or PDF) and, when
// allowed, opening a saved report.
#include "ZYRReportDocument.h"

#include <QDialog>

#include <functional>

class QAction;
class QWidget;
class QLabel;
class QPrinter;
class QPrintPreviewWidget;
class QToolBar;

// The extension a file type of a dialog's filter gives: "pdf" for
// "Document PDF (*.pdf)"; empty when it names none.
QString ZYRTypeSuffix(const QString &Type);
// FileName as a file of Type is written: the extension of Type is added
// when the name bears another one (or none); "x.qrp" saved as "Document PDF
// (*.pdf)" is "x.qrp.pdf". Unchanged when Type names no extension.
QString ZYRTypedFileName(const QString &FileName, const QString &Type);
// The question asked before an existing file is replaced by a save dialog.
QString ZYRReplaceQuestion(const QString &FileName);
// Asks Question about an existing file in a box captioned Caption; true
// for "Oui". "Non" is the default (Enter) and the answer to Escape, as in
// Qt's own question.
bool ZYRAskReplace(QWidget *Owner, const QString &Caption, const QString &Question);
// Asks Question over Owner; true to go on.
using TZYRSaveQuestion = std::function<bool(QWidget *Owner, const QString &Question)>;
// Qt's save dialog over Filter, opening on Type. Type comes back as the type
// chosen; the empty text when cancelled.
// Without DefaultSuffix the type chosen names the file: the dialog gives
// back the name the file is written under (ZYRTypedFileName), and asks
// about that file, through Replace (a French message box when not given),
// before it accepts; answering no leaves it open.
// With DefaultSuffix, that extension is added to a name typed without one,
// whatever the type, before the dialog asks about an existing file.
QString ZYRSaveFileName(QWidget *Owner, const QString &Caption, const QString &File, const QString &Filter,
                        QString &Type, const QString &DefaultSuffix = QString(),
                        const TZYRSaveQuestion &Replace = TZYRSaveQuestion());

class TZYRReportPreview : public QDialog {
    Q_OBJECT
public:
    explicit TZYRReportPreview(QWidget *aParent = nullptr);
    ~TZYRReportPreview() override;

    const TZYRReportDocument &Document() const { return fDocument; }
    void SetDocument(const TZYRReportDocument &Value);
    // Shows one empty page of Size and nothing to save ("Enregistrer" is
    // disabled) until a document is set or a saved report opened.
    void ShowEmptyPage(const QSize &Size);
    // False while the window shows its empty page.
    bool HasReport() const { return fHasReport; }

    // The window's caption, followed by the document's title when it has one.
    void SetCaption(const QString &Value);

    // Shows the "Ouvrir" button (the stand-alone viewer).
    void SetAllowOpen(bool Value);

    int CurrentPage() const { return fCurrent; } // from 0
    void ShowPage(int Page);

    // The dialogs the window shows. Each defaults to the real Qt dialog;
    // a caller may replace them (to route them through its own message
    // layer, or to answer them in tests). An empty file name cancels.
    std::function<QString(QWidget *Owner, const QString &Caption, const QString &Filter)> OpenDialog;
    // Type: the type the dialog opens on (an entry of Filter), set to the
    // type chosen. That type decides what is written and gives the file its
    // extension (ZYRTypedFileName); a dialog that leaves it empty lets the
    // name's extension decide. The dialog gives back the name the file is
    // written under, having asked about that file when it exists (as
    // ZYRSaveFileName does).
    std::function<QString(QWidget *Owner, const QString &Caption, const QString &Filter, QString &Type)> SaveDialog;
    // Lets the user choose the printer; false cancels.
    std::function<bool(QWidget *Owner, QPrinter &Printer)> PrintDialog;
    std::function<void(QWidget *Owner, const QString &Text)> ShowError;

    // The largest zoom "Zoom +" reaches (4 is 400 %): what a saved page
    // may cost to draw is bounded at this zoom.
    static constexpr double c_MaxZoom = 4.0;

    // ReportType() then PdfType().
    static QString SaveFilter();
    static QString ReportType(); // "Etat enregistré (*.qrp)"
    static QString PdfType();    // "Document PDF (*.pdf)"
    static QString OpenFilter();

    QToolBar *ToolBar = nullptr;
    QPrintPreviewWidget *PreviewWidget = nullptr;
    QLabel *LabelPage = nullptr;
    QAction *ActionOpen = nullptr;
    QAction *ActionSave = nullptr;
    QAction *ActionPrint = nullptr;
    QAction *ActionFirstPage = nullptr;
    QAction *ActionPriorPage = nullptr;
    QAction *ActionNextPage = nullptr;
    QAction *ActionLastPage = nullptr;
    QAction *ActionZoomFit = nullptr;
    QAction *ActionZoomWidth = nullptr;
    QAction *ActionZoom100 = nullptr;
    QAction *ActionZoomIn = nullptr;
    QAction *ActionZoomOut = nullptr;
    QAction *ActionClose = nullptr;

signals:
    // The document went to a printer or to a PDF file without error.
    void Printed();
    // A saved report was opened.
    void Loaded(const QString &FileName);

public slots:
    void OpenClick();
    void SaveClick();
    void PrintClick();
    // Opens FileName; on error the window keeps its pages and says why.
    bool LoadFile(const QString &FileName);

private:
    void PaintPreview(QPrinter *Printer);
    void UpdateState();

    TZYRReportDocument fDocument;
    QString fCaption;
    QPrinter *fPreviewPrinter = nullptr;
    int fCurrent = 0;
    bool fHasReport = true;
};
