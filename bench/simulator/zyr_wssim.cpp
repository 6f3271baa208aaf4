// Workstation load simulator. Connects N workstations to a console over TCP,
// runs the handshake of each, logs each in with its account ("sim001",
// "sim002"... password "pw"), opens its session and keeps sending session
// updates. Prints its measurements as "key=value" lines on stdout:
//   ready_ms        time from the start until every workstation is ready
//   login_median_ms login round trip (GET_ACCOUNT sent -> reply), median
//   login_p99_ms    the same, 99th percentile
//   logged_in       workstations whose login succeeded
//   updates         session updates sent during the steady phase
// then "steady=begin" when every session runs, and "steady=end" after the
// steady phase; the console side measures itself between the two.
//
// Usage: zyr_wssim <port> [count=255] [update_ms=1000] [steady_s=10]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "ZYRFraming.h"
#include "ZYRMachine.h"
#include "ZYRProtocol.h"
#include "ZYRTextForm.h"

namespace {
QTextStream out(stdout);

struct TWorkstation {
    int Index = 0;
    QTcpSocket Socket;
    TZYRFrameReader Reader;
    bool Ready = false;
    bool LoggedIn = false;
    quint32 Credit = 3600 * 10;
    QElapsedTimer LoginClock;
    QTimer UpdateTimer;
};

class TSimulator : public QObject {
public:
    TSimulator(quint16 aPort, int aCount, int aUpdateMs, int aSteadySecs)
        : fPort(aPort), fCount(aCount), fUpdateMs(aUpdateMs), fSteadySecs(aSteadySecs) {}

    void Start() {
        fClock.start();
        for (int i = 0; i < fCount; ++i) {
            auto ws = std::make_unique<TWorkstation>();
            ws->Index = i + 1;
            TWorkstation *w = ws.get();
            fStations.push_back(std::move(ws));
            w->Reader.SetOnBody([this, w](const QString &aBody) { Handle(w, ZYRText::SplitLines(aBody)); });
            connect(&w->Socket, &QTcpSocket::readyRead, this, [w]() { w->Reader.Receive(w->Socket.readAll()); });
            connect(&w->Socket, &QTcpSocket::disconnected, this, [this, w]() {
                if (!fFinishing)
                    out << "error=workstation " << w->Index << " lost its connection\n", out.flush();
            });
            w->Socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
            w->Socket.connectToHost(QHostAddress(QHostAddress::LocalHost), fPort);
        }
        QTimer::singleShot(120000 + fSteadySecs * 1000, this, [this]() {
            int connected = 0;
            for (auto &ws : fStations)
                connected += ws->Socket.state() == QAbstractSocket::ConnectedState;
            out << "error=timeout (connected " << connected << ", ready " << fReady << ", logins " << fLoginMs.size()
                << ")\n";
            Finish();
        });
    }

private:
    static QString Name(int aIndex) { return QStringLiteral("sim%1").arg(aIndex, 3, 10, QLatin1Char('0')); }

    void Send(TWorkstation *w, const QString &aText) { w->Socket.write(ZYRFraming::EncodeFrame(aText)); }

