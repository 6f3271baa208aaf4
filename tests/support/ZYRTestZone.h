#pragma once
// The main of a test that runs in a named time zone: the zone is set before
// Qt or the C library read it, so every local reading of the test follows
// that zone's changes of clocks, whatever the machine's own zone.
#include <QCoreApplication>
#include <QTest>
#include <ctime>

#define ZYR_TEST_MAIN_IN_ZONE(TestObject, Zone)                                                                        \
    int main(int argc, char **argv) {                                                                                  \
        qputenv("TZ", Zone);                                                                                           \
        tzset();                                                                                                       \
        QCoreApplication app(argc, argv);                                                                              \
        TestObject test;                                                                                               \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return QTest::qExec(&test, argc, argv);                                                                        \
    }
