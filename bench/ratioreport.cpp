/*
 * Keeps each benchmark's adjusted real and CPU times by function name while the console report
 * runs, then hands them to the caller's ratio printer once all selected benchmarks have finished.
 */
#include "bench/ratioreport.h"

namespace benchreport {

void RecordingReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // Rows without an aggregate name are plain runs; with repetitions the median row, reported
        // after them, overwrites the times the last repetition left.
        if (run.aggregate_name.empty() || run.aggregate_name == "median") {
            m_times[run.run_name.function_name] = {run.GetAdjustedRealTime(),
                                                   run.GetAdjustedCPUTime()};
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

Times RecordingReporter::Of(const std::string& name) const {
    const auto found = m_times.find(name);
    return found != m_times.end() ? found->second : Times{};
}

int RunAndPrintRatios(int argc, char** argv,
                      const std::function<void(const RecordingReporter&)>& printRatios) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchreport
