// The built countdown binary, run as a real process with its streams set up by each test.
#include "countdown_expected.h"
#include "seccomp_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <linux/filter.h>
#include <optional>
#include <ostream>
#include <signal.h> // NOLINT(modernize-deprecated-headers): sigaction is POSIX, not in <csignal>
#include <stdlib.h> // NOLINT(modernize-deprecated-headers): mkdtemp is POSIX, not in <cstdlib>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// The text cut after each line feed.
std::vector<std::string> linesOf(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (std::size_t end = text.find('\n'); end != std::string_view::npos;
         end = text.find('\n', begin)) {
        lines.emplace_back(text.substr(begin, end + 1 - begin));
        begin = end + 1;
    }
    if (begin < text.size()) {
        lines.emplace_back(text.substr(begin));
    }
    return lines;
}

// The output as its writes: each line is flushed as it ends.
const std::vector<std::string> kLineWrites = linesOf(kExpectedOutput);

// Owns a file descriptor.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        reset(std::exchange(other.fd_, -1));
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    [[nodiscard]] int get() const { return fd_; }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) {
            close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_ = -1;
};

// Moves a new descriptor above 2, so that setting up the child's 0, 1 and 2 never overwrites
// one of its sources, even when the test runner itself was started with a standard stream closed.
Fd above2(int fd)
{
    if (fd < 0) {
        ADD_FAILURE() << "could not open a descriptor: " << std::strerror(errno);
        return {};
    }
    if (fd > 2) {
        return Fd(fd);
    }
    Fd moved(fcntl(fd, F_DUPFD_CLOEXEC, 3));
    close(fd);
    return moved;
}

struct Pipe {
    Fd read;
    Fd write;
};

Pipe makePipe(int flags = 0)
{
    std::array<int, 2> fds{-1, -1};
    if (pipe2(fds.data(), O_CLOEXEC | flags) != 0) {
        ADD_FAILURE() << "pipe2: " << std::strerror(errno);
        return {};
    }
    Pipe p;
    p.read = above2(fds[0]);
    p.write = above2(fds[1]);
    return p;
}

Fd openFile(const char* path, int flags)
{
    return above2(open(path, flags | O_CLOEXEC));
}

std::string readAll(const Fd& fd, std::vector<std::string>* chunks = nullptr)
{
    std::string all;
    std::array<char, 4096> buf{};
    for (;;) {
        const auto got = read(fd.get(), buf.data(), buf.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return all;
        }
        all.append(buf.data(), static_cast<std::size_t>(got));
        if (chunks != nullptr) {
            chunks->emplace_back(buf.data(), static_cast<std::size_t>(got));
        }
    }
}

enum class In : std::uint8_t { DevNull, Data, Closed };
// PipeCloseFails: a pipe, under a seccomp filter that makes the program's close of it fail.
enum class Out : std::uint8_t { Pipe, PipeCloseFails, Closed, DevFull, ReaderGone };
enum class Err : std::uint8_t { Pipe, Closed };

struct Launch {
    const char* program = COUNTDOWN_BINARY;
    std::vector<std::string> args;
    std::optional<std::vector<std::string>> env; // unset: the test runner's own
    In in = In::DevNull;
    std::string input;
    Out out = Out::Pipe;
    Err err = Err::Pipe;
    bool ignoreSigpipe = false;
    std::string cwd;
    const sock_fprog* filter = nullptr; // a seccomp filter the child installs before exec
};

struct Result {
    std::string inLeft; // what the child left unread of the input it was given
    std::string out;
    std::vector<std::string> outReads; // what each read of standard output returned: one write
    std::string err;
    std::vector<std::string> errReads;
    int status = -1; // as waitpid gives it
};

std::vector<char*> cStrings(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    pointers.reserve(strings.size() + 1);
    std::transform(strings.begin(), strings.end(), std::back_inserter(pointers),
                   [](std::string& s) { return s.data(); });
    pointers.push_back(nullptr);
    return pointers;
}

