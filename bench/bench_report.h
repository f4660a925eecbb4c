// The result line every benchmark prints beside its own output, for scripts/bench to collect:
//
//   BENCH <tab> figure <tab> ours <tab> unit <tab> peer <tab> peer value <tab> ratio <tab> goal <tab> met
//
// `ours` and the peer's value are in `unit`. The ratio is always a cost ratio, our time over the
// peer's time (above 1 means we are slower), also where the figure is a rate; each benchmark
// passes the very ratio it prints itself. Goal and met are "-" where a figure has no goal.
#pragma once
#include <cmath>
#include <cstdio>
#include <string>

namespace bench {

struct Goal {
    enum Kind { None, RatioAtMost, OursAtMost, OursBelow };
    Kind kind = None;
    double limit = 0;
};

inline Goal RatioAtMost(double limit) { return {Goal::RatioAtMost, limit}; }
inline Goal OursAtMost(double limit) { return {Goal::OursAtMost, limit}; }
inline Goal OursBelow(double limit) { return {Goal::OursBelow, limit}; }

// Four significant digits or so, without exponents: the table is read by people.
inline std::string Number(double v) {
    if (!std::isfinite(v)) return "-";
    char text[64];
    const double a = std::fabs(v);
    std::snprintf(text, sizeof text, a >= 1000 ? "%.0f" : a >= 100 ? "%.1f" : a >= 10 ? "%.2f" : "%.3f", v);
    return text;
}

inline std::string GoalText(const Goal& goal) {
    char limit[32];
    std::snprintf(limit, sizeof limit, "%g", goal.limit);
    switch (goal.kind) {
        case Goal::RatioAtMost: return std::string("ratio <= ") + limit;
        case Goal::OursAtMost: return std::string("ours <= ") + limit;
        case Goal::OursBelow: return std::string("ours < ") + limit;
        case Goal::None: break;
    }
    return "-";
}

// "yes", "no", or "-" without a goal. A value that could not be measured never meets one.
inline const char* GoalMet(const Goal& goal, double ours, double ratio) {
    switch (goal.kind) {
        case Goal::RatioAtMost: return std::isfinite(ratio) && ratio <= goal.limit ? "yes" : "no";
        case Goal::OursAtMost: return std::isfinite(ours) && ours <= goal.limit ? "yes" : "no";
        case Goal::OursBelow: return std::isfinite(ours) && ours < goal.limit ? "yes" : "no";
        case Goal::None: break;
    }
    return "-";
}

// Prints one result line and flushes it, so that it is not lost if the benchmark dies later.
inline void Report(const std::string& figure, double ours, const std::string& unit, const std::string& peer,
                   double peerValue, double ratio, const Goal& goal = {}) {
    std::printf("BENCH\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", figure.c_str(), Number(ours).c_str(), unit.c_str(),
                peer.c_str(), Number(peerValue).c_str(), Number(ratio).c_str(), GoalText(goal).c_str(),
                GoalMet(goal, ours, ratio));
    std::fflush(stdout);
}

}  // namespace bench
