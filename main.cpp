// countdown: a recursive function running down to its stopping case.
#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>
#include <unistd.h>

// The tests call countDown and main, so neither can have internal linkage.
void countDown(int n); // NOLINT(misc-use-internal-linkage)

int main() // NOLINT(misc-use-internal-linkage)
{
    // errno is read only if a write or the close failed; clear it so an old value is never blamed.
    errno = 0;
    countDown(10);
    // Every line was flushed, so a failed write has already set the stream's state. Some file
    // systems report a write error only at close. The descriptor is closed, not stdout, which
    // std::cout flushes once more at exit; its buffer is empty, so that flush writes nothing.
    const bool written = std::cout && close(STDOUT_FILENO) == 0;
    const int writeErrno = errno;

    if (!written) {
        // Built whole and written at once, so it stays one line on a shared standard error.
        std::string message = "countdown: write error";
        if (writeErrno != 0) {
            message += ": ";
            message += std::strerror(writeErrno);
        }
        message += '\n';
        std::cerr << message;
        return 1;
    }
    return 0;
}

void countDown(int n)
{
    std::cout << n << std::endl;
    // n <= 0 rather than n == 0: a negative start stops at once instead of recursing forever.
    if (n <= 0) {
        std::cout << "Reached the bottom! " << std::endl;
        return;
    }
    countDown(n - 1);
}
