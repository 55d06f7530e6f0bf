// The C-library floor: the same twelve lines in twelve write(2) calls, no stdio, but still started
// by the C library, as countdown is. bare.cpp is the floor below it, with no C library at all.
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
