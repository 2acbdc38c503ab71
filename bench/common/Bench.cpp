/*
 * Measures code in this process by clock readings around it, and a separate program by running it
 * to its exit and taking the CPU time the kernel charged to it. Timings are reduced to a best and
 * medians, then printed beside their ratios to a reference. Options are registered first as
 * pointers to the caller's variables, and parsing writes through them. A child that fails ends the
 * whole benchmark, while a bad option or processor number only returns false.
 */
#include "bench/common/Bench.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace bench {

double seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Sorts its own copy, so the caller's order is kept. An even count averages the two middle values:
// 1, 2, 4, 9 gives (2 + 4) / 2 = 3. An empty vector has no middle to read.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The medians are taken separately, so the wall and CPU figures may come from different runs.
Summary summarize(const std::vector<Timing>& t) {
    std::vector<double> wall, cpu;
    for (const Timing& x : t) wall.push_back(x.wall), cpu.push_back(x.cpu);
    return {*std::min_element(wall.begin(), wall.end()), median(wall), median(cpu)};
}

void printSummaryHeader(int nameWidth) {
    std::printf("%-*s %10s %10s %10s %8s %8s %8s\n", nameWidth, "", "best wall", "median",
                "med. cpu", "ratio", "median", "cpu");
}

void printSummary(const char* name, const Summary& x, const Summary& reference, int nameWidth) {
    // Nine characters plus the "s" fill the header's ten columns. A ratio above 1 is slower than
    // the reference: 3 s against 2 s prints 1.50.
    std::printf("%-*s %9.3fs %9.3fs %9.3fs %8.2f %8.2f %8.2f\n", nameWidth, name, x.bestWall,
                x.medianWall, x.medianCpu, x.bestWall / reference.bestWall,
                x.medianWall / reference.medianWall, x.medianCpu / reference.medianCpu);
}

Timing runProcess(const std::string& program, const std::vector<std::string>& args) {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    // The error comes back as the return value, not in errno. PATH is not searched, so the program
    // must be given as a path.
    const int spawned = posix_spawn(&pid, program.c_str(), &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        std::fprintf(stderr, "não foi possível iniciar %s: %s\n", program.c_str(),
                     std::strerror(spawned));
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    // Death by a signal counts as a failure too. The message shows the raw wait status, so on
    // Linux exit code 1 appears as 256.
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::string line = program;
        for (const std::string& a : args) line += " " + a;
        std::fprintf(stderr, "%s terminou com erro (estado %d)\n", line.c_str(), status);
        std::exit(1);
    }
    Timing t;
    t.wall = seconds(t0);
    // Microseconds may add up past a second without a carry: 1.7 s user and 0.6 s system give 1 +
    // 1.3 = 2.3.
    t.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return t;
}

std::string besideThisProgram(const std::string& name) {
    return (std::filesystem::canonical("/proc/self/exe").parent_path() / name).string();
}

bool useOneProcessor(int cpu) {
    cpu_set_t one;
    CPU_ZERO(&one);
    if (cpu < 0 || cpu >= CPU_SETSIZE) return false;
    CPU_SET(cpu, &one);
    // Pid 0 is the calling thread; threads and processes inherit the mask when created, so this
    // has to run before they start.
    if (sched_setaffinity(0, sizeof one, &one) != 0) return false;
    std::printf("processor %d\n", cpu);
    return true;
}

// Only the address is kept, so the variable must outlive parse().
Options& Options::value(const char* name, int& to) {
    Option o;
    o.name = name;
    o.number = &to;
    m_options.push_back(o);
    return *this;
}

Options& Options::value(const char* name, std::string& to) {
    Option o;
    o.name = name;
    o.text = &to;
    m_options.push_back(o);
    return *this;
}

Options& Options::flag(const char* name, bool& to, bool set) {
    Option o;
    o.name = name;
    o.flag = &to;
    o.set = set;
    m_options.push_back(o);
    return *this;
}

// Values are stored as they are met: a repeated option keeps its last value, and those before an
// error stay written.
bool Options::parse(int argc, char** argv, const char* usage) const {
    for (int i = 1; i < argc; ++i) {
        const auto o = std::find_if(m_options.begin(), m_options.end(),
                                    [&](const Option& x) { return x.name == argv[i]; });
        bool ok = o != m_options.end();
        if (ok && o->flag) {
            *o->flag = o->set;
        } else if (ok && i + 1 < argc) {
            // The next argument is taken as the value even if it looks like an option name.
            ++i;
            if (o->number)
                *o->number = std::atoi(argv[i]);
            else
                *o->text = argv[i];
        } else {
            ok = false;
        }
        if (!ok) {
            std::fprintf(stderr, "uso: %s %s\n", argv[0], usage);
            return false;
        }
    }
    return true;
}

server::SeedCounts seedDemo(const std::string& file, int scale) {
    std::printf("seeding scale %d into %s ...\n", scale, file.c_str());
    std::fflush(stdout);
    const auto t0 = std::chrono::steady_clock::now();
    server::SeedOptions o;
    o.scale = scale;
    const server::SeedCounts n = server::seedFile(file, o);
    std::printf("seeded in %.1f s\n", seconds(t0));
    return n;
}

}  // namespace bench
