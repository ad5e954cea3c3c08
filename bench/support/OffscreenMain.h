#pragma once
// The main of a benchmark that needs a GUI application (fonts, painting),
// without a display.

#include <benchmark/benchmark.h>

#include <QGuiApplication>

namespace norvia::bench {

inline int runOffscreen(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace norvia::bench
