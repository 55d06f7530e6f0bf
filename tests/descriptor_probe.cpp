// Run in the program's place under an emulator, to see which standard streams a program started
// there finds open: bit n of its exit status is set when descriptor n is, and bit 3 always, so
// that a probe which never ran (an exec or emulator failure) cannot pass for one that did.
#include <fcntl.h>

int main()
{
    int status = 8;
    for (int fd = 0; fd < 3; ++fd) {
        if (fcntl(fd, F_GETFD) != -1) {
            status |= 1 << fd;
        }
    }
    return status;
}
