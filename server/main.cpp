// The console program "Server".
#include "ServerStartup.h"

int main(int argc, char **argv) { return ZYRServerMain(argc, argv); }
