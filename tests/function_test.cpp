// countDown and the entry point, called in-process with the standard streams redirected.
#include "countdown_expected.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

// Defined in main.cpp, whose main is renamed for this build.
int countdownMain();   // NOLINT(misc-use-internal-linkage)
void countDown(int n); // NOLINT(misc-use-internal-linkage)

namespace {

const std::string kFullOutput{kExpectedOutput};
// Its last line, which ends every count.
const std::string kBottom = kFullOutput.substr(kFullOutput.rfind('\n', kFullOutput.size() - 2) + 1);

// Remembers how much had been written each time the stream was flushed.
class RecordingBuf : public std::stringbuf {
  public:
    [[nodiscard]] const std::vector<std::size_t>& flushedAt() const { return flushedAt_; }

  protected:
    int sync() override
    {
        flushedAt_.push_back(str().size());
        return std::stringbuf::sync();
    }

  private:
    std::vector<std::size_t> flushedAt_;
};

// Rejects every write, as a full disk or a closed descriptor would, setting errno if given one.
class FailingBuf : public std::streambuf {
  public:
    explicit FailingBuf(int failErrno) : failErrno_(failErrno) {}

  protected:
    int_type overflow(int_type /*ch*/) override
    {
        fail();
        return traits_type::eof();
    }
    int sync() override
    {
        fail();
        return -1;
    }

  private:
    void fail() const
    {
        if (failErrno_ != 0) {
            errno = failErrno_;
        }
    }
    int failErrno_;
};

// Points a standard stream at another buffer for one test; restoring also clears its state.
class Redirect {
  public:
    Redirect(std::ostream& stream, std::streambuf* to) : stream_(stream), old_(stream.rdbuf(to)) {}
    ~Redirect() { stream_.rdbuf(old_); }
    Redirect(const Redirect&) = delete;
    Redirect& operator=(const Redirect&) = delete;
    Redirect(Redirect&&) = delete;
    Redirect& operator=(Redirect&&) = delete;

  private:
    std::ostream& stream_;
    std::streambuf* old_;
};

// The entry point closes descriptor 1 once it has written: it is given /dev/null there for the
// test, and the test runner's own standard output is put back afterwards.
class StdoutStandIn {
  public:
    StdoutStandIn() : saved_(fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3))
    {
        const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devNull < 0) {
            ADD_FAILURE() << "/dev/null: " << std::strerror(errno);
            return;
        }
        dup2(devNull, STDOUT_FILENO);
        close(devNull);
    }
    ~StdoutStandIn()
    {
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        } else {
            close(STDOUT_FILENO);
        }
    }
    StdoutStandIn(const StdoutStandIn&) = delete;
    StdoutStandIn& operator=(const StdoutStandIn&) = delete;
    StdoutStandIn(StdoutStandIn&&) = delete;
    StdoutStandIn& operator=(StdoutStandIn&&) = delete;

    [[nodiscard]] static bool closed() { return fcntl(STDOUT_FILENO, F_GETFD) == -1; }

  private:
    int saved_;
};

// The offsets just past every line feed: where a flush must have happened.
std::vector<std::size_t> lineEnds(const std::string& text)
{
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ends.push_back(i + 1);
        }
    }
    return ends;
}

struct CountDownCase {
    const char* name;
    int n;
    std::string output;
};
void PrintTo(const CountDownCase& c, std::ostream* os)
{
    *os << c.name;
}

class CountDownTest : public ::testing::TestWithParam<CountDownCase> {};

