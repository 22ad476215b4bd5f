#include <cstdio>

// Placeholder until the window is built.
int main() {
    std::puts("Halvaro: das Programmfenster ist noch nicht gebaut.");
    return 0;
}
