// Times whole runs of countdown against the floor program, both started the same way.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

void spawnAndWait(benchmark::State& state, const std::string& path, int devNull)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, devNull, 1);
    std::string arg0 = path;
    char* argv[] = {arg0.data(), nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("posix_spawn failed");
            break;
        }
        int status = 0;
        if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the program did not exit with status 0");
            break;
        }
    }
    posix_spawn_file_actions_destroy(&actions);
}

// Passes every report on and keeps the median of each benchmark.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> medians;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Interleave repetitions at random unless told otherwise; later flags win.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    const std::string countdownSource = count > 1 ? args[1] : COUNTDOWN_BINARY;

    // A file fresh from the linker starts slower than a plain copy, so time copies of both.
    std::error_code ec;
    std::string dirTemplate = (fs::temp_directory_path() / "countdown-bench-XXXXXX").string();
    if (mkdtemp(dirTemplate.data()) == nullptr) {
        std::perror("countdown_bench: mkdtemp");
        return 1;
    }
    const fs::path dir = dirTemplate;
    const std::string countdown = dir / "countdown";
    const std::string floor = dir / "floor";
    fs::copy_file(countdownSource, countdown, ec);
    if (!ec) {
        fs::copy_file(FLOOR_BINARY, floor, ec);
    }
    if (ec) {
        std::fprintf(stderr, "countdown_bench: copying the programs: %s\n", ec.message().c_str());
        fs::remove_all(dir, ec);
        return 1;
    }

    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (const auto& [name, path] : {std::pair{"countdown", countdown}, std::pair{"floor", floor}}) {
        benchmark::RegisterBenchmark(name, spawnAndWait, path, devNull)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(0.1)
            ->Repetitions(30)
            ->ReportAggregatesOnly(true);
    }

    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fs::remove_all(dir, ec);

    const auto c = reporter.medians.find("countdown");
    const auto f = reporter.medians.find("floor");
    if (c != reporter.medians.end() && f != reporter.medians.end() && f->second > 0) {
        std::printf("median: countdown %.1f us, floor %.1f us, ratio %.3f\n", c->second, f->second,
                    c->second / f->second);
    }
    return 0;
}
