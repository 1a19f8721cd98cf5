// A program linked with the failing library: its start must be refused before main runs.
#include <cstdio>

extern "C" int FailingDllAnswer();

int main() {
    std::printf("main ran: %d\n", FailingDllAnswer());
    return 0;
}
