/*
 * Builds the page for start-up, update, port, skin and company settings, and serves the console's
 * web page, update check and about actions. The constructor creates the widgets; InitPage sets the
 * action handlers and then loads the stored values into the fields. The two save buttons write
 * separate parts of the configuration: one the server options, the other the company details.
 * Company labels, loaded values and setters are matched by position alone, so their three lists
 * must keep one order. The skin is kept in variables of this unit and applied to the whole
 * application at once.
 */
#include "TabSheetOthers.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <QVBoxLayout>

#include "AboutForm.h"
#include "ZYRConsole.h"
#include "ZYRGuard.h"
#include "ZYRMessages.h"
#include "ZYRServerConfig.h"
#include "ZYRVersionInfo.h"

using namespace ZYRMessages;

namespace {
const QString kPlace = QStringLiteral("TfrmServer.");
// The warning shown for a bad port repeats this number in its text, so the two have to be changed
// together.
const QString kDefaultPort = QStringLiteral("12345");

// The company fields: objectName, label.
const char *const kCompany[][2] = {
    {"LabeledEditCompanyOwner", "Nom du gérant :"},
    {"LabeledEditCompanyName", "Nom de l'établissement :"},
    {"LabeledEditCompanyAddress", "Adresse :"},
    {"LabeledEditCompanyPhone", "Numéro de téléphone :"},
    {"LabeledEditCompanyBP", "Boite postale :"},
    {"LabeledEditCompanyEmail", "Adresse électronique :"},
    {"LabeledEditCompanyGeography", "Situation géographique :"},
    {"LabeledEditCompanyTown", "Ville :"},
    {"LabeledEditCompanyCountry", "Pays :"},
};

// The look chosen at this start (not stored: every start shows the system's).
int gSkin = 0;
// Name of the style in use before the first skin was applied. It stays empty until ApplySkin runs.
QString gSystemStyle;

// A look of our own for each skin: a style and its colours.
void ApplySkin(int aIndex) {
    // Must come before any setStyle call: taken later, the name would be that of the skin's style,
    // and going back to the system look would no longer work.
    if (gSystemStyle.isEmpty())
        gSystemStyle = QApplication::style()->name();
    if (aIndex <= 0) {
        // A new style object is created each time, because QApplication takes ownership of the
        // style it is given and deletes the one it replaces.
        QApplication::setStyle(QStyleFactory::create(gSystemStyle));
        QApplication::setPalette(QApplication::style()->standardPalette());
        return;
    }
    static const QColor kBase[] = {QColor(0xd6, 0xe4, 0xf5), QColor(0xe8, 0xe0, 0xd0), QColor(0xd8, 0xe8, 0xd8),
                                   QColor(0xdf, 0xe9, 0xf5)};
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // Skin 0 is the system look, so skin 1 takes colour 0 and skin 4 takes colour 3. A higher
    // index is held at 3, which keeps the read inside the table. QPalette works out the other
    // shades from this one button colour.
    QPalette palette(kBase[qBound(0, aIndex - 1, 3)]);
    QApplication::setPalette(palette);
}
} // namespace

