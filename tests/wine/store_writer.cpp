// A Windows program that keeps bests in the game's store as a finishing game does, for the test
// of two games in one wine prefix: waits until the file named by its first argument is there,
// then keeps the bests of labyrinths <first> ... <first + count - 1>, one after the other.
#include "qirn.h"

#include <chrono>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    const std::vector<std::string> args = sys::arguments(argc, argv);
    if (args.size() < 4) return 2;
    const unsigned long long first = std::stoull(args[2]);
    const int count = std::stoi(args[3]);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!sys::file_exists(args[1])) {
        if (std::chrono::steady_clock::now() > until) return 3;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int k = 0; k < count; k++) {
        best_ now;
        now.steps = 100 + k;
        now.ms = 5000 + k;
        best_ before;
        keep_best("n" + std::to_string(first + static_cast<unsigned long long>(k)), now, before);
    }
    return 0;
}
