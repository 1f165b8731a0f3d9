#pragma once
// The end of the main of a benchmark that runs the windows themselves in its
// own process: the application object is the caller's.

#include <QApplication>

#include <benchmark/benchmark.h>

// Runs the benchmarks the command line names, with the platform the windows
// are shown on (offscreen or an X display) beside the table. 1 on arguments
// the benchmark library does not know.
inline int RunWindowBenchmarks(int& argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::AddCustomContext("platform", QApplication::platformName().toStdString());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