TTabSheetOthers::TTabSheetOthers(TZYRConsole *aConsole, QWidget *aParent)
    : TZYRConsolePage(aConsole, QStringLiteral("TabSheetOthers"), aParent) {
    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    layout->addLayout(left, 1);

    fAutoStart = new QCheckBox(QStringLiteral("Démarrage automatique"), this);
    fAutoStart->setObjectName(QStringLiteral("CheckBoxAutoStartServer"));
    left->addWidget(fAutoStart);
    fAutoUpdate = new QCheckBox(QStringLiteral("Vérifier les mises à jour du logiciel"), this);
    fAutoUpdate->setObjectName(QStringLiteral("CheckBoxAutoUpdate"));
    fAutoUpdate->setEnabled(false);
    left->addWidget(fAutoUpdate);
    fCycleBox = new QGroupBox(QStringLiteral("Cycle de vérification"), this);
    fCycleBox->setObjectName(QStringLiteral("RadioGroupUpdateCheckCycle"));
    fCycleBox->setEnabled(false);
    fCycle = new QButtonGroup(fCycleBox);
    auto *cycleLayout = new QVBoxLayout(fCycleBox);
    const QStringList cycles = {QStringLiteral("Hebdomadaire"), QStringLiteral("15 Jours"), QStringLiteral("Mensuel"),
                                QStringLiteral("Bimestriel"), QStringLiteral("Trimestriel")};
    // The button's id is its list position and is stored as the check frequency, 0 for
    // Hebdomadaire to 4 for Trimestriel. New captions belong at the end if saved values are to
    // keep their meaning.
    for (int i = 0; i < cycles.size(); ++i) {
        auto *radio = new QRadioButton(cycles[i], fCycleBox);
        fCycle->addButton(radio, i);
        cycleLayout->addWidget(radio);
    }
    left->addWidget(fCycleBox);
    auto *portRow = new QFormLayout;
    fPort = new QLineEdit(this);
    fPort->setObjectName(QStringLiteral("LabeledEditServerPort"));
    portRow->addRow(QStringLiteral("Port de connection utilisé :"), fPort);
    left->addLayout(portRow);
    auto *save = new QPushButton(QStringLiteral("Enregistrer"), this);
    save->setObjectName(QStringLiteral("ButtonSaveOthersConfig"));
    left->addWidget(save);
    fUpdateCheck = new QToolButton(this);
    fUpdateCheck->setObjectName(QStringLiteral("ButtonManualUpdateCheck"));
    left->addWidget(fUpdateCheck);
    auto *skinRow = new QFormLayout;
    fSkin = new QComboBox(this);
    fSkin->setObjectName(QStringLiteral("ComboBoxSkin"));
    // The order matters: the item's index is what ApplySkin receives, with the system look first
    // at 0.
    fSkin->addItems({QStringLiteral("Système"), QStringLiteral("Blue"), QStringLiteral("McSkin"),
                     QStringLiteral("MoneyTwins"), QStringLiteral("Office2010Blue")});
    skinRow->addRow(QStringLiteral("Habillage :"), fSkin);
    left->addLayout(skinRow);
    left->addStretch();

    fCompany = new QGroupBox(QStringLiteral("Informations sur l'établissement"), this);
    fCompany->setObjectName(QStringLiteral("GroupBoxCompany"));
    auto *companyLayout = new QFormLayout(fCompany);
    // The edits are appended in table order, so fCompanyFields[i] always belongs to kCompany[i].
    // Loading and saving both count on this.
    for (const auto &field : kCompany) {
        auto *edit = new QLineEdit(fCompany);
        edit->setObjectName(QString::fromUtf8(field[0]));
        companyLayout->addRow(QString::fromUtf8(field[1]), edit);
        fCompanyFields.append(edit);
    }
    auto *update = new QPushButton(QStringLiteral("Mettre à jour les informations"), fCompany);
    update->setObjectName(QStringLiteral("ButtonUpdateUserInfos"));
    companyLayout->addRow(update);
    // Editable only for a console user with the right to change them.
    fCompany->setEnabled(false);
    layout->addWidget(fCompany, 1);

    ZYRGuard::Connect(save, &QPushButton::clicked, this, kPlace + QStringLiteral("ButtonSaveOthersConfigClick"),
                      [this] { ButtonSaveOthersConfigClick(); });
    ZYRGuard::Connect(update, &QPushButton::clicked, this, kPlace + QStringLiteral("ButtonUpdateUserInfosClick"),
                      [this] { ButtonUpdateUserInfosClick(); });
    // activated is emitted only when the user picks an item, so setting the index from code does
    // not apply a skin again.
    ZYRGuard::Connect(fSkin, &QComboBox::activated, this, kPlace + QStringLiteral("ComboBoxSkinChange"),
                      [this](int aIndex) { ComboBoxSkinChange(aIndex); });
}

