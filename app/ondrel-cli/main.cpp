// ondrel-cli: the headless companion of the Ondrel application.
#include <cstdio>

int main(int argc, char** argv)
{
    std::puts("ondrel-cli");
    return 0;
}
