// Shows one ticket-recharge history file in a list; closing the window ends
// the program.
#include "Main.h"

#include <QApplication>
#include <cstdio>

#include "ZYRPlatform.h"

int main(int argc, char *argv[]) {
    // The viewer speaks French whatever the machine's settings.
    ZYRPlatform::FrenchRegion();
    // Without a display there is nothing to show: one line, status 2.
    QString why;
    if (!ZYRPlatform::DisplayReachable(QStringLiteral("tickhist"), why)) {
        std::fprintf(stderr, "%s\n", why.toLocal8Bit().constData());
        return 2;
    }
    QApplication app(argc, argv);
    ZYRPlatform::SpeakFrench();
    TForm1 form;
    form.show();
    return app.exec();
}
