// zyr-createdb [FILE]
// Creates the console's business database FILE (default: "Data/zyr_db.mdb"
// beside the console, that is under $ZYR_HOME when it is set) from the
// schema script. The password is read from standard input: one line, typed
// twice without echo on a terminal. An existing file is never replaced.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "ZYRDataBase.h"

namespace {

std::string ReadLine(bool aTerminal, const char *aPrompt) {
    std::string line;
    if (aTerminal) {
        std::fputs(aPrompt, stderr);
        std::fflush(stderr);
        termios old {};
        tcgetattr(STDIN_FILENO, &old);
        termios silent = old;
        silent.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &silent);
        std::getline(std::cin, line);
        tcsetattr(STDIN_FILENO, TCSANOW, &old);
        std::fputs("\n", stderr);
    } else {
        std::getline(std::cin, line);
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() > 1 || (args.size() == 1 && args.first().startsWith(QLatin1Char('-')))) {
        std::fputs("usage: zyr-createdb [FILE]   (the password is read from standard input)\n", stderr);
        return 2;
    }
    QString file = args.value(0);
    if (file.isEmpty()) {
        const QString home = qEnvironmentVariable("ZYR_HOME", QCoreApplication::applicationDirPath());
        file = QDir(home).filePath(QStringLiteral("Data/zyr_db.mdb"));
    }
    const bool terminal = isatty(STDIN_FILENO);
    const std::string password = ReadLine(terminal, "Database password: ");
    if (terminal && ReadLine(terminal, "Again: ") != password) {
        std::fputs("zyr-createdb: the two passwords differ\n", stderr);
        return 1;
    }
    try {
        QDir().mkpath(QFileInfo(file).absolutePath());
        TZYRDataBase::CreateDataBase(file, QString::fromStdString(password));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zyr-createdb: %s\n", e.what());
        return 1;
    }
    std::fprintf(stdout, "%s\n", QFile::encodeName(file).constData());
    return 0;
}
