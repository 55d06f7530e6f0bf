/*
 * Reduces an int to -1 when negative, otherwise 1, so zero gives 1.
 */
namespace {
int sign(int value)
{
    if (value < 0)
        return -1;
    return 1;
}
} // namespace
