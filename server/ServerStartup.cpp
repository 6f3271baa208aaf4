#include "ServerStartup.h"

#include "ServerForm.h"
#include "ZYRGuard.h"

int ZYRServerMain(int argc, char **argv) {
    TZYRConsoleApplication app(argc, argv);
    TfrmServer server;
    server.show();
    return app.exec();
}