TEST_P(CountDownTest, WritesEachLineAndFlushesIt)
{
    const CountDownCase& c = GetParam();
    RecordingBuf out;
    {
        const Redirect redirect(std::cout, &out);
        countDown(c.n);
    }
    EXPECT_EQ(out.str(), c.output);
    EXPECT_EQ(out.flushedAt(), lineEnds(c.output));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CountDownTest,
    ::testing::Values(CountDownCase{"Zero", 0, "0\n" + kBottom},
                      CountDownCase{"One", 1, "1\n0\n" + kBottom},
                      CountDownCase{"Ten", 10, kFullOutput},
                      CountDownCase{"Negative", -3, "-3\n" + kBottom},
                      CountDownCase{"Lowest", INT_MIN, "-2147483648\n" + kBottom}),
    [](const ::testing::TestParamInfo<CountDownCase>& test) { return test.param.name; });

// What the entry point returned and wrote, with both standard streams redirected.
struct MainRun {
    int status = -1;
    std::string out;
    std::vector<std::size_t> flushedAt;
    std::string err;
    bool closedStdout = false;
};

MainRun runMain()
{
    RecordingBuf out;
    std::stringbuf err;
    MainRun run;
    {
        const StdoutStandIn standIn;
        const Redirect redirectOut(std::cout, &out);
        const Redirect redirectErr(std::cerr, &err);
        run.status = countdownMain();
        run.closedStdout = StdoutStandIn::closed();
    }
    run.out = out.str();
    run.flushedAt = out.flushedAt();
    run.err = err.str();
    return run;
}

TEST(EntryPoint, WritesTheCountdownAndReturnsZero)
{
    const MainRun r = runMain();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kFullOutput);
    EXPECT_EQ(r.flushedAt, lineEnds(kFullOutput));
    EXPECT_EQ(r.err, "");
    // Closed, so that an error the file system reports only at close is seen.
    EXPECT_TRUE(r.closedStdout);
}

// Run in a child of its own: it leaves the process without an environment.
[[noreturn]] void runWithTheEnvironmentOutOfReach()
{
    // Blanked where the kernel put the strings, which is also what /proc/self/environ shows, then
    // the list itself made a page that faults at any read: getenv, or a walk over environ.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::memset(*entry, 0, std::strlen(*entry));
    }
    const auto pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // An anonymous mapping takes no file; -1 is what portable code passes.
    // cppcheck-suppress invalidFunctionArg
    void* page = mmap(nullptr, pageSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) {
        std::perror("mmap");
        _exit(2);
    }
    environ = static_cast<char**>(page);

    const MainRun r = runMain();
    if (r.status != 0 || r.out != kFullOutput || r.flushedAt != lineEnds(kFullOutput) ||
        !r.err.empty()) {
        std::cerr << "status " << r.status << ", output:\n" << r.out << "errors:\n" << r.err;
        _exit(1);
    }
    _exit(0);
}

TEST(EntryPoint, ReadsNoEnvironment)
{
    EXPECT_EXIT(runWithTheEnvironmentOutOfReach(), ::testing::ExitedWithCode(0), "")
        << "a signal here means the program read its environment";
}

struct WriteErrorCase {
    const char* name;
    int failErrno; // what the failing write leaves in errno; 0 leaves it alone
    std::string diagnostic;
};
void PrintTo(const WriteErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

class EntryPointWriteError : public ::testing::TestWithParam<WriteErrorCase> {};

TEST_P(EntryPointWriteError, ReportsOnceAndReturnsOne)
{
    const WriteErrorCase& c = GetParam();
    FailingBuf out(c.failErrno);
    std::stringbuf err;
    int status = -1;
    {
        const StdoutStandIn standIn;
        const Redirect redirectOut(std::cout, &out);
        const Redirect redirectErr(std::cerr, &err);
        errno = EINVAL; // stale: must not be reported as the reason
        status = countdownMain();
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err.str(), c.diagnostic);
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, EntryPointWriteError,
    ::testing::Values(WriteErrorCase{"Known", ENOSPC,
                                     std::string("countdown: write error: ") +
                                         std::strerror(ENOSPC) + "\n"},
                      WriteErrorCase{"Unknown", 0, "countdown: write error\n"}),
    [](const ::testing::TestParamInfo<WriteErrorCase>& test) { return test.param.name; });

} // namespace
