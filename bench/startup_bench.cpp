// Times whole runs of countdown against two floor programs, all started the same way.
#include <benchmark/benchmark.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <spawn.h>
#include <stdlib.h> // NOLINT(modernize-deprecated-headers): mkdtemp is POSIX, declared only here
#include <string.h> // NOLINT(modernize-deprecated-headers): strsignal is POSIX, declared only here
#include <string>
#include <string_view>
#include <sys/types.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Program {
    const char* name;  // the benchmark's name, and the copy's
    const char* label; // for the summary
    std::string source;
    std::string copy;  // the file that is timed
    std::string error; // why a run failed, or empty
    double time = 0;   // microseconds
};

std::string describe(const Program& program)
{
    return program.copy + " (copied from " + program.source + ")";
}

std::string waitStatusText(int status)
{
    if (WIFEXITED(status)) {
        return "exited with status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    }
    return "ended with wait status " + std::to_string(status);
}

// Runs the program once per iteration. A failed run also keeps its reason in the program: how
// the library marks such runs in its reports differs between its versions.
void spawnAndWait(benchmark::State& state, Program* program, int devNull)
{
    const auto fail = [&](const std::string& reason) {
        program->error = reason;
        state.SkipWithError(program->error.c_str());
    };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, devNull, 1);
    std::string arg0 = program->copy;
    std::array<char*, 2> argv{arg0.data(), nullptr};
    // The loop variable only drives the timing; nothing reads it.
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores)
    for (auto _ : state) {
        pid_t pid = 0;
        // glibc reports a failed exec here too, not as exit status 127.
        const int spawnError =
            posix_spawn(&pid, program->copy.c_str(), &actions, nullptr, argv.data(), environ);
        if (spawnError != 0) {
            fail("posix_spawn " + describe(*program) + ": " + std::strerror(spawnError));
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) {
            fail(std::string("waitpid: ") + std::strerror(errno));
            break;
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            fail(describe(*program) + " " + waitStatusText(status));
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
    // The library leaves in place any flag it does not know or cannot parse, so each one left
    // here is a mistake, not a path.
    std::string countdownBinary = COUNTDOWN_BINARY;
    int paths = 0;
    bool badFlag = false;
    const std::vector<std::string_view> leftover(args.begin() + 1, args.begin() + count);
    for (const std::string_view arg : leftover) {
        if (!arg.empty() && arg.front() == '-') {
            std::cerr << "countdown_bench: unknown flag or bad value: " << arg << '\n';
            badFlag = true;
        } else if (++paths == 1) {
            countdownBinary = arg;
        }
    }
    if (badFlag || paths > 1) {
        std::cerr << "usage: countdown_bench [benchmark flags] [countdown binary]\n";
        return 2;
    }
    // countdown first: the summary compares it with each of the others.
    std::array<Program, 3> programs{{
        {"countdown", "countdown", countdownBinary, {}, {}},
        {"libc_floor", "C-library floor", LIBC_FLOOR_BINARY, {}, {}},
        {"bare_floor", "bare process", BARE_FLOOR_BINARY, {}, {}},
    }};

    // A file fresh from the linker starts slower than a plain copy, so time copies of all three.
    std::error_code ec;
    std::string dirTemplate = (fs::path(COPIES_PARENT_DIR) / "copies-XXXXXX").string();
    if (mkdtemp(dirTemplate.data()) == nullptr) {
        const int error = errno;
        std::cerr << "countdown_bench: creating a folder in " << COPIES_PARENT_DIR << ": "
                  << std::strerror(error) << '\n';
        return 1;
    }
    const fs::path dir = dirTemplate;
    for (Program& program : programs) {
        program.copy = (dir / program.name).string();
        fs::copy_file(program.source, program.copy, ec);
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
        benchmark::RegisterBenchmark(program.name, spawnAndWait, &program, devNull)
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

    bool measured = true;
    for (Program& program : programs) {
        const std::optional<double> result = reporter.result(program.name);
        if (program.error.empty() && result && *result > 0) {
            program.time = *result;
            continue;
        }
        std::cerr << "countdown_bench: could not measure " << program.label << ": "
                  << (program.error.empty() ? "no result" : program.error) << '\n';
        measured = false;
    }
    if (!measured) {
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
