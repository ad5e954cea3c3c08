// The whole program as a user starts it on a file, beside `qgis --nologo
// --noplugins` on the same file: each start on an Xvfb display of its own
// (1024 x 768), the screen grabbed (every 10 ms, straight from the server)
// until it stays unchanged for a while. The
// time is that of the first grab equal to the final picture; "peak_MiB" the
// program's peak resident size; "settled" 0 when the screen still changed
// at the time limit. NORVIA_BENCH_PROGRAM names another build of ours (an
// earlier one, for a run before and after). Data from NORVIA_BENCH_DATA
// (countries.tab, points.tab of make-data.sh); QGIS cases are skipped with
// a message without it (`bash scripts/install-deps.sh --bench`).

#include "ScreenGrabber.h"

#include <norvia/testing/XvfbSession.h>

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QStandardPaths>

#include <algorithm>

using norvia::testing::XvfbSession;

namespace {

constexpr qint64 LimitMs = 150000;
// Longer than any pause between two pictures of a start on a loaded machine.
constexpr qint64 SettledMs = 8000;
constexpr unsigned long GrabPauseMs = 10;

QString dataFile(const char *name)
{
    const QByteArray dir = qgetenv("NORVIA_BENCH_DATA");
    return QDir(QString::fromLocal8Bit(dir.isEmpty() ? QByteArray("/tmp/bench-data") : dir)).filePath(QLatin1String(name));
}

// Peak resident size of the process and all its descendants, in MiB.
double peakMiB(qint64 pid)
{
    double peak = 0;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly))
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmHWM:"))
                peak = line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile children(tasks.filePath(task + QStringLiteral("/children")));
        if (children.open(QIODevice::ReadOnly))
            for (const QByteArray &child : children.readAll().split(' '))
                if (!child.trimmed().isEmpty())
                    peak = std::max(peak, peakMiB(child.trimmed().toLongLong()));
    }
    return peak;
}

void start(benchmark::State &state, const QString &program, const QStringList &options, const char *file)
{
    const QString path = dataFile(file);
    if (!QFile::exists(path)) {
        state.SkipWithError(("missing " + path.toStdString()).c_str());
        return;
    }
    if (QStandardPaths::findExecutable(program).isEmpty() && !QFile::exists(program)) {
        state.SkipWithError(("not installed: " + program.toStdString()).c_str());
        return;
    }
    const QStringList missing = XvfbSession::missingTools();
    if (!missing.isEmpty()) {
        state.SkipWithError(("missing " + missing.join(QLatin1Char(' ')).toStdString()).c_str());
        return;
    }
    double peak = 0, settled = 1;
    for (auto _ : state) {
        XvfbSession x;
        if (!x.isRunning()) {
            state.SkipWithError(x.error().toStdString().c_str());
            return;
        }
        const ScreenGrabber screen(x);
        if (!screen.isOpen()) {
            state.SkipWithError(("cannot grab the screen of " + x.display().toStdString()).c_str());
            return;
        }
        QElapsedTimer clock;
        clock.start();
        QProcess *started = x.start(program, options + QStringList{path});
        QByteArray last;
        qint64 changedAt = 0;
        while (clock.elapsed() < LimitMs) {
            const QByteArray grab = screen.grab();
            const qint64 at = clock.elapsed();
            if (grab != last) {
                last = grab;
                changedAt = at;
            } else if (at - changedAt > SettledMs) {
                break;
            }
            QThread::msleep(GrabPauseMs);
        }
        settled = std::min(settled, clock.elapsed() < LimitMs ? 1.0 : 0.0);
        peak = std::max(peak, peakMiB(started->processId()));
        state.SetIterationTime(double(changedAt) / 1000.0);
    }
    state.counters["peak_MiB"] = peak;
    state.counters["settled"] = settled;
}

void ours(benchmark::State &state, const char *file)
{
    start(state, qEnvironmentVariable("NORVIA_BENCH_PROGRAM", QStringLiteral(NORVIA_PROGRAM)), {}, file);
}

void qgis(benchmark::State &state, const char *file)
{
    start(state, QStringLiteral("qgis"), {QStringLiteral("--nologo"), QStringLiteral("--noplugins")}, file);
}

} // namespace

BENCHMARK_CAPTURE(ours, countries, "countries.tab")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(qgis, countries, "countries.tab")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(ours, points, "points.tab")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK_CAPTURE(qgis, points, "points.tab")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
