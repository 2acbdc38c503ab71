// What the benchmarks share: clocks, series of timings and their summary, a process timed
// from its start to its exit, one processor for the benchmark and its processes, the
// options of the command line and the demo database made for a run.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "server/Seed.h"

namespace bench {

// Seconds since FROM on the steady clock.
double seconds(std::chrono::steady_clock::time_point from);

// CPU seconds (user + system) this process has used.
double cpuSeconds();

// Wall-clock and CPU seconds of one measurement.
struct Timing {
    double wall = 0, cpu = 0;
};

double median(std::vector<double> v);

// Best and median wall time and median CPU time of a series (not empty).
struct Summary {
    double bestWall, medianWall, medianCpu;
};
Summary summarize(const std::vector<Timing>& t);

// A table of series: the header, then a line per series with its best and median wall time,
// its median CPU time and the three ratios to those of REFERENCE; names NAME_WIDTH wide.
void printSummaryHeader(int nameWidth);
void printSummary(const char* name, const Summary& x, const Summary& reference, int nameWidth);

// Runs PROGRAM with ARGS, its output to /dev/null; its wall-clock time from the start to
// the exit and the CPU time the operating system accounted to it. Exits on a failure,
// naming the command.
Timing runProcess(const std::string& program, const std::vector<std::string>& args);

// The program named NAME in the folder of this benchmark.
std::string besideThisProgram(const std::string& name);

// Runs this process, and the processes it starts, on processor CPU only, and prints it: the
// processors of a virtual machine may run at different speeds at the same moment, and a
// ratio between two of them would measure the machine. False when it is not available.
bool useOneProcessor(int cpu);

// The options of a benchmark's command line: each name with the variable its value goes
// to. parse() returns false, after printing "uso: PROGRAM USAGE", on a name it does not
// know or a value missing.
class Options {
  public:
    Options& value(const char* name, int& to);
    Options& value(const char* name, std::string& to);
    // A flag sets TO to SET.
    Options& flag(const char* name, bool& to, bool set = true);
    bool parse(int argc, char** argv, const char* usage) const;

  private:
    struct Option {
        std::string name;
        int* number = nullptr;
        std::string* text = nullptr;
        bool* flag = nullptr;
        bool set = true;
    };
    std::vector<Option> m_options;
};

// Makes the demo database of --scale SCALE in FILE, saying so and how long it took.
server::SeedCounts seedDemo(const std::string& file, int scale);

}  // namespace bench