// The child's standard streams (none: closed) and the ends the test reads.
struct Streams {
    Fd in;
    Fd out;
    Fd err;
    Fd inReader; // a second read end of the input pipe, so the test sees what was left in it
    Fd outReader;
    Fd errReader;
};

Streams openStreams(const Launch& launch)
{
    Streams s;
    if (launch.in == In::DevNull) {
        s.in = openFile("/dev/null", O_RDONLY);
    } else if (launch.in == In::Data) {
        // Written in full before the child starts: it must fit in the pipe.
        Pipe p = makePipe();
        const auto written = write(p.write.get(), launch.input.data(), launch.input.size());
        EXPECT_GE(written, 0);
        EXPECT_EQ(static_cast<std::size_t>(written), launch.input.size());
        s.in = above2(fcntl(p.read.get(), F_DUPFD_CLOEXEC, 3));
        s.inReader = std::move(p.read);
    }

    if (launch.out == Out::DevFull) {
        s.out = openFile("/dev/full", O_WRONLY);
    } else if (launch.out != Out::Closed) {
        // Packet mode: each read returns exactly one write, so the tests see how it was written.
        Pipe p = makePipe(O_DIRECT);
        s.out = std::move(p.write);
        if (launch.out != Out::ReaderGone) {
            s.outReader = std::move(p.read);
        }
    }

    if (launch.err != Err::Closed) {
        Pipe p = makePipe(O_DIRECT);
        s.err = std::move(p.write);
        s.errReader = std::move(p.read);
    }
    return s;
}

// Runs in the forked child: only async-signal-safe calls from here to exec.
[[noreturn]] void execChild(const Streams& s, const Launch& launch, const char* binary,
                            char* const* argv, char* const* envp)
{
    const std::array<int, 3> sources{s.in.get(), s.out.get(), s.err.get()};
    for (int target = 0; target < 3; ++target) {
        const int source = sources[static_cast<std::size_t>(target)];
        if (source >= 0) {
            dup2(source, target); // the copy loses O_CLOEXEC
        } else {
            close(target);
        }
    }
    struct sigaction action = {};
    action.sa_handler = launch.ignoreSigpipe ? SIG_IGN : SIG_DFL;
    sigaction(SIGPIPE, &action, nullptr);
    sigemptyset(&action.sa_mask);
    sigprocmask(SIG_SETMASK, &action.sa_mask, nullptr); // unblock everything
    if (launch.filter != nullptr && installFilter(*launch.filter) != 0) {
        _exit(125);
    }
    if (!launch.cwd.empty() && chdir(launch.cwd.c_str()) != 0) {
        _exit(126);
    }
    execve(binary, argv, envp);
    _exit(127);
}

// The command line of the emulator a cross build's program runs under, empty natively; by
// absolute path, as exec does not search PATH.
const std::vector<std::string> kEmulator{COUNTDOWN_EMULATOR};

Result run(Launch launch)
{
    Result result;
    Streams streams = openStreams(launch);

    std::vector<std::string> argStrings = kEmulator;
    argStrings.emplace_back(launch.program);
    argStrings.insert(argStrings.end(), launch.args.begin(), launch.args.end());
    const std::string binary = argStrings.front(); // the emulator, if there is one
    std::vector<char*> argv = cStrings(argStrings);
    std::vector<char*> envp;
    if (launch.env) {
        envp = cStrings(*launch.env);
    }

    const auto pid = fork();
    if (pid == 0) {
        execChild(streams, launch, binary.c_str(), argv.data(), launch.env ? envp.data() : environ);
    }
    EXPECT_GT(pid, 0) << "fork: " << std::strerror(errno);
    if (pid < 0) {
        return result;
    }
    // The child holds its own copies; ours would keep the pipes from reaching end of file.
    streams.in.reset();
    streams.out.reset();
    streams.err.reset();

    if (streams.outReader.get() >= 0) {
        result.out = readAll(streams.outReader, &result.outReads);
    }
    if (streams.errReader.get() >= 0) {
        result.err = readAll(streams.errReader, &result.errReads);
    }
    while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    // The write end is long closed and the child has ended, so this cannot block.
    if (streams.inReader.get() >= 0) {
        result.inLeft = readAll(streams.inReader);
    }
    return result;
}

