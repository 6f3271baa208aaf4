#pragma once
// The bonus page ("Bonus"): the settings of the automatic bonus, and the
// bonuses given by hand, by the console user who gave them, with their
// clearing. Each giver's entry keeps the giver's account key: the name
// shown is never parsed back.
//
// The givers are read when the page is shown (not before: the console
// starts and logs in without them), and again when the database is opened
// once they were read (or while the page is shown); a refresh keeps the
// giver chosen while it is listed.
#include "ZYRConsolePage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;

class TTabSheetBonus : public TZYRConsolePage {
    Q_OBJECT
public:
    explicit TTabSheetBonus(TZYRConsole *aConsole, QWidget *aParent = nullptr);

    // ActionInitBonusPage: the settings (the givers are read when shown).
    void InitPage() override;
    // Once read (or while shown), the givers are read again.
    void DataBaseOpened() override;
    // True once the givers were read (shown, or refreshed).
    bool GiversRead() const { return fGiversRead; }

    void ActionBonnusRefreshExecute();
    void ComboBoxFreesGivenByClick();
    void ButtonClearFreesGivenByClick();
    void ButtonClearAllFreesGivenClick();
    void ButtonGiveFreeClick();
    void Button1Click();
    void RadioButtonEveryFreeClick();
    void RadioButtonFixedFreeClick();
    void RadioButtonPercentFreeClick();

protected:
    void showEvent(QShowEvent *aEvent) override;

private:
    // The chosen giver's bonuses into the history list.
    void ShowGiverBonuses();

    bool fGiversRead = false;
    QCheckBox *CheckBoxAutomaticFrees;
    QRadioButton *RadioButton2WeeklyFree, *RadioButtonMonthlyFree, *RadioButton2MonthlyFree, *RadioButtonEveryFree;
    QRadioButton *RadioButtonFixedFree, *RadioButtonPercentFree;
    QSpinBox *UpDownDaysFree, *UpDownFixedFreeValue, *UpDownPercentFreeValue;
    QPlainTextEdit *MemoFreeGivenMessage;
    QPushButton *Button1, *ButtonClearFreesGivenBy, *ButtonClearAllFreesGiven, *ButtonGiveFree;
    QComboBox *ComboBoxFreesGivenBy;
    QTreeWidget *ListViewFreeGiven;
};
