// Shows one ticket-recharge history file in a list; closing the window ends
// the program.
#include "Main.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <cstdio>
#include <optional>

#include "ZYRPlatform.h"

namespace {
QLocale French() { return QLocale(QLocale::French, QLocale::France); }

// Qt reads the machine's regional settings once, from LC_ALL first (and its
// languages from LANGUAGE), when a locale first needs them: read here as
// French (France), then the environment is put back, so the C library and
// the programs started from here keep the machine's. Runs before the
// application object.
void FrenchRegion() {
    const char *const names[] = {"LC_ALL", "LANGUAGE"};
    QList<std::optional<QByteArray>> saved;
    for (const char *name : names)
        saved << (qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt);
    qputenv("LC_ALL", "fr_FR.UTF-8");
    qputenv("LANGUAGE", "fr_FR:fr");
    const QLocale system = QLocale::system();
    (void)system.uiLanguages();
    (void)system.dateTimeFormat(QLocale::ShortFormat);
    for (int i = 0; i < saved.size(); ++i) {
        if (saved.at(i))
            qputenv(names[i], *saved.at(i));
        else
            qunsetenv(names[i]);
    }
}

// Qt 6 names the type of a folder, a drive or an unknown entry in its file
// dialogs under a context its French catalogue does not hold yet; the
// catalogue has the same words under the file dialog's context.
class TFileTypeNames : public QTranslator {
public:
    explicit TFileTypeNames(QObject *aOwner) : QTranslator(aOwner) {
        fLoaded = fQt.load(French(), QStringLiteral("qtbase"), QStringLiteral("_"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    }
    bool Loaded() const { return fLoaded; }
    bool isEmpty() const override { return !fLoaded; }
    QString translate(const char *aContext, const char *aSource, const char *aDisambiguation,
                      int aN) const override {
        if (!fLoaded || qstrcmp(aContext, "QAbstractFileIconProvider") != 0)
            return QString();
        return fQt.translate("QFileDialog", aSource, aDisambiguation, aN);
    }

private:
    QTranslator fQt;
    bool fLoaded = false;
};

// Dates, month names and numbers of every widget in French (France), and
// Qt's own dialogs in French.
void SpeakFrench(QApplication &aApp) {
    QLocale::setDefault(French());
    ZYRPlatform::InstallQtFrench();
    auto *names = new TFileTypeNames(&aApp);
    if (!names->Loaded() || !QCoreApplication::installTranslator(names))
        delete names;
}
} // namespace

int main(int argc, char *argv[]) {
    // The viewer speaks French whatever the machine's settings.
    FrenchRegion();
    // Without a display there is nothing to show: one line, status 2.
    QString why;
    if (!ZYRPlatform::DisplayReachable(QStringLiteral("tickhist"), why)) {
        std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
        return 2;
    }
    QApplication app(argc, argv);
    SpeakFrench(app);
    TForm1 form;
    form.show();
    return app.exec();
}
