// Shows one ticket-recharge history file in a list; closing the window ends
// the program.
#include "Main.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    TForm1 form;
    form.show();
    return app.exec();
}