    void Handle(TWorkstation *w, const QStringList &aLines) {
        const QString reason = ZYRProtocol::MessageReason(aLines);
        if (reason == QStringLiteral("SERVER_HANDSHAKE")) {
            TZYRMachine machine;
            machine.SetMachineName(QStringLiteral("SIM-PC-%1").arg(w->Index, 3, 10, QLatin1Char('0')));
            Send(w, ZYRProtocol::ClientHandshake(machine.SaveToStringList()));
        } else if (reason == QStringLiteral("SERVER_READY")) {
            Send(w, ZYRProtocol::ClientReady(false, QStringList()));
            if (!w->Ready) {
                w->Ready = true;
                if (++fReady == fCount) {
                    fReadyMs = fClock.elapsed();
                    LoginAll();
                }
            }
        } else if (reason == QStringLiteral("GET_ACCOUNT")) {
            fLoginMs.push_back(double(w->LoginClock.nsecsElapsed()) / 1e6);
            if (ZYRText::Value(aLines, QStringLiteral("Found")) == QStringLiteral("-1")) {
                w->LoggedIn = true;
                ++fLoggedIn;
                Send(w, ZYRProtocol::SessionStarted());
                w->UpdateTimer.setInterval(fUpdateMs);
                const auto update = [this, w]() {
                    w->Credit -= std::min<quint32>(w->Credit, quint32(fUpdateMs / 1000 + 1));
                    Send(w, ZYRProtocol::SessionUpdate(w->Credit));
                    if (fSteady)
                        ++fUpdates;
                };
                connect(&w->UpdateTimer, &QTimer::timeout, this, update);
                // Spread the updates over the interval.
                QTimer::singleShot(QRandomGenerator::global()->bounded(fUpdateMs), &w->UpdateTimer, [w, update]() {
                    w->UpdateTimer.start();
                    update();
                });
            }
            if (int(fLoginMs.size()) == fCount)
                BeginSteady();
        } else if (reason == QStringLiteral("SERVER_PING")) {
            Send(w, ZYRProtocol::ServerPing());
        }
    }

    // Each workstation logs in at its own moment within two seconds, as
    // customers arriving would, so that the round trip is the one of a login
    // among running workstations.
    void LoginAll() {
        for (auto &ws : fStations) {
            TWorkstation *w = ws.get();
            QTimer::singleShot(QRandomGenerator::global()->bounded(2000), this, [this, w]() {
                w->LoginClock.start();
                Send(w, ZYRProtocol::GetAccountRequest(Name(w->Index), QStringLiteral("pw")));
            });
        }
    }

    void BeginSteady() {
        std::vector<double> sorted = fLoginMs;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&](double q) { return sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size())))]; };
        out << "ready_ms=" << fReadyMs << "\n";
        out << "login_median_ms=" << QString::number(at(0.5), 'f', 2) << "\n";
        out << "login_p99_ms=" << QString::number(at(0.99), 'f', 2) << "\n";
        out << "logged_in=" << fLoggedIn << "\n";
        // Let the update timers run before the console measures.
        QTimer::singleShot(std::min(fUpdateMs, 5000) + 200, this, [this]() {
            fSteady = true;
            out << "steady=begin\n";
            out.flush();
            QTimer::singleShot(fSteadySecs * 1000, this, [this]() {
                fSteady = false;
                out << "updates=" << fUpdates << "\n";
                out << "steady=end\n";
                out.flush();
                Finish();
            });
        });
        out.flush();
    }

    void Finish() {
        fFinishing = true;
        for (auto &ws : fStations) {
            ws->UpdateTimer.stop();
            ws->Socket.abort();
        }
        QCoreApplication::exit(0);
    }

    quint16 fPort;
    int fCount;
    int fUpdateMs;
    int fSteadySecs;
    std::vector<std::unique_ptr<TWorkstation>> fStations;
    QElapsedTimer fClock;
    int fReady = 0;
    qint64 fReadyMs = 0;
    std::vector<double> fLoginMs;
    int fLoggedIn = 0;
    bool fSteady = false;
    bool fFinishing = false;
    qint64 fUpdates = 0;
};
}

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: zyr_wssim <port> [count=255] [update_ms=1000] [steady_s=10]\n");
        return 2;
    }
    const quint16 port = quint16(args.value(1).toUInt());
    const int count = args.size() > 2 ? args.value(2).toInt() : 255;
    const int updateMs = args.size() > 3 ? args.value(3).toInt() : 1000;
    const int steady = args.size() > 4 ? args.value(4).toInt() : 10;
    TSimulator sim(port, count, std::max(updateMs, 10), std::max(steady, 1));
    QTimer::singleShot(0, &sim, [&sim]() { sim.Start(); });
    return app.exec();
}
