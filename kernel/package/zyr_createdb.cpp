// zyr-createdb [--from-settings] [FILE]
// Creates the console's business database FILE (default: "Data/zyr_db.mdb"
// beside the console, that is under $ZYR_HOME when it is set) from the
// schema script. The password is the console's protected setting
// DB_Password with --from-settings; otherwise it is read from standard
// input: one line, typed twice without echo on a terminal. It is never taken
// from the command line. An existing file is never replaced.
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
#include "ZYRServerConfig.h"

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
    QStringList args = app.arguments().mid(1);
    const bool fromSettings = args.removeAll(QStringLiteral("--from-settings")) > 0;
    if (args.size() > 1 || (args.size() == 1 && args.first().startsWith(QLatin1Char('-')))) {
        std::fputs("usage: zyr-createdb [--from-settings] [FILE]\n"
                   "  the password is the console's protected setting with --from-settings,\n"
                   "  otherwise it is read from standard input\n",
                   stderr);
        return 2;
    }
    QString file = args.value(0);
    if (file.isEmpty()) {
        const QString home = qEnvironmentVariable("ZYR_HOME", QCoreApplication::applicationDirPath());
        file = QDir(home).filePath(QStringLiteral("Data/zyr_db.mdb"));
    }
    QString password;
    if (fromSettings) {
        password = TZYRServerConfig().DB_Password();
        if (password.isEmpty()) {
            std::fputs("zyr-createdb: no database password in the console's settings\n", stderr);
            return 1;
        }
    } else {
        const bool terminal = isatty(STDIN_FILENO);
        const std::string typed = ReadLine(terminal, "Database password: ");
        if (terminal && ReadLine(terminal, "Again: ") != typed) {
            std::fputs("zyr-createdb: the two passwords differ\n", stderr);
            return 1;
        }
        password = QString::fromStdString(typed);
    }
    try {
        QDir().mkpath(QFileInfo(file).absolutePath());
        TZYRDataBase::CreateDataBase(file, password);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "zyr-createdb: %s\n", e.what());
        return 1;
    }
    std::fprintf(stdout, "%s\n", QFile::encodeName(file).constData());
    return 0;
}
