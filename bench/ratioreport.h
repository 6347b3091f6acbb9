// The end of a benchmark program that compares its benchmarks: the console's report, with each
// benchmark's times kept, and then the ratios the program prints from them.
#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace benchreport {

// The times of one benchmark, per iteration.
struct Times {
    double real = 0;
    double cpu = 0;
};

// The console's report, keeping each benchmark's times: those of its single run, or the median
// of repeated runs.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    // Zero times for a benchmark that did not run.
    Times Of(const std::string& name) const;

private:
    std::map<std::string, Times> m_times;
};

// Runs the benchmarks the command line selects with the recording report, then hands the
// report to printRatios. Returns main's exit code: 1 for an argument the library does not know.
int RunAndPrintRatios(int argc, char** argv,
                      const std::function<void(const RecordingReporter&)>& printRatios);

}  // namespace benchreport
