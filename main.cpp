// countdown: a recursive function running down to its stopping case.
#include <cerrno>
#include <cstring>
#include <iostream>

void countDown(int n);

int main()
{
    // errno is read only if the stream failed; clear it so an old value is never blamed.
    errno = 0;
    countDown(10);
    const int writeErrno = errno;

    // Every line was flushed, so a failed write has already set the stream's state.
    if (!std::cout) {
        std::cerr << "countdown: write error";
        if (writeErrno != 0) {
            std::cerr << ": " << std::strerror(writeErrno);
        }
        std::cerr << '\n';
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