// Why a row that closes a standard stream cannot run under emulation, or empty. A stream is
// closed for the emulator, which may open the program on that lowest free descriptor and keep
// it; the probe, started as the program would be, shows which descriptors it was left.
std::string closedStreamUnderEmulation(In in, Out out, Err err)
{
    if (kEmulator.empty() || (in != In::Closed && out != Out::Closed && err != Err::Closed)) {
        return {};
    }
    Launch probe;
    probe.program = COUNTDOWN_DESCRIPTOR_PROBE;
    probe.in = in;
    probe.out = out;
    probe.err = err;
    const Result r = run(probe);
    const std::array closed{in == In::Closed, out == Out::Closed, err == Err::Closed};
    if (!WIFEXITED(r.status) || (WEXITSTATUS(r.status) & ~7) != 8) {
        ADD_FAILURE() << "the descriptor probe did not run under the emulator: wait status "
                      << r.status << ", " << r.err;
        return {};
    }
    std::string held;
    int count = 0;
    for (std::size_t fd = 0; fd < closed.size(); ++fd) {
        if (closed[fd] && (WEXITSTATUS(r.status) & (1 << fd)) != 0) {
            held += count == 0 ? "" : " and ";
            held += std::to_string(fd);
            ++count;
        }
    }
    if (count == 0) {
        return {};
    }
    return std::string("under emulation: the emulator holds ") +
           (count == 1 ? "descriptor " : "descriptors ") + held +
           ", which the test closed, so the program would not see a closed stream";
}

std::string writeError(int error)
{
    return std::string("countdown: write error: ") + std::strerror(error) + "\n";
}

struct FilterCheck {
    bool skip = false;
    std::string problem; // empty: the filter installs and does what it should
};

// A seccomp filter, what it makes the kernel do (for a failure) and what it lets a test check
// (for a skip); probe tries it, as tryFilter says.
struct Filter {
    std::vector<sock_filter> code;
    sock_fprog program{};
    const char* does;
    const char* checks;
    bool (*probe)();
};

Filter makeFilter(std::vector<sock_filter> code, const char* does, const char* checks,
                  bool (*probe)())
{
    Filter f{std::move(code), {}, does, checks, probe};
    f.program = {static_cast<unsigned short>(f.code.size()), f.code.data()};
    return f;
}

// qemu-user refuses a program's seccomp filters, which would bind the emulator itself.
std::string filterUnderEmulation(const std::string& detail, const char* checks)
{
    return "under emulation: the emulator installs no seccomp filter for the program it runs (" +
           detail + "), so nothing checks " + checks;
}

FilterCheck checkFilter(const Filter& filter)
{
    if (filter.code.empty()) {
        // A cross build finds no libseccomp for its target, which would not help here anyway.
        if (!kEmulator.empty()) {
            return {true, filterUnderEmulation("and this build has no libseccomp for its target",
                                               filter.checks)};
        }
        return {true, filterMissing()};
    }
    const int error = tryFilter(filter.program, filter.probe);
    if (error == 0) {
        return {};
    }
    if (error == -1) {
        return {false, std::string("the seccomp filter did not ") + filter.does};
    }
    if (!kEmulator.empty() && (error == EINVAL || error == ENOSYS)) {
        return {true, filterUnderEmulation(std::strerror(error), filter.checks)};
    }
    return {false, std::string("cannot install a seccomp filter: ") + std::strerror(error)};
}

// Ends the program at any call that could change a file. The probe's open is refused as a folder
// even where nothing stops it, so it changes nothing either way; it returns only where the filter
// let the open through.
Filter noFileChange()
{
    return makeFilter(fileChangeFilter(), "stop an open for writing", "that no file is changed",
                      [] {
                          const int fd = open("/", O_WRONLY | O_CLOEXEC);
                          if (fd >= 0) {
                              close(fd);
                          }
                          return false;
                      });
}

