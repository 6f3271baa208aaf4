// What one hostile message costs the console: masking the secrets of a long
// unrecognised message for the log, and reading a long running-programs
// list. Each is measured beside the former way (a regular expression over
// the whole body; one key lookup per entry), on sizes the former way can
// still finish.
//
// Run: build/bin/zyr-bench-hostile [--benchmark_...]
#include <benchmark/benchmark.h>

#include <QRegularExpression>

#include "ZYRLinkGuards.h"
#include "ZYRProtocol.h"
#include "ZYRTextForm.h"

namespace {
QString LongLine(int aChars) { return QStringLiteral("Password") + QString(aChars, QLatin1Char('a')); }

QString RegexMask(const QString &aText) {
    static const QRegularExpression secret(QStringLiteral("^([^=\\r\\n]*(password|secretanswer|_apw|_saw)[^=\\r\\n]*=)[^\\r\\n]*"),
                                           QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    QString text = aText;
    text.replace(secret, QStringLiteral("\\1***"));
    return text;
}

QStringList AppsList(int aEntries) {
    QStringList l{QStringLiteral("MessageID=CLIENT_CONNECTION"), QStringLiteral("MessageReason=GET_RUNNING_APPLICATIONS_LIST")};
    for (int i = 1; i <= aEntries; ++i)
        l << QStringLiteral("Name%1=Programme %1").arg(i) << QStringLiteral("Handle%1=%1").arg(i);
    return l;
}

int LookupPerEntry(const QStringList &aLines) {
    int n = 0;
    for (int i = 1;; ++i) {
        bool found = false;
        ZYRText::Value(aLines, QStringLiteral("Handle%1").arg(i), &found);
        if (!found)
            break;
        ZYRText::Value(aLines, QStringLiteral("Name%1").arg(i));
        ++n;
    }
    return n;
}

void BM_MaskLinePass(benchmark::State &state) {
    const QString text = LongLine(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ZYRMaskSecrets(text));
}
void BM_MaskRegexBaseline(benchmark::State &state) {
    const QString text = LongLine(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(RegexMask(text));
}
void BM_AppsListOnePass(benchmark::State &state) {
    const QStringList lines = AppsList(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(ZYRProtocol::ReadRunningApplicationsList(lines));
}
void BM_AppsListLookupBaseline(benchmark::State &state) {
    const QStringList lines = AppsList(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(LookupPerEntry(lines));
}
}

BENCHMARK(BM_MaskLinePass)->Arg(20000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskRegexBaseline)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppsListOnePass)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppsListLookupBaseline)->Arg(2000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
