#include <cstdio>

// Placeholder until the headless runner is built.
int main() {
    std::fputs("halvaro-batch: noch nicht verfügbar.\n", stderr);
    return 2;
}