// Lets a row's standard output close fail, as on a file system that reports a delayed write
// error only at close.
Filter failingClose()
{
    return makeFilter(closeFailsFilter(), "make a close of standard output fail",
                      "that a failed close is reported",
                      [] { return close(STDOUT_FILENO) != 0 && errno == EIO; });
}

// Whatever it is given, the program prints the same and succeeds.
struct InputCase {
    const char* name;
    Launch launch;
};
void PrintTo(const InputCase& c, std::ostream* os)
{
    *os << c.name;
}

class IgnoresItsInputs : public ::testing::TestWithParam<InputCase> {};

TEST_P(IgnoresItsInputs, PrintsTheCountdownAndSucceeds)
{
    const Launch& l = GetParam().launch;
    if (const std::string why = closedStreamUnderEmulation(l.in, l.out, l.err); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const Result r = run(GetParam().launch);
    ASSERT_TRUE(WIFEXITED(r.status)) << "wait status " << r.status;
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    EXPECT_EQ(r.outReads, kLineWrites);
    EXPECT_EQ(r.err, "");
    // The input is left unread, all of it, for whatever reads that stream next.
    EXPECT_EQ(r.inLeft, GetParam().launch.input);
}

Launch withArgs(std::vector<std::string> args)
{
    Launch s;
    s.args = std::move(args);
    return s;
}

Launch withInput(In in, std::string input = "")
{
    Launch s;
    s.in = in;
    s.input = std::move(input);
    return s;
}

Launch withEnv(std::vector<std::string> env)
{
    Launch s;
    s.env = std::move(env);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, IgnoresItsInputs,
    ::testing::Values(
        InputCase{"NoArguments", Launch{}},
        InputCase{"SeveralArguments", withArgs({"5", "-n", "--help", "--version", ""})},
        InputCase{"ManyArguments", withArgs(std::vector<std::string>(5000, "argument"))},
        InputCase{"StdinWithData", withInput(In::Data, "3\n2\n1\nquit\n")},
        InputCase{"StdinClosed", withInput(In::Closed)}, InputCase{"EmptyEnvironment", withEnv({})},
        // A locale that exists nowhere: std::locale("") would throw if the program asked for it.
        InputCase{"UnknownLocale", withEnv({"LC_ALL=xx_YY.bogus", "POSIXLY_CORRECT=1"})}),
    [](const ::testing::TestParamInfo<InputCase>& test) { return test.param.name; });

// A lost output is reported on standard error, once, and the exit status says so.
struct WriteErrorCase {
    const char* name;
    Out out;
    Err err;
    bool ignoreSigpipe;
    std::string diagnostic;
    std::optional<std::vector<std::string>> env = std::nullopt; // unset: the test runner's own
    const char* needs = nullptr;   // a file without which the row could not fail
    const char* install = nullptr; // what puts it there
};
void PrintTo(const WriteErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

// Why a row cannot fail here, or empty; check is its filter's.
std::string whyNotRun(const WriteErrorCase& c, const FilterCheck& check)
{
    if (std::string why = closedStreamUnderEmulation(In::DevNull, c.out, c.err); !why.empty()) {
        return why;
    }
    if (c.needs != nullptr && access(c.needs, R_OK) != 0) {
        return std::string("without ") + c.needs + " this row could not fail: install " + c.install;
    }
    return check.skip ? check.problem : "";
}

class ReportsWriteErrors : public ::testing::TestWithParam<WriteErrorCase> {};

TEST_P(ReportsWriteErrors, WithOneLineAndStatusOne)
{
    const WriteErrorCase& c = GetParam();
    const bool closeFails = c.out == Out::PipeCloseFails;
    const Filter filter = closeFails ? failingClose() : Filter{};
    const FilterCheck check = closeFails ? checkFilter(filter) : FilterCheck{};
    if (const std::string why = whyNotRun(c, check); !why.empty()) {
        GTEST_SKIP() << why;
    }
    ASSERT_EQ(check.problem, "");
    Launch s;
    s.out = c.out;
    s.err = c.err;
    s.ignoreSigpipe = c.ignoreSigpipe;
    s.env = c.env;
    s.filter = closeFails ? &filter.program : nullptr;
    const Result r = run(s);
    ASSERT_TRUE(WIFEXITED(r.status)) << "wait status " << r.status;
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
    // Only a close that failed leaves every line delivered first.
    EXPECT_EQ(r.outReads, closeFails ? kLineWrites : std::vector<std::string>{});
    // The line must come in a single write, so that it cannot interleave with another writer's
    // output.
    const std::vector<std::string> writes =
        c.diagnostic.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.diagnostic};
    EXPECT_EQ(r.errReads, writes);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ReportsWriteErrors,
    ::testing::Values(
        WriteErrorCase{"StdoutClosed", Out::Closed, Err::Pipe, false, writeError(EBADF)},
        WriteErrorCase{"StdoutFull", Out::DevFull, Err::Pipe, false, writeError(ENOSPC)},
        // The program keeps the C locale, so the reason is in English whatever the user asks for.
        // LANGUAGE counts only outside plain C, hence C.UTF-8. A program that took up this locale
        // would give the reason in German, given glibc's German messages (Debian: libc-l10n).
        WriteErrorCase{"StdoutFullGermanLanguage", Out::DevFull, Err::Pipe, false,
                       writeError(ENOSPC),
                       std::vector<std::string>{"LC_ALL=C.UTF-8", "LANGUAGE=de"},
                       "/usr/share/locale/de/LC_MESSAGES/libc.mo",
                       "libc-l10n (Debian) or glibc-langpack-de (Fedora)"},
        WriteErrorCase{"ReaderGoneSigpipeIgnored", Out::ReaderGone, Err::Pipe, true,
                       writeError(EPIPE)},
        WriteErrorCase{"StdoutAndStderrClosed", Out::Closed, Err::Closed, false, ""},
        WriteErrorCase{"CloseFails", Out::PipeCloseFails, Err::Pipe, false, writeError(EIO)}),
    [](const ::testing::TestParamInfo<WriteErrorCase>& test) { return test.param.name; });

TEST(Process, ReaderGoneWithDefaultSigpipeEndsBySignal)
{
    Launch s;
    s.out = Out::ReaderGone;
    const Result r = run(s);
    ASSERT_TRUE(WIFSIGNALED(r.status)) << "wait status " << r.status;
    EXPECT_EQ(WTERMSIG(r.status), SIGPIPE);
    EXPECT_EQ(r.err, "");
}

TEST(Process, CreatesNoFiles)
{
    std::string dirTemplate = ::testing::TempDir() + "countdown-test-XXXXXX";
    const char* dir = mkdtemp(dirTemplate.data());
    ASSERT_NE(dir, nullptr) << std::strerror(errno);
    Launch s;
    s.cwd = dir;
    s.env = std::vector<std::string>{std::string("HOME=") + dir, std::string("TMPDIR=") + dir};
    const Result r = run(s);
    EXPECT_EQ(r.outReads, kLineWrites);
    // rmdir succeeds only on an empty folder.
    EXPECT_EQ(rmdir(dir), 0) << "the program left something in " << dir;
}

// Anywhere at all: the filter ends the program at the first call that could change a file.
TEST(Process, ChangesNoFileAnywhere)
{
    const Filter filter = noFileChange();
    const FilterCheck check = checkFilter(filter);
    if (check.skip) {
        GTEST_SKIP() << check.problem;
    }
    ASSERT_EQ(check.problem, "");
    Launch s;
    s.filter = &filter.program;
    const Result r = run(s);
    ASSERT_FALSE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGSYS)
        << "the program made a system call that could change a file";
    ASSERT_TRUE(WIFEXITED(r.status)) << "wait status " << r.status;
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    EXPECT_EQ(r.outReads, kLineWrites);
    EXPECT_EQ(r.err, "");
}

} // namespace
