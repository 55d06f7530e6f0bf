#include "seccomp_filter.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/bpf_common.h>
#include <linux/filter.h>
#include <linux/prctl.h>
#include <linux/seccomp.h>
#include <signal.h> // NOLINT(modernize-deprecated-headers): SIGSYS is POSIX, not in <csignal>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

#if defined(__x86_64__)
#define FILTER_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define FILTER_ARCH AUDIT_ARCH_AARCH64
#endif

#ifdef SECCOMP_RET_KILL_PROCESS
constexpr std::uint32_t kKill = SECCOMP_RET_KILL_PROCESS;
#else
constexpr std::uint32_t kKill = SECCOMP_RET_KILL;
#endif

// Whatever their arguments. Each only where the architecture has it: aarch64 has only the *at
// forms. io_uring could open and remove files out of the filter's sight, and bind makes a
// socket file.
const std::vector<long> kChanging{
#ifdef SYS_creat
    SYS_creat,
#endif
#ifdef SYS_openat2
    SYS_openat2, // its flags are behind a pointer, out of the filter's reach
#endif
#ifdef SYS_unlink
    SYS_unlink,
#endif
    SYS_unlinkat,
#ifdef SYS_rmdir
    SYS_rmdir,
#endif
#ifdef SYS_rename
    SYS_rename,
#endif
#ifdef SYS_renameat
    SYS_renameat,
#endif
#ifdef SYS_renameat2
    SYS_renameat2,
#endif
#ifdef SYS_link
    SYS_link,
#endif
    SYS_linkat,
#ifdef SYS_symlink
    SYS_symlink,
#endif
    SYS_symlinkat,
#ifdef SYS_mkdir
    SYS_mkdir,
#endif
    SYS_mkdirat,
#ifdef SYS_mknod
    SYS_mknod,
#endif
    SYS_mknodat,
#ifdef SYS_chmod
    SYS_chmod,
#endif
    SYS_fchmod,         SYS_fchmodat,
#ifdef SYS_fchmodat2
    SYS_fchmodat2,
#endif
#ifdef SYS_chown
    SYS_chown,
#endif
#ifdef SYS_lchown
    SYS_lchown,
#endif
    SYS_fchown,         SYS_fchownat,     SYS_truncate,  SYS_ftruncate, SYS_fallocate,
#ifdef SYS_utime
    SYS_utime,
#endif
#ifdef SYS_utimes
    SYS_utimes,
#endif
#ifdef SYS_futimesat
    SYS_futimesat,
#endif
    SYS_utimensat,      SYS_setxattr,     SYS_lsetxattr, SYS_fsetxattr, SYS_removexattr,
    SYS_lremovexattr,   SYS_fremovexattr,
#ifdef SYS_io_uring_setup
    SYS_io_uring_setup,
#endif
    SYS_bind,
};

// Allowed only to read: each with the argument that holds its open flags.
const std::vector<std::pair<long, unsigned>> kOpening{
#ifdef SYS_open
    {SYS_open, 1},
#endif
    {SYS_openat, 2},
    {SYS_open_by_handle_at, 2},
};

constexpr std::uint32_t kWriting = O_WRONLY | O_RDWR | O_CREAT | O_TRUNC;

// The low 32 bits of a system call's argument, where the flags are.
constexpr std::uint32_t argument(unsigned index)
{
    const auto offset =
        static_cast<std::uint32_t>(offsetof(seccomp_data, args) + (std::size_t{8} * index));
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    return offset + 4;
#else
    return offset;
#endif
}

sock_filter statement(std::uint16_t code, std::uint32_t k)
{
    return sock_filter{code, 0, 0, k};
}

sock_filter jump(std::uint16_t code, std::uint32_t k, std::uint8_t ifTrue, std::uint8_t ifFalse)
{
    return sock_filter{code, ifTrue, ifFalse, k};
}

} // namespace

std::vector<sock_filter> fileChangeFilter()
{
#ifndef FILTER_ARCH
    return {};
#else
    constexpr std::uint16_t load = BPF_LD | BPF_W | BPF_ABS;
    constexpr std::uint16_t equals = BPF_JMP | BPF_JEQ | BPF_K;
    std::vector<sock_filter> p;
    // System call numbers mean something else under another architecture's calling convention.
    p.push_back(statement(load, offsetof(seccomp_data, arch)));
    p.push_back(jump(equals, FILTER_ARCH, 1, 0));
    p.push_back(statement(BPF_RET | BPF_K, kKill));
    p.push_back(statement(load, offsetof(seccomp_data, nr)));
#if defined(__x86_64__)
    // The x32 calls carry this bit.
    p.push_back(jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000U, 0, 1));
    p.push_back(statement(BPF_RET | BPF_K, kKill));
#endif
    for (const long nr : kChanging) {
        p.push_back(jump(equals, static_cast<std::uint32_t>(nr), 0, 1));
        p.push_back(statement(BPF_RET | BPF_K, kKill));
    }
    for (const auto& [nr, flags] : kOpening) {
        p.push_back(jump(equals, static_cast<std::uint32_t>(nr), 0, 4));
        p.push_back(statement(load, argument(flags)));
        p.push_back(jump(BPF_JMP | BPF_JSET | BPF_K, kWriting, 0, 1));
        p.push_back(statement(BPF_RET | BPF_K, kKill));
        p.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }
    p.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    return p;
#endif
}

int installFilter(const sock_fprog& program)
{
    // Without this only a privileged process may install a filter.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1L, 0L, 0L, 0L) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        return errno;
    }
    return 0;
}

int tryFilter(const sock_fprog& program)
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
        // Refused as a folder even where nothing stops it, so it changes nothing either way.
        const int fd = open("/", O_WRONLY | O_CLOEXEC);
        _exit(fd < 0 && errno == EISDIR ? 255 : 254);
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
    if (WIFEXITED(status) && WEXITSTATUS(status) < 254) {
        return WEXITSTATUS(status);
    }
    return -1;
}
