/*
 * Passes every run on to the usual console table and keeps each benchmark's real time by function
 * name. At Finalize it prints one line per configured ratio of measured over baseline time.
 * Medians from repetitions overwrite single-run times before any ratio is read.
 */
#pragma once
// Prints each measured time over its baseline's once the benchmark table is done.
// With repetitions the median stands for a benchmark: on a busy machine single
// runs stray far.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct BenchRatio
{
    const char* what;
    const char* measured;
    const char* baseline;
    double goal; // 0 or below: printed for reference, no goal
};

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    explicit RatioReporter(std::vector<BenchRatio> ratios) : ratios(std::move(ratios)) {}

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string& name = run.run_name.function_name;
            // Of the aggregates, only the median is kept. Times are keyed by function name alone,
            // so runs of one benchmark with different arguments share a key and the last one wins.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = run.GetAdjustedRealTime();
            else if (run.run_type == Run::RT_Iteration)
                times[name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& m : medians)
            times[m.first] = m.second;
        for (const BenchRatio& r : ratios)
            print(r);
    }

private:
    void print(const BenchRatio& r) const
    {
        const auto a = times.find(r.measured);
        const auto b = times.find(r.baseline);
        // Prints nothing if either benchmark did not run or errored, or if the baseline time is
        // zero.
        if (a == times.end() || b == times.end() || b->second <= 0.0)
            return;
        // For example, 30 ms over 4 ms gives 7.50, which meets a goal of 10.0. At 45 ms it gives
        // 11.25 and prints MISSED.
        const double ratio = a->second / b->second;
        if (r.goal <= 0.0)
            std::printf("%-28s %6.2f  (reference)\n", r.what, ratio);
        else
            std::printf("%-28s %6.2f  (goal <= %.1f)%s\n", r.what, ratio, r.goal, ratio <= r.goal ? "" : "  MISSED");
    }

    std::vector<BenchRatio> ratios;
    std::map<std::string, double> times;
    std::map<std::string, double> medians;
};
