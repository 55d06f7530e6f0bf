// Times whole runs of countdown against the floor program, both started the same way.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

void spawnAndWait(benchmark::State& state, const std::string& path, int devNull)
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
    using ConsoleReporter::ConsoleReporter;

    [[nodiscard]] const std::map<std::string, double>& medians() const { return medians_; }

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                medians_[run.run_name.function_name] = run.GetAdjustedRealTime();
            }
        }
    }

  private:
    std::map<std::string, double> medians_;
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
        std::cerr << "countdown_bench: copying the programs: " << ec.message() << '\n';
        fs::remove_all(dir, ec);
        return 1;
    }

    const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull < 0) {
        std::perror("countdown_bench: /dev/null");
        fs::remove_all(dir, ec);
        return 1;
    }
    for (const auto& [name, path] :
         {std::pair{"countdown", countdown}, std::pair{"floor", floor}}) {
        benchmark::RegisterBenchmark(name, spawnAndWait, path, devNull)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond)
            ->ReportAggregatesOnly(true);
    }

    MedianReporter reporter(isatty(STDOUT_FILENO) != 0 ? benchmark::ConsoleReporter::OO_ColorTabular
                                                       : benchmark::ConsoleReporter::OO_Tabular);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    fs::remove_all(dir, ec);

    const auto c = reporter.medians().find("countdown");
    const auto f = reporter.medians().find("floor");
    if (c != reporter.medians().end() && f != reporter.medians().end() && f->second > 0) {
        std::printf("median: countdown %.1f us, floor %.1f us, ratio %.3f\n", c->second, f->second,
                    c->second / f->second);
    }
    return 0;
}
