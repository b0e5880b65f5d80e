// The console report of a benchmark program that keeps the mean real time
// of every benchmark, so that main can print ratios against a baseline
// measured in the same run.
#pragma once

#include <benchmark/benchmark.h>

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
            Mean& mean = means_[run.run_name.function_name];
            mean.sum += run.GetAdjustedRealTime();
            ++mean.count;
        }
    }

    // Prints "label = ratio (goal at most goal)" when both ran: the ratio of
    // the mean times, each divided by its input's bytes (1 for a plain ratio
    // of times).
    void PrintRatio(const std::string& label, const std::string& measured, const std::string& baseline, double goal,
                    double measuredBytes = 1, double baselineBytes = 1) const {
        const auto a = means_.find(measured);
        const auto b = means_.find(baseline);
        if (a == means_.end() || b == means_.end()) return;
        const double ratio =
            (a->second.sum / a->second.count / measuredBytes) / (b->second.sum / b->second.count / baselineBytes);
        std::printf("%s = %.2f (goal at most %.1f)\n", label.c_str(), ratio, goal);
    }

private:
    struct Mean {
        double sum = 0;
        int count = 0;
    };
    std::map<std::string, Mean> means_;
};

// Runs the program's benchmarks with a RatioReporter, then hands it to
// printRatios for the ratios of what they measured.
template <class PrintRatios>
void RunAndPrintRatios(PrintRatios&& printRatios) {
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::cout << std::endl;  // the console report ends without one
    printRatios(reporter);
}

}  // namespace kestwick::bench
