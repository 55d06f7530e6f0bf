// The least a process can do to print the countdown: one write(2) per line, no stdio.
#include <array>
#include <cstring>
#include <unistd.h>

int main()
{
    static constexpr std::array<const char*, 12> lines{
        "10\n", "9\n", "8\n", "7\n", "6\n", "5\n",
        "4\n",  "3\n", "2\n", "1\n", "0\n", "Reached the bottom! \n"};
    for (const char* line : lines) {
        if (write(1, line, std::strlen(line)) < 0) {
            return 1;
        }
    }
    return 0;
}