void TTabSheetOthers::InitPage() {
    TZYRConsole *s = Console();
    TZYRServerConfig *config = s->Config();
    // Each action is paired with a function that reads its address, not with the address itself.
    // The setting is thus read when the action runs, and a change made meanwhile is followed.
    const QList<QPair<const char *, std::function<QString()>>> pages = {
        {"ActionSuggests", [config] { return config->Url_Suggests(); }},
        {"ActionBrightmoorHomePage", [config] { return config->Url_BrightmoorsHomePage(); }},
        {"ActionZyrHomePage", [config] { return config->Url_ZYRHomePage(); }},
        {"ActionErrorsReport", [config] { return config->Url_ErrorsReport(); }},
    };
    for (const auto &[name, address] : pages) {
        // The handler needs a copy of its own: address refers to an element of the local list,
        // which is gone once InitPage returns.
        const auto read = address;
        s->SetHandler(QString::fromUtf8(name), [this, read] {
            try {
                OpenSettingAddress(read());
            } catch (const std::exception &e) {
                Dialog(this, QStringLiteral("Erreur: ") + ZYRGuard::ExceptionText(e), miWarning);
            }
        });
    }
    s->SetHandler(QStringLiteral("ActionManualUpdateCheck"), [this] { ActionManualUpdateCheckExecute(); });
    // The tool button takes its text, icon and enabled state from the action and triggers it when
    // clicked, so it needs no connection of its own.
    fUpdateCheck->setDefaultAction(s->Action(QStringLiteral("ActionManualUpdateCheck")));
    s->SetHandler(QStringLiteral("ActionAbout"), [this] { ActionAboutExecute(); });
    ActionInitOthersAdminPageExecute();
}

void TTabSheetOthers::PageShown() {
    // Shows the skin in use each time the page appears, with the combo's signals held back while
    // the index is set.
    const QSignalBlocker block(fSkin);
    fSkin->setCurrentIndex(gSkin);
}

void TTabSheetOthers::ActionInitOthersAdminPageExecute() {
    try {
        TZYRServerConfig *config = Console()->Config();
        fAutoStart->setChecked(config->Others_AutoStart());
        fAutoUpdate->setChecked(config->Others_CheckProgramUpdates());
        // A stored value without a matching button gives null and leaves the choice as it is.
        if (QAbstractButton *b = fCycle->button(config->Others_UpdatesCheckFrequency()))
            b->setChecked(true);
        fPort->setText(QString::number(config->Others_ServerPort()));
        // Same order as kCompany, which has one entry for each of these nine values: index 2 is
        // the address in both. A field added there needs its value here too, or company[i] would
        // run past the end.
        const QStringList company = {config->Others_CompanyOwner(),     config->Others_CompanyName(),
                                     config->Others_CompanyAddress(),   config->Others_CompanyPhone(),
                                     config->Others_CompanyBP(),        config->Others_CompanyEmail(),
                                     config->Others_CompanyGeography(), config->Others_CompanyTown(),
                                     config->Others_CompanyCountry()};
        for (int i = 0; i < fCompanyFields.size(); ++i)
            fCompanyFields[i]->setText(company[i]);
        const QSignalBlocker block(fSkin);
        fSkin->setCurrentIndex(gSkin);
    } catch (const std::exception &e) {
        Dialog(this,
               QStringLiteral("Erreur survenue lors de l'initialisation de la page DIVERS du panneau "
                              "d'administration\r\n") +
                   ZYRGuard::ExceptionText(e),
               miWarning);
    }
}

// Returns the port, or 0 when the text is not a whole decimal number from 1 to 65535. Spaces
// around it are dropped: " 8080 " gives 8080, while "70000", "80a" and an empty text give 0. Since
// 0 is outside the range, it can stand for failure.
int TTabSheetOthers::PortFromText(const QString &aText) {
    bool ok = false;
    const int port = aText.trimmed().toInt(&ok, 10);
    return ok && port >= 1 && port <= 65535 ? port : 0;
}

