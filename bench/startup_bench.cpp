// Times whole runs of countdown against two floor programs, all started the same way.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <spawn.h>
#include <stdlib.h> // NOLINT(modernize-deprecated-headers): mkdtemp is POSIX, declared only here
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the program once per iteration. A failed run also sets *failed: how the library marks
// such runs in its reports differs between its versions.
void spawnAndWait(benchmark::State& state, const std::string& path, int devNull, bool* failed)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, devNull, 1);
    std::string arg0 = path;
    std::array<char*, 2> argv{arg0.data(), nullptr};
    // The loop variable only drives the timing; nothing reads it.
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores)
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            *failed = true;
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program did not exit with status 0");
            *failed = true;
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

// Passes every report on and keeps each benchmark's result.
class ResultReporter : public benchmark::ConsoleReporter {
  public:
    using ConsoleReporter::ConsoleReporter;

    // The median of the repetitions, or with a single repetition (which gets no aggregates) its
    // plain result.
    [[nodiscard]] std::optional<double> result(const std::string& name) const
    {
        if (const auto median = medians_.find(name); median != medians_.end()) {
            return median->second;
        }
        const auto plain = plain_.find(name);
        if (plain != plain_.end() && plain->second.size() == 1) {
            return plain->second.front();
        }
        return std::nullopt;
    }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string& name = run.run_name.function_name;
            if (run.run_type != Run::RT_Aggregate) {
                plain_[name].push_back(run.GetAdjustedRealTime());
            } else if (run.aggregate_name == "median") {
                medians_[name] = run.GetAdjustedRealTime();
            }
        }
    }

  private:
    std::map<std::string, double> medians_;
    std::map<std::string, std::vector<double>> plain_;
};

struct Program {
    const char* name;  // the benchmark's name, and the copy's
    const char* label; // for the summary
    std::string source;
    bool failed = false;
    double time = 0; // microseconds
};

} // namespace

int main(int argc, char** argv)
{
    // Defaults go ahead of the caller's flags, so that any flag given on the command line wins.
    std::array<std::string, 3> defaults{"--benchmark_enable_random_interleaving=true",
                                        "--benchmark_repetitions=30", "--benchmark_min_time=0.1"};
    std::vector<char*> args(argv, argv + argc);
    for (std::string& flag : defaults) {
        args.insert(args.begin() + 1, flag.data());
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (count > 2) {
        std::cerr << "usage: countdown_bench [benchmark flags] [countdown binary]\n";
        return 2;
    }
    // countdown first: the summary compares it with each of the others.
    std::array<Program, 3> programs{{
        {"countdown", "countdown", count > 1 ? args[1] : COUNTDOWN_BINARY},
        {"libc_floor", "C-library floor", LIBC_FLOOR_BINARY},
        {"bare_floor", "bare process", BARE_FLOOR_BINARY},
    }};

    // A file fresh from the linker starts slower than a plain copy, so time copies of all three.
    std::error_code ec;
    std::string dirTemplate = (fs::temp_directory_path() / "countdown-bench-XXXXXX").string();
    if (mkdtemp(dirTemplate.data()) == nullptr) {
        std::perror("countdown_bench: mkdtemp");
        return 1;
    }
    const fs::path dir = dirTemplate;
    for (const Program& program : programs) {
        fs::copy_file(program.source, dir / program.name, ec);
        if (ec) {
            std::cerr << "countdown_bench: copying " << program.source << ": " << ec.message()
                      << '\n';
            fs::remove_all(dir, ec);
            return 1;
        }
    }

    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull < 0) {
        std::perror("countdown_bench: /dev/null");
        fs::remove_all(dir, ec);
        return 1;
    }
    for (Program& program : programs) {
        benchmark::RegisterBenchmark(program.name, spawnAndWait, (dir / program.name).string(),
                                     devNull, &program.failed)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond)
            ->ReportAggregatesOnly(true);
    }

    ResultReporter reporter(isatty(STDOUT_FILENO) != 0 ? benchmark::ConsoleReporter::OO_ColorTabular
                                                       : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    close(devNull);
    fs::remove_all(dir, ec);

    std::string problems;
    for (Program& program : programs) {
        const std::optional<double> result = reporter.result(program.name);
        if (!program.failed && result && *result > 0) {
            program.time = *result;
            continue;
        }
        problems += std::string(problems.empty() ? "" : ", ") + program.label +
                    (program.failed ? " (a run failed)" : " (no result)");
    }
    if (!problems.empty()) {
        std::cerr << "countdown_bench: could not measure " << problems << '\n';
        return 1;
    }

    const Program& countdown = programs[0];
    std::printf("median: %s %.1f us", countdown.label, countdown.time);
    for (std::size_t i = 1; i < programs.size(); ++i) {
        std::printf(", %s %.1f us (%.3fx)", programs[i].label, programs[i].time,
                    countdown.time / programs[i].time);
    }
    std::printf("\n");
    return 0;
}
