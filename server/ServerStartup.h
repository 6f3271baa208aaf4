#pragma once
// The start-up of the console program: command-line switches, hand-over to
// the updater, single instance, splash with the creation of the forms, then
// the login window and the event loop.
int ZYRServerMain(int argc, char **argv);
