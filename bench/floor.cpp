// The C-library floor: countdown's output, one write(2) call per line, no stdio, but still started
// by the C library, as countdown is. bare.cpp is the floor below it, with no C library at all.
#include "countdown_expected.h"

#include <cstddef>
#include <string_view>
#include <unistd.h>

int main()
{
    constexpr std::string_view text = kExpectedOutput;
    std::size_t begin = 0;
    for (std::size_t end = 0; end < text.size(); ++end) {
        if (text[end] == '\n') {
            if (write(1, text.data() + begin, end + 1 - begin) < 0) {
                return 1;
            }
            begin = end + 1;
        }
    }
    return 0;
}
