// Runs the built countdown binary as a child process; see process_runner.h.
#include "process_runner.h"

#include "countdown_expected.h"
#include "seccomp_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <signal.h> // NOLINT(modernize-deprecated-headers): sigaction is POSIX, not in <csignal>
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

} // namespace

const std::vector<std::string> kLineWrites = linesOf(kExpectedOutput);

const std::vector<std::string> kEmulator{COUNTDOWN_EMULATOR};

const char* closedStreamUnderEmulation(In in, Out out, Err err)
{
    if (kEmulator.empty() || (in != In::Closed && out != Out::Closed && err != Err::Closed)) {
        return nullptr;
    }
    return "under emulation: the stream is closed for the emulator, which may open the program on "
           "that lowest free descriptor and keep it, so the program would not see a closed stream";
}

Result run(Launch launch)
{
    Result result;
    Streams streams = openStreams(launch);

    std::vector<std::string> argStrings = kEmulator;
    argStrings.emplace_back(COUNTDOWN_BINARY);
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

std::string writeError(int error)
{
    return std::string("countdown: write error: ") + std::strerror(error) + "\n";
}
