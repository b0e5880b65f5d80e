// The console report of a benchmark program that keeps the real time of
// every repetition of every benchmark, so that main can print ratios
// against a baseline measured in the same run, each with its goal and
// verdict, and a summary.
//
// A ratio compares the medians of the repetitions: on a machine whose load
// changes from moment to moment, a repetition that caught a busy moment
// moves a mean but not the median. `make bench` repeats every benchmark and
// interleaves the repetitions of a program's benchmarks at random, so that
// a measurement and its baseline see the same moments.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace kestwick::bench {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            // In seconds: benchmarks report in units of their own choosing.
            times_[run.run_name.function_name].push_back(run.GetAdjustedRealTime() /
                                                         benchmark::GetTimeUnitMultiplier(run.time_unit));
        }
    }

    // Prints "label = ratio (goal at most goal): holds" (or MISSED) when
    // both ran: the ratio of the median times, each divided by its input's
    // units (1 for a plain ratio of times). A benchmark that did not run
    // counts as missed.
    void PrintRatio(const std::string& label, const std::string& measured, const std::string& baseline, double goal,
                    double measuredUnits = 1, double baselineUnits = 1) const {
        const auto a = times_.find(measured);
        const auto b = times_.find(baseline);
        if (a == times_.end() || b == times_.end()) {
            std::printf("%s: not measured (goal at most %.1f): MISSED\n", label.c_str(), goal);
            ++printed_;
            missed_.push_back(label);
            return;
        }
        PrintValue(label, (Median(a->second) / measuredUnits) / (Median(b->second) / baselineUnits), goal);
    }

    // Prints a ratio measured by other means than times, such as memory.
    void PrintValue(const std::string& label, double ratio, double goal) const {
        const bool holds = ratio <= goal;
        std::printf("%s = %.2f (goal at most %.1f): %s\n", label.c_str(), ratio, goal, holds ? "holds" : "MISSED");
        ++printed_;
        if (!holds) missed_.push_back(label);
    }

    // "ratios: N, holding: H, MISSED: M", then the label of each missed one.
    void PrintSummary() const {
        std::printf("ratios: %d, holding: %d, MISSED: %zu\n", printed_, printed_ - static_cast<int>(missed_.size()),
                    missed_.size());
        for (const std::string& label : missed_) std::printf("MISSED: %s\n", label.c_str());
    }

private:
    // The middle value; of an even count, the mean of the two middle ones.
    static double Median(std::vector<double> times) {
        const auto middle = times.begin() + static_cast<std::ptrdiff_t>(times.size() / 2);
        std::nth_element(times.begin(), middle, times.end());
        if (times.size() % 2 != 0) return *middle;
        return (*middle + *std::max_element(times.begin(), middle)) / 2;
    }

    std::map<std::string, std::vector<double>> times_;
    mutable int printed_ = 0;
    mutable std::vector<std::string> missed_;
};

// Runs the program's benchmarks with a RatioReporter, hands it to
// printRatios for the ratios of what they measured, then prints the
// summary.
template <class PrintRatios>
void RunAndPrintRatios(PrintRatios&& printRatios) {
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << std::endl;  // the console report ends without one
    printRatios(reporter);
    reporter.PrintSummary();
    std::fflush(stdout);
}

}  // namespace kestwick::bench