void TTabSheetOthers::ButtonSaveOthersConfigClick() {
    TZYRServerConfig *config = Console()->Config();
    config->SetOthers_AutoStart(fAutoStart->isChecked());
    config->SetOthers_CheckProgramUpdates(fAutoUpdate->isChecked());
    // With no cycle chosen checkedId is -1, which is stored as 0.
    config->SetOthers_UpdatesCheckFrequency(qMax(0, fCycle->checkedId()));
    const int port = PortFromText(fPort->text());
    if (port == 0) {
        // A refused port is replaced both in the field and in the configuration, so the two agree.
        // The other options are saved all the same, and the usual confirmation follows the
        // warning.
        fPort->setText(kDefaultPort);
        config->SetOthers_ServerPort(kDefaultPort.toInt());
        Dialog(this, QStringLiteral("Valeur pour le port utilisé par le serveur incorrect\r\nRemis à <<12345>> par défaut"),
               miWarning);
    } else {
        config->SetOthers_ServerPort(port);
    }
    Dialog(this, QStringLiteral("Paramètres enregistrés"), miInformation);
}

void TTabSheetOthers::ButtonUpdateUserInfosClick() {
    try {
        TZYRServerConfig *config = Console()->Config();
        // Pointers to the setters, in the order of kCompany, so that one loop can pair each with
        // its field. At index 7, for example, the town's text goes to SetOthers_CompanyTown.
        const QList<void (TZYRServerConfig::*)(const QString &)> setters = {
            &TZYRServerConfig::SetOthers_CompanyOwner,     &TZYRServerConfig::SetOthers_CompanyName,
            &TZYRServerConfig::SetOthers_CompanyAddress,   &TZYRServerConfig::SetOthers_CompanyPhone,
            &TZYRServerConfig::SetOthers_CompanyBP,        &TZYRServerConfig::SetOthers_CompanyEmail,
            &TZYRServerConfig::SetOthers_CompanyGeography, &TZYRServerConfig::SetOthers_CompanyTown,
            &TZYRServerConfig::SetOthers_CompanyCountry};
        // The values are written one by one: if a setter throws, those before it have already been
        // called and the rest are not.
        for (int i = 0; i < setters.size(); ++i)
            (config->*setters[i])(fCompanyFields[i]->text());
        Dialog(this, QStringLiteral("Informations sur utilisateur du produit mises à jour"), miInformation);
    } catch (const std::exception &e) {
        Dialog(this, QStringLiteral("Erreur !\r\n") + ZYRGuard::ExceptionText(e), miWarning);
    }
}

void TTabSheetOthers::ComboBoxSkinChange(int aIndex) {
    // The choice is remembered before it is applied, and PageShown reads it back. A negative
    // index, which a combo box uses for no selection, counts as the system look.
    gSkin = qMax(0, aIndex);
    ApplySkin(gSkin);
}

// Turns a failed opening into an exception, so callers report it through the same catch as an
// error in reading the setting.
void TTabSheetOthers::OpenSettingAddress(const QString &aAddress) {
    if (!OpenUrl(aAddress))
        throw EZYRException(QStringLiteral("impossible d'ouvrir l'adresse ") + aAddress);
}

QString TTabSheetOthers::UpdateAddress() const {
    return Console()->Config()->Url_ZYRUpdatePage() + QStringLiteral("?Version=") +
           Console()->VersionInfo()->FileVersion() + QStringLiteral("&UserId=") +
           QString::number(Console()->Config()->UserId()) + QStringLiteral("&Origin=ZYR_SOFT");
}

void TTabSheetOthers::ActionManualUpdateCheckExecute() {
    try {
        OpenSettingAddress(UpdateAddress());
    } catch (const std::exception &e) {
        Dialog(this, QStringLiteral("Erreur: ") + ZYRGuard::ExceptionText(e), miWarning);
    }
}

void TTabSheetOthers::ActionAboutExecute() {
    // The dialog lives on the stack and exec waits for it to close, so it is destroyed on return.
    // The page's window is its parent, which keeps it in front of that window.
    TfrmAboutServer about(window());
    about.exec();
}
