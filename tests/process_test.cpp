// The built countdown binary, run as a real process with its streams set up by each test.
#include "process_runner.h"
#include "seccomp_filter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <linux/filter.h>
#include <optional>
#include <ostream>
#include <signal.h> // NOLINT(modernize-deprecated-headers): SIGPIPE and SIGSYS are POSIX, not in <csignal>
#include <stdlib.h> // NOLINT(modernize-deprecated-headers): mkdtemp is POSIX, not in <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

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
    if (const char* why = closedStreamUnderEmulation(l.in, l.out, l.err)) {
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

class ReportsWriteErrors : public ::testing::TestWithParam<WriteErrorCase> {};

TEST_P(ReportsWriteErrors, WithOneLineAndStatusOne)
{
    const WriteErrorCase& c = GetParam();
    if (const char* why = closedStreamUnderEmulation(In::DevNull, c.out, c.err)) {
        GTEST_SKIP() << why;
    }
    if (c.needs != nullptr && access(c.needs, R_OK) != 0) {
        GTEST_SKIP() << "without " << c.needs << " this row could not fail: install " << c.install;
    }
    Launch s;
    s.out = c.out;
    s.err = c.err;
    s.ignoreSigpipe = c.ignoreSigpipe;
    s.env = c.env;
    const Result r = run(s);
    ASSERT_TRUE(WIFEXITED(r.status)) << "wait status " << r.status;
    EXPECT_EQ(WEXITSTATUS(r.status), 1);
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
        WriteErrorCase{"StdoutAndStderrClosed", Out::Closed, Err::Closed, false, ""}),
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

struct FilterCheck {
    bool skip = false;
    std::string problem; // empty: the filter installs and stops what it should
};

// qemu-user refuses a program's seccomp filters, which would bind the emulator itself.
std::string filterUnderEmulation(const std::string& detail)
{
    return "under emulation: the emulator installs no seccomp filter for the program it runs (" +
           detail + "), so nothing checks that no file is changed";
}

FilterCheck checkFilter(const sock_fprog& program)
{
    if (program.len == 0) {
        // A cross build finds no libseccomp for its target, which would not help here anyway.
        if (!kEmulator.empty()) {
            return {true, filterUnderEmulation("and this build has no libseccomp for its target")};
        }
        return {true, filterMissing()};
    }
    const int error = tryFilter(program);
    if (error == 0) {
        return {};
    }
    if (error == -1) {
        return {false, "the seccomp filter did not stop an open for writing"};
    }
    if (!kEmulator.empty() && (error == EINVAL || error == ENOSYS)) {
        return {true, filterUnderEmulation(std::strerror(error))};
    }
    return {false, std::string("cannot install a seccomp filter: ") + std::strerror(error)};
}

// Anywhere at all: the filter ends the program at the first call that could change a file.
TEST(Process, ChangesNoFileAnywhere)
{
    std::vector<sock_filter> filter = fileChangeFilter();
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    const FilterCheck check = checkFilter(program);
    if (check.skip) {
        GTEST_SKIP() << check.problem;
    }
    ASSERT_EQ(check.problem, "");
    Launch s;
    s.filter = &program;
    const Result r = run(s);
    ASSERT_FALSE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGSYS)
        << "the program made a system call that could change a file";
    ASSERT_TRUE(WIFEXITED(r.status)) << "wait status " << r.status;
    EXPECT_EQ(WEXITSTATUS(r.status), 0);
    EXPECT_EQ(r.outReads, kLineWrites);
    EXPECT_EQ(r.err, "");
}

} // namespace
