#include "seccomp_filter.h"

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/prctl.h>
#include <linux/seccomp.h>
#include <memory>
#include <signal.h> // NOLINT(modernize-deprecated-headers): SIGSYS is POSIX, not in <csignal>
#include <stdexcept>
#include <stdlib.h> // NOLINT(modernize-deprecated-headers): the wait macros, before <sys/wait.h>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#ifdef COUNTDOWN_HAVE_LIBSECCOMP
#include <seccomp.h>

namespace {

// Whatever their arguments, each where the architecture has it. io_uring could open and remove
// files out of the filter's sight, bind makes a socket file, and openat2's flags are behind a
// pointer, out of the filter's reach. The 32-bit architectures add their own names.
constexpr std::array kChanging{
    // make a file, folder, link or device
    "creat", "openat2", "mkdir", "mkdirat", "mknod", "mknodat", "link", "linkat", "symlink",
    "symlinkat", "bind", "io_uring_setup",
    // remove or rename one
    "unlink", "unlinkat", "rmdir", "rename", "renameat", "renameat2",
    // change its size, times, mode, owner or extended attributes
    "truncate", "truncate64", "ftruncate", "ftruncate64", "fallocate", "utime", "utimes",
    "futimesat", "utimensat", "utimensat_time64", "chmod", "fchmod", "fchmodat", "fchmodat2",
    "chown", "chown32", "lchown", "lchown32", "fchown", "fchown32", "fchownat", "setxattr",
    "lsetxattr", "fsetxattr", "removexattr", "lremovexattr", "fremovexattr"};

// Allowed only to read: each with the argument that holds its open flags.
struct Opening {
    const char* name;
    unsigned flagsArgument;
};
constexpr std::array kOpening{Opening{"open", 1}, Opening{"openat", 2},
                              Opening{"open_by_handle_at", 2}};

// Any one of these bits makes an open one for writing.
constexpr std::array<std::uint64_t, 4> kWriting{O_WRONLY, O_RDWR, O_CREAT, O_TRUNC};

// libseccomp returns a negative errno.
void check(int result, const std::string& what)
{
    if (result < 0) {
        throw std::runtime_error(what + ": " + std::strerror(-result));
    }
}

// libseccomp writes the program to a file; an anonymous one in memory.
std::vector<sock_filter> exported(scmp_filter_ctx ctx)
{
    const int fd = memfd_create("countdown-seccomp", MFD_CLOEXEC);
    if (fd < 0) {
        throw std::runtime_error(std::string("memfd_create: ") + std::strerror(errno));
    }
    std::vector<sock_filter> code;
    const int result = seccomp_export_bpf(ctx, fd);
    const off_t size = lseek(fd, 0, SEEK_END);
    if (result == 0 && size > 0) {
        code.resize(static_cast<std::size_t>(size) / sizeof(sock_filter));
        if (pread(fd, code.data(), code.size() * sizeof(sock_filter), 0) != size) {
            code.clear();
        }
    }
    close(fd);
    check(result, "seccomp_export_bpf");
    if (code.empty()) {
        throw std::runtime_error("could not read the exported seccomp filter back");
    }
    return code;
}

} // namespace

std::vector<sock_filter> fileChangeFilter()
{
    // An emulator hides the kernel's seccomp from libseccomp, which would then refuse to write a
    // filter that kills the process. Written for any kernel since 4.14 instead, it is offered to
    // this one by the probe, which finds out whether it takes it.
    constexpr unsigned killProcessLevel = 3;
    if (seccomp_api_get() < killProcessLevel) {
        seccomp_api_set(killProcessLevel);
    }
    const std::unique_ptr<void, void (*)(scmp_filter_ctx)> ctx(seccomp_init(SCMP_ACT_ALLOW),
                                                               seccomp_release);
    if (!ctx) {
        throw std::runtime_error("seccomp_init failed");
    }
    // System call numbers mean something else under another architecture's calling convention.
    check(seccomp_attr_set(ctx.get(), SCMP_FLTATR_ACT_BADARCH, SCMP_ACT_KILL_PROCESS),
          "seccomp_attr_set");
    // A negative number is a name this architecture lacks, or one this libseccomp does not know.
    for (const char* name : kChanging) {
        const int nr = seccomp_syscall_resolve_name(name);
        if (nr >= 0) {
            check(seccomp_rule_add_array(ctx.get(), SCMP_ACT_KILL_PROCESS, nr, 0, nullptr),
                  std::string("seccomp_rule_add for ") + name);
        }
    }
    // One rule for each bit, and a call that matches any of them is ended.
    for (const Opening& opening : kOpening) {
        const int nr = seccomp_syscall_resolve_name(opening.name);
        if (nr < 0) {
            continue;
        }
        for (const std::uint64_t bit : kWriting) {
            const scmp_arg_cmp setIn{opening.flagsArgument, SCMP_CMP_MASKED_EQ, bit, bit};
            check(seccomp_rule_add_array(ctx.get(), SCMP_ACT_KILL_PROCESS, nr, 1, &setIn),
                  std::string("seccomp_rule_add for ") + opening.name);
        }
    }
    return exported(ctx.get());
}

std::vector<sock_filter> closeFailsFilter()
{
    const std::unique_ptr<void, void (*)(scmp_filter_ctx)> ctx(seccomp_init(SCMP_ACT_ALLOW),
                                                               seccomp_release);
    if (!ctx) {
        throw std::runtime_error("seccomp_init failed");
    }
    const scmp_arg_cmp stdoutOnly{0, SCMP_CMP_EQ, STDOUT_FILENO, 0};
    check(seccomp_rule_add_array(ctx.get(), SCMP_ACT_ERRNO(EIO), SCMP_SYS(close), 1, &stdoutOnly),
          "seccomp_rule_add for close");
    return exported(ctx.get());
}

std::string filterMissing()
{
    return {};
}

#else

std::vector<sock_filter> fileChangeFilter()
{
    return {};
}

std::vector<sock_filter> closeFailsFilter()
{
    return {};
}

std::string filterMissing()
{
    return COUNTDOWN_WITHOUT_SECCOMP;
}

#endif

int installFilter(const sock_fprog& program)
{
    // Without this only a privileged process may install a filter.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1L, 0L, 0L, 0L) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        return errno;
    }
    return 0;
}

int tryFilter(const sock_fprog& program, bool (*probe)())
{
    const pid_t pid = fork();
    if (pid < 0) {
        return errno;
    }
    if (pid == 0) {
        const int error = installFilter(program);
        if (error != 0) {
            _exit(error);
        }
        _exit(probe() ? 0 : 255);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return errno;
        }
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGSYS) {
        return 0;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 255) {
        return WEXITSTATUS(status);
    }
    return -1;
}
