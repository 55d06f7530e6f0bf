// The built countdown binary, run as a child process with its standard streams set up as a test
// asks: what it wrote, each write apart, and how it ended.
#ifndef COUNTDOWN_TESTS_PROCESS_RUNNER_H
#define COUNTDOWN_TESTS_PROCESS_RUNNER_H

#include <cstdint>
#include <linux/filter.h>
#include <optional>
#include <string>
#include <vector>

// The output as its writes: each line is flushed as it ends.
extern const std::vector<std::string> kLineWrites;

// The command line of the emulator a cross build's program runs under, empty natively; by
// absolute path, as exec does not search PATH.
extern const std::vector<std::string> kEmulator;

enum class In : std::uint8_t { DevNull, Data, Closed };
enum class Out : std::uint8_t { Pipe, Closed, DevFull, ReaderGone };
enum class Err : std::uint8_t { Pipe, Closed };

struct Launch {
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

// Why a row that closes a standard stream is not run under emulation, or null.
const char* closedStreamUnderEmulation(In in, Out out, Err err);

// Runs the program as launched; what cannot be set up fails the test that runs it.
Result run(Launch launch);

// The program's one line for a write that failed with this errno.
std::string writeError(int error);

#endif
