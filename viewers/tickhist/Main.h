#pragma once
// The window of the ticket-recharge history viewer: one list showing the
// rows of a ".lvf" file written by the console.
#include <QMainWindow>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QTreeView;
class TZYRListViewModel;
class TZYRVersionInfo;

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    explicit TForm1(QWidget *aParent = nullptr);
    ~TForm1() override;

    // The dialogs the window shows. Each defaults to the real Qt dialog; a
    // caller (the tests) may replace them to answer without a modal loop.
    // Returns the chosen file, empty when the user cancels.
    std::function<QString(QWidget *Owner, const QString &Filter)> OpenDialog1;
    // The application's error display: a critical box with the error's text.
    std::function<void(QWidget *Owner, const QString &Text)> ShowError;
    // An information box with a title.
    std::function<void(QWidget *Owner, const QString &Title, const QString &Text)> ShowInformation;

    // "Fichiers historique de recharges (*.lvf)" then "Tous les fichiers (*.*)".
    static QString OpenDialogFilter();
    // The text of "A propos": product name, "Version " file version,
    // copyright and company name, one a line.
    QString AboutText() const;

    QTreeView *ListView1 = nullptr;
    TZYRListViewModel *ListModel = nullptr;
    TZYRVersionInfo *ZYRVersionInfo1 = nullptr;
    QMenu *Fichier1 = nullptr;
    QAction *Chargerunfichier1 = nullptr;
    QAction *Quitter1 = nullptr;
    QAction *Apropos1 = nullptr;

public slots:
    void Chargerunfichier1Click();
    void Quitter1Click();
    void Apropos1Click();
    // Loads FileName into the list; the reader's error goes to ShowError
    // and the list keeps what it had.
    void LoadFile(const QString &FileName);

private:
    void FormCreate();
};
