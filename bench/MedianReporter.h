#pragma once
// The console report, keeping the median of every benchmark run with repetitions, so a program can
// print ratios of medians once its runs are done.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

class MedianReporter : public benchmark::ConsoleReporter
{
public:
    // Coloured only on a terminal, as the library's own report, so a reader of the piped output
    // finds plain lines.
    MedianReporter() : benchmark::ConsoleReporter(isatty(fileno(stdout)) ? OO_Color : OO_None) {}

    void ReportRuns(const std::vector<Run>& reports) override
    {
        for (const Run& run : reports)
        {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median" && !run.error_occurred)
                m_Medians[run.run_name.str()] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
        benchmark::ConsoleReporter::ReportRuns(reports);
    }

    /// Median real (or manual) time per iteration in seconds of the first run whose name starts with
    /// `prefix` ("BM_Name/16/"); 0 when none ran.
    double MedianSeconds(const std::string& prefix) const
    {
        for (const auto& entry : m_Medians)
        {
            if (entry.first.compare(0, prefix.size(), prefix) == 0)
                return entry.second;
        }
        return 0.0;
    }

private:
    std::map<std::string, double> m_Medians;
};

/// Runs the program's benchmarks as BENCHMARK_MAIN does, reporting through `reporter`; false on an
/// argument the library does not know.
inline bool RunBenchmarks(int argc, char** argv, MedianReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return true;
}
