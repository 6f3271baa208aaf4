// Opens, browses, prints and saves again the reports saved by the console;
// closing the preview ends the program.
#include "View_QuickReport.h"

#include <QApplication>
#include <cstdio>

#include "ZYRPlatform.h"

int main(int argc, char *argv[]) {
    // The viewer speaks French whatever the machine's settings.
    ZYRPlatform::FrenchRegion();
    // Without a display there is nothing to show: one line, status 2.
    QString why;
    if (!ZYRPlatform::DisplayReachable(QStringLiteral("statview"), why)) {
        std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
        return 2;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("statview"));
    ZYRPlatform::SpeakFrench();
    TQuickReportView view;
    view.show();
    return app.exec();
}
