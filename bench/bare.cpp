// The bare floor: countdown's output, one write(2) call per line, from a process with no C library,
// entered straight at _start. Nothing at all runs before the first write.
#if !defined(__x86_64__) || !defined(__linux__)
#error "bare.cpp makes x86-64 Linux system calls"
#endif

#include "countdown_expected.h"

#include <cstddef>
#include <string_view>

namespace {

// x86-64 Linux system call numbers.
constexpr long sysWrite = 1;
constexpr long sysExitGroup = 231;

long writeOut(const char* data, std::size_t size)
{
    long result;
    asm volatile("syscall"
                 : "=a"(result)
                 : "a"(sysWrite), "D"(1L), "S"(data), "d"(size)
                 : "rcx", "r11", "memory");
    return result;
}

[[noreturn]] void exitGroup(long status)
{
    asm volatile("syscall" : : "a"(sysExitGroup), "D"(status) : "rcx", "r11", "memory");
    __builtin_unreachable();
}

} // namespace

// The kernel enters _start with the stack 16-byte aligned, not as after a call.
extern "C" [[noreturn]] __attribute__((force_align_arg_pointer)) void _start()
{
    // One literal, cut at each newline: a table of pointers would need relocating, and nothing here
    // would do it.
    constexpr std::string_view text = kExpectedOutput;
    std::size_t begin = 0;
    for (std::size_t end = 0; end < text.size(); ++end) {
        if (text[end] == '\n') {
            if (writeOut(text.data() + begin, end + 1 - begin) < 0) {
                exitGroup(1);
            }
            begin = end + 1;
        }
    }
    exitGroup(0);
}
