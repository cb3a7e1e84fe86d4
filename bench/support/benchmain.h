// The common start of every benchmark program.
#pragma once

#include <benchmark/benchmark.h>

namespace varno::bench {

// Runs the registered benchmarks inside a Qt application (text drawing needs
// one; the offscreen platform unless another is named, so no window shows),
// reporting to reporter when given. Returns the program's exit code.
int runBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr);

}  // namespace varno::bench
