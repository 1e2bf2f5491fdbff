// Two real game processes (the game's main on the headless backend, each in a process of its
// own) that finish at the same moment and share one store of bests: neither best may be lost.
#include "child_run.h"
#include "headless.h"
#include "qirn.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The figure stands above 'F' in the bottom-right corner; `mark` opens one more cell in the
// first row, so that each game's labyrinth (and its key in the store) is a labyrinth of its own.
std::string near_finish(int mark)
{
    std::string text;
    for (int i = 0; i < QIRN_SIZE; i++) {
        std::string row(QIRN_SIZE, '*');
        if (i == 0) row[mark] = '+';
        if (i == 48) row[49] = '0';
        if (i == 49) row[49] = 'F';
        text += row + " \r\n";
    }
    return text;
}

// Both games wait here just before their last step, then step onto 'F' together.
struct Gate {
    std::atomic<int> arrived;
};

void pass(Gate& gate)
{
    gate.arrived.fetch_add(1);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (gate.arrived.load() < 2 && std::chrono::steady_clock::now() < until) {}
}

std::string slurp(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FinishTogether, TwoGamesFinishingAtOnceKeepBothBests)
{
    // A folder of this process's own: other test runs on the machine may run this test too.
    const fs::path root = fs::path(testing::TempDir()) / ("qirn-together-" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path dir = root / "game";
    const fs::path data = root / "data";
    fs::create_directories(data);
    fs::create_directories(dir);
    fs::copy(QIRN_GAME_STAGE "/other_image", dir / "other_image", fs::copy_options::recursive);
    fs::copy(QIRN_GAME_STAGE "/role", dir / "role", fs::copy_options::recursive);
    const std::string exe = (dir / QIRN_GAME_NAME).string();

    auto* gate = static_cast<Gate*>(testsupport::shared_alloc(sizeof(Gate)));
    constexpr int ROUNDS = 20;
    std::vector<std::string> keys;
    for (int round = 0; round < ROUNDS; round++) {
        new (gate) Gate{};
        gate->arrived.store(0);
        // Both children are forked from this thread, one after the other: they meet at the gate.
        std::vector<std::unique_ptr<testsupport::StartedChild>> games;
        for (int g = 0; g < 2; g++) {
            const int mark = 2 * round + g;
            const fs::path file = dir / ("near" + std::to_string(mark) + ".mma");
            std::ofstream(file, std::ios::binary) << near_finish(mark);
            games.push_back(std::make_unique<testsupport::StartedChild>([&, file] {
                ::setenv("XDG_DATA_HOME", data.c_str(), 1);
                headless::Script script;
                script.mouse_move(100, 100, 750);  // "Back" on the rules screen
                script.left_down(120, 100, 750);
                script.probe(900, [gate] { pass(*gate); });
                script.hold_key('S', 1000, 1100);
                headless::install(std::move(script));
                headless::set_program_path(exe);
                std::string args[2] = {exe, file.string()};
                char* argv[3] = {args[0].data(), args[1].data(), nullptr};
                return qirn_main(2, argv);
            }));
        }
        for (int g = 0; g < 2; g++) {
            const testsupport::ChildResult run = games[g]->finish(std::chrono::seconds(20));
            ASSERT_EQ(run.exit_status, 0) << "round " << round << ", game " << g << ": " << run.err;
        }
        ASSERT_EQ(gate->arrived.load(), 2) << "round " << round << ": a game never reached its last step";
        // Each game's labyrinth is in the store with its one step, after every round so far.
        const std::string store = slurp(data / "qirn" / "bests.txt");
        int found = 0;
        std::size_t at = 0;
        for (std::size_t end = store.find('\n'); end != std::string::npos; at = end + 1, end = store.find('\n', at)) {
            const std::string line = store.substr(at, end - at);
            found += line.size() == 21 && line[0] == 'f' && line.compare(17, 4, " 1 0") == 0;
        }
        EXPECT_EQ(found, 2 * (round + 1)) << "round " << round << ", bests lost:\n" << store;
    }
    testsupport::shared_free(gate, sizeof(Gate));
    fs::remove_all(root);
}

}  // namespace
