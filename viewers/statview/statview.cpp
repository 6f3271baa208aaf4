// Opens, browses, prints and saves again the reports saved by the console;
// closing the preview ends the program.
#include "View_QuickReport.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("statview"));
    TQuickReportView view;
    view.show();
    return app.exec();
}
