#pragma once
// The bonus page ("Bonus"): the settings of the automatic bonus, and the
// bonuses given by hand, by the console user who gave them, with their
// clearing. Each giver's entry keeps the giver's account key: the name
// shown is never parsed back.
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

    // ActionInitBonusPage: the settings, then the givers.
    void InitPage() override;
    // The givers are read again.
    void DataBaseOpened() override { ActionBonnusRefreshExecute(); }

    void ActionBonnusRefreshExecute();
    void ComboBoxFreesGivenByClick();
    void ButtonClearFreesGivenByClick();
    void ButtonClearAllFreesGivenClick();
    void ButtonGiveFreeClick();
    void Button1Click();
    void RadioButtonEveryFreeClick();
    void RadioButtonFixedFreeClick();
    void RadioButtonPercentFreeClick();

private:
    QCheckBox *CheckBoxAutomaticFrees;
    QRadioButton *RadioButton2WeeklyFree, *RadioButtonMonthlyFree, *RadioButton2MonthlyFree, *RadioButtonEveryFree;
    QRadioButton *RadioButtonFixedFree, *RadioButtonPercentFree;
    QSpinBox *UpDownDaysFree, *UpDownFixedFreeValue, *UpDownPercentFreeValue;
    QPlainTextEdit *MemoFreeGivenMessage;
    QPushButton *Button1, *ButtonClearFreesGivenBy, *ButtonClearAllFreesGiven, *ButtonGiveFree;
    QComboBox *ComboBoxFreesGivenBy;
    QTreeWidget *ListViewFreeGiven;
};
