#pragma once
// The price setup page ("Tarification et ventes"): hour formulas, the time
// credit lines sold under each formula, and the products of the cash desk.
// Each group edits in place: "Ajouter" or "Modifier" put it in its save
// mode (1 add, 2 update, kept in its "Enregistrer" button's "SaveMode"
// property), "Enregistrer" writes through the database component and
// "Annuler" goes back to rest.
//
// The lists are read when the page is shown (not before: the console starts
// and logs in without them), again after every change made here, and again
// when the database is opened once they were read (or while the page is
// shown). A refresh keeps the entry chosen in each list while it is still
// there; a group at rest shows it as read now, a group in edit mode keeps
// what is being typed.
#include <QList>

#include "ZYRCommon.h"
#include "ZYRConsolePage.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;

class TTabSheetTarifications : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetTarifications(TZYRConsole *aConsole, QWidget *aParent = nullptr);

    void InitPage() override;
    // Once read (or while shown), the formulas, credit lines and products
    // are read again.
    void DataBaseOpened() override;
    // The three lists are read from the database.
    void ReadLists();
    // True once the lists were read (shown, or refreshed).
    bool ListsRead() const { return fListsRead; }

    // What the lists hold (the data objects of their items).
    const QList<TZYRHourFormulaData> &HourFormulas() const { return fFormulas; }
    const QList<TZYRCreditData> &CreditLines() const { return fCredits; }
    const QList<TZYRProductData> &Products() const { return fProducts; }

    void ActionPricesRefreshHourFormulasExecute();
    void ActionPricesRefreshCreditsExecute();
    void ActionPricesRefreshProductsExecute();

    void ListBoxPricesHoursFormulasClick();
    void ButtonFormulaAddClick();
    void ButtonFormulaModifyClick();
    void ButtonFormulaSaveClick();
    void ButtonFormulaDeleteClick();
    void ButtonFormulaCancelClick();

    void ComboBoxPricesCreditHourFormulaClick();
    void ListBoxPricesCreditsClick();
    void ButtonCreditAddClick();
    void ButtonCreditModifyClick();
    void ButtonCreditSaveClick();
    void ButtonCreditDeleteClick();
    void ButtonCreditCancelClick();

    void ListBoxPricesProductsClick();
    void ButtonProductAddClick();
    void ButtonProductModifyClick();
    void ButtonProductSaveClick();
    void ButtonProductDeleteClick();
    void ButtonProductCancelClick();

protected:
    void showEvent(QShowEvent *aEvent) override;

private:
    struct TGroupButtons {
        QPushButton *Add = nullptr;
        QPushButton *Modify = nullptr;
        QPushButton *Save = nullptr;
        QPushButton *Delete = nullptr;
        QPushButton *Cancel = nullptr;
    };
    QGroupBox *MakeGroup(const QString &aTitle, const QString &aPrefix, TGroupButtons &aButtons,
                         const QStringList &aHints);
    // Edit mode of a group: 0 rest, 1 add, 2 update.
    void SetEditMode(TGroupButtons &aButtons, QWidget *aList, int aMode);
    static int SaveMode(const TGroupButtons &aButtons);
    void Connect(QPushButton *aButton, const QString &aHandler, void (TTabSheetTarifications::*aSlot)());
    bool DbReady() const;
    // The details of a list's entry (none: emptied).
    void ShowFormula(int aRow);
    void ShowCredit(int aRow);
    void ShowProduct(int aRow);
    // Reads the credit lines of the formula chosen; aKeep keeps the line
    // chosen while it is still there.
    void ReadCredits(bool aKeep);

    QList<TZYRHourFormulaData> fFormulas;
    QList<TZYRCreditData> fCredits;
    QList<TZYRProductData> fProducts;
    bool fListsRead = false;

    TGroupButtons fFormulaButtons, fCreditButtons, fProductButtons;
    QListWidget *ListBoxPricesHoursFormulas = nullptr;
    QLineEdit *LabeledEditPricesName = nullptr;
    QComboBox *ComboBoxPricesStartDay = nullptr;
    QComboBox *ComboBoxPricesStartHour = nullptr;
    QComboBox *ComboBoxPricesEndDay = nullptr;
    QComboBox *ComboBoxPricesEndHour = nullptr;

    QListWidget *ListBoxPricesCredits = nullptr;
    QComboBox *ComboBoxPricesCreditHourFormula = nullptr;
    QSpinBox *UpDownPricesCreditHour = nullptr;
    QSpinBox *UpDownPricesCreditMinute = nullptr;
    QSpinBox *UpDownPricesCreditSecond = nullptr;
    QLineEdit *LabeledEditPricesCreditCost = nullptr;

    QListWidget *ListBoxPricesProducts = nullptr;
    QLineEdit *LabeledEditPricesProductName = nullptr;
    QLineEdit *LabeledEditPricesProductQuantity = nullptr;
    QLineEdit *LabeledEditPricesProductCost = nullptr;
};
