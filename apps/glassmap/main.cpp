// glassmap: the host application. Until the host lands it only prints its usage.
#include <cstdio>

int main()
{
    std::puts("usage: glassmap [options]  (the host application is not built yet)");
    return 0;
}
