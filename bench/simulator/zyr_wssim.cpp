// Workstation load simulator. Connects N workstations to a console over TCP,
// runs the handshake of each, logs each in with its account ("sim001",
// "sim002"... password "pw"), opens its session and keeps sending session
// updates with the credit left: the account's credit from the login's reply,
// counted down a second at a time, as a workstation does (so the console
// refuses none of them). Prints its measurements as "key=value" lines on
// stdout:
//   ready_ms        time from the start until every workstation is ready
//   login_median_ms login round trip (GET_ACCOUNT sent -> reply), median
//   login_p99_ms    the same, 99th percentile
//   logged_in       workstations whose login succeeded
//   updates         session updates sent during the steady phase
// then "steady=begin" when every session runs, and "steady=end" after the
// steady phase; the console side measures itself between the two.
//
// With an echo port, workstation 1 then measures, in turns, `samples` times
// each: a bare echo of a frame the size of a login request by a plain echo
// server on the loopback (the baseline), a ping round trip to the console,
// and a login round trip with an account drawn from the first `accounts`
// ones ("sim00001"...), and prints p50/p99 of each and the ratios to the
// echo.
//
// Usage: zyr_wssim <port> [count=255] [update_ms=1000] [steady_s=10]
//                  [echo_port=0] [accounts=count] [samples=2000]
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
    // The account's credit when its session started, as the console sent
    // it, and the time since: what a workstation reports is what is left.
    quint32 Credit = 0;
    QElapsedTimer SessionClock;
    QElapsedTimer LoginClock;
    QTimer UpdateTimer;
};

double Percentile(std::vector<double> aValues, double aQ) {
    if (aValues.empty())
        return 0;
    std::sort(aValues.begin(), aValues.end());
    return aValues[std::min(aValues.size() - 1, size_t(aQ * double(aValues.size())))];
}

class TSimulator : public QObject {
public:
    TSimulator(quint16 aPort, int aCount, int aUpdateMs, int aSteadySecs, quint16 aEchoPort, int aAccounts, int aSamples)
        : fPort(aPort), fCount(aCount), fUpdateMs(aUpdateMs), fSteadySecs(aSteadySecs), fEchoPort(aEchoPort),
          fAccounts(std::max(aAccounts, aCount)), fSamples(aSamples) {}

