// Works on a two-int array local to the call, with no shared state.
int last()
{
    int values[2] = {1, 2};
    return values[2];
}