    void Start() {
        fClock.start();
        for (int i = 0; i < fCount; ++i) {
            auto ws = std::make_unique<TWorkstation>();
            ws->Index = i + 1;
            TWorkstation *w = ws.get();
            fStations.push_back(std::move(ws));
            w->Reader.Receiver().SetCompleteTest([](const TZYRMessageLines &aLines) {
                return ZYRProtocol::MessageComplete(aLines, ZYRProtocol::leWorkstation);
            });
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
    QString Name(int aIndex) const {
        return QStringLiteral("sim%1").arg(aIndex, fAccounts > 999 ? 5 : 3, 10, QLatin1Char('0'));
    }

    void Send(TWorkstation *w, const QString &aText) { w->Socket.write(ZYRFraming::EncodeFrame(aText)); }

    void Handle(TWorkstation *w, const QStringList &aLines) {
        const QString reason = ZYRProtocol::MessageReason(aLines);
        if (fProbing && w == fStations.front().get()) {
            if ((fProbeStep == 1 && reason == QStringLiteral("CLIENT_PING")) ||
                (fProbeStep == 2 && reason == QStringLiteral("GET_ACCOUNT")))
                ProbeAnswered();
            return;
        }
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
                    out << "ready_ms=" << fReadyMs << "\n";
                    out.flush();
                    LoginAll();
                }
            }
        } else if (reason == QStringLiteral("GET_ACCOUNT")) {
            fLoginMs.push_back(double(w->LoginClock.nsecsElapsed()) / 1e6);
            if (ZYRText::Value(aLines, QStringLiteral("Found")) == QStringLiteral("-1")) {
                w->LoggedIn = true;
                ++fLoggedIn;
                w->Credit = ZYRText::Value(aLines, QStringLiteral("UAt_Cdt")).toUInt();
                w->SessionClock.start();
                Send(w, ZYRProtocol::SessionStarted());
                w->UpdateTimer.setInterval(fUpdateMs);
                const auto update = [this, w]() {
                    // Counted down as the console counts it, a second at a
                    // time from the session's start.
                    const quint32 used = quint32(w->SessionClock.elapsed() / 1000);
                    Send(w, ZYRProtocol::SessionUpdate(w->Credit - std::min(w->Credit, used)));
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
        if (!fProbed) {
            out << "login_median_ms=" << QString::number(Percentile(fLoginMs, 0.5), 'f', 2) << "\n";
            out << "login_p99_ms=" << QString::number(Percentile(fLoginMs, 0.99), 'f', 2) << "\n";
            out << "logged_in=" << fLoggedIn << "\n";
        }
        // Let the update timers run before the console measures.
        QTimer::singleShot(std::min(fUpdateMs, 5000) + 200, this, [this]() {
            if (fEchoPort != 0 && !fProbed) {
                StartProbes();
                return;
            }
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

    // ---------------------------------------------------------- probes
    // Workstation 1 measures, in turns: bare echo, ping, login.
    void StartProbes() {
        fEcho.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(&fEcho, &QTcpSocket::readyRead, this, [this]() {
            fEchoed += fEcho.readAll().size();
            if (fProbeStep == 0 && fEchoed >= fEchoFrame.size())
                ProbeAnswered();
        });
        connect(&fEcho, &QTcpSocket::connected, this, [this]() {
            fProbing = true;
            ProbeNext();
        });
        fEchoFrame = ZYRFraming::EncodeFrame(ZYRProtocol::GetAccountRequest(Name(fAccounts), QStringLiteral("pw")));
        fEcho.connectToHost(QHostAddress(QHostAddress::LocalHost), fEchoPort);
    }

    void ProbeNext() {
        TWorkstation *w = fStations.front().get();
        if (fProbeStep == 0 && int(fEchoMs.size()) >= fSamples) {
            fProbing = false;
            fProbed = true;
            const double echo = Percentile(fEchoMs, 0.5);
            auto print = [&](const char *aName, const std::vector<double> &aMs) {
                out << aName << "_p50_ms=" << QString::number(Percentile(aMs, 0.5), 'f', 3) << "\n";
                out << aName << "_p99_ms=" << QString::number(Percentile(aMs, 0.99), 'f', 3) << "\n";
            };
            out << "probe_samples=" << fSamples << "\n";
            out << "probe_accounts=" << fAccounts << "\n";
            print("echo", fEchoMs);
            print("ping", fPingMs);
            print("probe_login", fProbeLoginMs);
            out << "ping_to_echo_p50=" << QString::number(Percentile(fPingMs, 0.5) / echo, 'f', 2) << "\n";
            out << "login_to_echo_p50=" << QString::number(Percentile(fProbeLoginMs, 0.5) / echo, 'f', 2) << "\n";
            out.flush();
            BeginSteady();
            return;
        }
        fProbeClock.start();
        if (fProbeStep == 0) {
            fEchoed = 0;
            fEcho.write(fEchoFrame);
        } else if (fProbeStep == 1) {
            Send(w, ZYRProtocol::ClientPing());
        } else {
            const int account = fCount + 1 + int(QRandomGenerator::global()->bounded(quint32(std::max(1, fAccounts - fCount))));
            Send(w, ZYRProtocol::GetAccountRequest(Name(std::min(account, fAccounts)), QStringLiteral("pw")));
        }
    }

    void ProbeAnswered() {
        const double ms = double(fProbeClock.nsecsElapsed()) / 1e6;
        (fProbeStep == 0 ? fEchoMs : fProbeStep == 1 ? fPingMs : fProbeLoginMs).push_back(ms);
        fProbeStep = (fProbeStep + 1) % 3;
        // The next probe from the event loop, as a workstation would send it.
        QTimer::singleShot(0, this, [this]() { ProbeNext(); });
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
    quint16 fEchoPort;
    int fAccounts;
    int fSamples;
    QTcpSocket fEcho;
    QByteArray fEchoFrame;
    qint64 fEchoed = 0;
    bool fProbing = false, fProbed = false;
    int fProbeStep = 0;
    QElapsedTimer fProbeClock;
    std::vector<double> fEchoMs, fPingMs, fProbeLoginMs;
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
    const quint16 echoPort = quint16(args.value(5).toUInt());
    const int accounts = args.size() > 6 ? args.value(6).toInt() : count;
    const int samples = args.size() > 7 ? std::max(args.value(7).toInt(), 10) : 2000;
    TSimulator sim(port, count, std::max(updateMs, 10), std::max(steady, 1), echoPort, accounts, samples);
    QTimer::singleShot(0, &sim, [&sim]() { sim.Start(); });
    return app.exec();
}
