// The game's costs against baselines measured in the same run; the ratios are printed at the
// end:
//   pl (a whole generation)          vs the 5016 rand draws it makes
//   the finish's shortest way        vs pl
//   keeping a finish's best          vs pl (a store of 1000 labyrinths, written whole)
//   output (a whole board)           vs copying the same pixels with memcpy
//   one idle frame (no pacing wait)  vs a bare FlushBatchDraw
//   finding and drawing the way (G)  vs one idle frame, and vs a 60 Hz display frame
//   key presses to walk the shortest way of generated labyrinths, with the run and without
//   start-up to the first frame      vs reading and decoding the same PNG files, and vs
//                                       loading them scaled to the game's sizes, both in a
//                                       forked child as the start-up is
#include "child_run.h"
#include "core.h"
#include "headless.h"
#include "png.h"
#include "qirn.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// ---- generation ----------------------------------------------------------------------------

void BM_RandDraws(benchmark::State& state)
{
    unsigned seed = 1;
    for (auto _ : state) {
        srand_(seed++);
        int sum = 0;
        for (int k = 0; k < 5016; k++)
            sum += rand_();
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_RandDraws);

void BM_Generation(benchmark::State& state)
{
    unsigned seed = 1;
    for (auto _ : state) {
        pl_reset();
        srand_(seed++);
        pl_carve();
        pl_open();
        benchmark::DoNotOptimize(arr);
    }
}
BENCHMARK(BM_Generation);

// ---- the finish: the shortest way and the store of bests ---------------------------------------

// The breadth-first search of the finish over generated labyrinths, against generating one.
void BM_ShortestWay(benchmark::State& state)
{
    static char grids[16][QIRN_SIZE][QIRN_SIZE];
    for (unsigned k = 0; k < 16; k++) {
        pl_seed(1765872000u + 86400u * k);
        start_marks();
        std::memcpy(grids[k], arr, sizeof arr);
    }
    unsigned k = 0;
    for (auto _ : state) {
        std::memcpy(arr, grids[k++ % 16], sizeof arr);
        start_x = 0;
        start_y = 0;
        benchmark::DoNotOptimize(shortest_way());
    }
}
BENCHMARK(BM_ShortestWay);

// A finish's keeping of its best (read, merge, write whole, replace) in a store that already
// holds the bests of 1000 labyrinths (the labyrinths of the day of almost three years), on the
// disk of the temporary folder. The store's size is reported as store_bytes.
void BM_KeepBestIn1000(benchmark::State& state)
{
    const std::filesystem::path data = std::filesystem::temp_directory_path() / "qirn-bench-bests";
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    best_ before;
    for (unsigned k = 0; k < 1000; k++) {
        best_ now;
        now.steps = 400 + static_cast<int>(k % 97);
        now.ms = 150000 + 1000 * static_cast<long long>(k % 61);
        keep_best("n" + std::to_string(1765872000u + 86400u * k), now, before);
    }
    best_ now;
    now.steps = 398;
    now.ms = 140000;
    for (auto _ : state) {
        now.ms -= 1;  // always a better time: the store is written each time
        benchmark::DoNotOptimize(keep_best("n1765872000", now, before));
    }
    state.counters["store_bytes"] = static_cast<double>(std::filesystem::file_size(bests_file()));
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_KeepBestIn1000)->UseRealTime();

// A daily's finish (its best and its day) kept in the store of a year of labyrinths of the day,
// each with its best and its day's line; the store's size after that year is store_bytes.
void BM_KeepDailyAfterAYear(benchmark::State& state)
{
    const std::filesystem::path data = std::filesystem::temp_directory_path() / "qirn-bench-days";
    std::filesystem::remove_all(data);
    std::filesystem::create_directories(data);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    const long long first = 1765843200;
    change_ change;
    store_ was, now;
    for (int k = 0; k < 365; k++) {
        change.key = "n" + std::to_string(first + 86400ll * k);
        change.has_best = change.has_day = true;
        change.best.steps = 400 + k % 97;
        change.best.ms = 150000 + 1000ll * (k % 61);
        change.day.day = first + 86400ll * k;
        change.day.steps = change.best.steps;
        change.day.shortest = 398;
        change.day.ms = change.best.ms;
        change.day.finished = true;
        keep(change, was, now);
    }
    change.best.steps = change.day.steps = 399;
    for (auto _ : state) {
        change.best.ms = change.day.ms -= 1;  // always a better time: the store is written each time
        benchmark::DoNotOptimize(keep(change, was, now));
    }
    state.counters["store_bytes"] = static_cast<double>(std::filesystem::file_size(bests_file()));
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_KeepDailyAfterAYear)->UseRealTime();

// ---- drawing -------------------------------------------------------------------------------

void open_window()
{
    headless::install(headless::Script{});
    plat::set_pacing(false);
    initgraph(WINDOW_WIDTH, WINDOW_HEIGHT, 0);
    std::string stage = QIRN_BENCH_STAGE;
    loadimage(&bg_im, (stage + "/other_image/bg.png").c_str(), 900, 900);
    loadimage(&r_go, (stage + "/other_image/road/r_g.png").c_str(), 15, 15);
    loadimage(&r_stop, (stage + "/other_image/road/r_s.png").c_str(), 15, 15);
    loadimage(&role._right, (stage + "/role/role-right.png").c_str(), 15, 15);
    role.diredtion = "right";
    pl_reset();
    srand_(7);
    pl_carve();
    pl_open();
    start_marks();
}

void BM_MemcpyBoard(benchmark::State& state)
{
    open_window();
    std::vector<std::uint32_t> target(900 * 900);
    for (auto _ : state) {
        std::memcpy(target.data(), bg_im.data(), 900 * 900 * sizeof(std::uint32_t));
        for (int i = 0; i < QIRN_SIZE; i++)
            for (int j = 0; j < QIRN_SIZE; j++) {
                const IMAGE& tile = arr[i][j] == '*' ? r_stop : r_go;
                std::uint32_t* at = target.data() + (25 + 15 * i) * 900 + 25 + 15 * j;
                for (int row = 0; row < 15; row++)
                    std::memcpy(at + row * 900, tile.data() + row * 15, 15 * sizeof(std::uint32_t));
            }
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyBoard);

void BM_Output(benchmark::State& state)
{
    open_window();
    BeginBatchDraw();
    for (auto _ : state) {
        output();
        benchmark::ClobberMemory();
    }
    EndBatchDraw();
}
BENCHMARK(BM_Output);

// ---- the frame loop --------------------------------------------------------------------------

void BM_BareFlush(benchmark::State& state)
{
    open_window();
    output();
    BeginBatchDraw();
    for (auto _ : state)
        FlushBatchDraw();
    EndBatchDraw();
}
BENCHMARK(BM_BareFlush);

void BM_IdleFrame(benchmark::State& state)
{
    open_window();
    output();
    mou = {100, 100};
    Mou_N = {};
    for (auto _ : state)
        benchmark::DoNotOptimize(frame());
    EndBatchDraw();
}
BENCHMARK(BM_IdleFrame);

// G: the way from the figure's cell to 'F' found and drawn over the board, from the start of a
// generated labyrinth (its way is about 100 to 400 cells).
void BM_ShowWay(benchmark::State& state)
{
    open_window();
    output();
    BeginBatchDraw();
    for (auto _ : state) {
        layers_reset();
        show_way();
        benchmark::ClobberMemory();
    }
    EndBatchDraw();
}
BENCHMARK(BM_ShowWay);

// Walking the shortest way of 16 generated labyrinths from the start to 'F' by key presses: one
// press a step, or one Shift-press a run (the real run, on the headless clock). The counts per
// labyrinth are the counters steps_presses and run_presses.
void BM_PressesWithAndWithoutTheRun(benchmark::State& state)
{
    const std::filesystem::path data = std::filesystem::temp_directory_path() / "qirn-bench-run";
    std::filesystem::create_directories(data);
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    long long step_presses = 0, run_presses = 0;
    const char keys[4] = {'W', 'S', 'A', 'D'};
    for (auto _ : state) {
        step_presses = run_presses = 0;
        for (unsigned k = 0; k < 16; k++) {
            open_window();
            pl_seed(1765843200u + 86400u * k);
            start_marks();
            role.x = role.y = 0;
            name_number(1765843200u + 86400u * k, false);
            step_presses += way;
            for (int press = 0; press < 10000; press++) {
                const std::vector<int> path = way_from(role.x, role.y);
                const int next = path.at(1);
                const int dx = next / QIRN_SIZE - role.x, dy = next % QIRN_SIZE - role.y;
                const int d = dx < 0 ? 0 : dx > 0 ? 1 : dy < 0 ? 2 : 3;
                headless::Script script;
                script.hold_key(VK_SHIFT_, 0, 120);
                script.hold_key(keys[d], 0, 100);
                headless::install(std::move(script));
                run_presses++;
                if (walk() == WALK_FINISHED) break;
            }
        }
    }
    state.counters["steps_presses"] = static_cast<double>(step_presses) / 16;
    state.counters["run_presses"] = static_cast<double>(run_presses) / 16;
    std::filesystem::remove_all(data);
}
BENCHMARK(BM_PressesWithAndWithoutTheRun)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- start-up --------------------------------------------------------------------------------

const char* const pictures[] = {
    "other_image/fif.png", "other_image/road/r_g.png", "other_image/road/r_s.png", "role/role-on.png",
    "role/role-left.png",  "role/role-under.png",      "role/role-right.png",      "other_image/bg.png",
};

void read_and_decode_pictures()
{
    std::vector<std::string> paths;
    for (const char* p : pictures)
        paths.push_back(std::string(QIRN_BENCH_STAGE) + "/" + p);
    paths.push_back(QIRN_ABOUT_PNG);
    for (const auto& p : paths) {
        std::ifstream in(p, std::ios::binary);
        std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        benchmark::DoNotOptimize(plat::decode_png(bytes));
    }
}

// The same pictures loaded as the game loads them: decoded and scaled to the game's sizes.
void load_pictures_at_game_sizes()
{
    const int size[] = {900, 15, 15, 15, 15, 15, 15, 900};
    for (int k = 0; k < 8; k++) {
        IMAGE picture;
        loadimage(&picture, (std::string(QIRN_BENCH_STAGE) + "/" + pictures[k]).c_str(), size[k], size[k]);
        benchmark::DoNotOptimize(picture.data());
    }
    IMAGE picture;
    loadimage(&picture, QIRN_ABOUT_PNG, 900, 900);
    benchmark::DoNotOptimize(picture.data());
}

// Runs `work` in a forked child, as the start-up is measured: the fork, the wait for the child
// and its exit (with the memory its first touches fault in) are paid by both sides of the ratio.
void in_child(benchmark::State& state, void (*work)())
{
    for (auto _ : state) {
        const auto result = testsupport::run_child(
            [&] {
                work();
                return 0;
            },
            std::chrono::seconds(20));
        if (result.exit_status != 0) {
            state.SkipWithError(("the child failed: " + result.err).c_str());
            break;
        }
    }
}

void BM_ReadAndDecodePictures(benchmark::State& state)
{
    for (auto _ : state)
        read_and_decode_pictures();
}
BENCHMARK(BM_ReadAndDecodePictures)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAndDecodePicturesInChild(benchmark::State& state) { in_child(state, read_and_decode_pictures); }
BENCHMARK(BM_ReadAndDecodePicturesInChild)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadPicturesAtGameSizes(benchmark::State& state)
{
    for (auto _ : state)
        load_pictures_at_game_sizes();
}
BENCHMARK(BM_LoadPicturesAtGameSizes)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadPicturesAtGameSizesInChild(benchmark::State& state)
{
    in_child(state, load_pictures_at_game_sizes);
}
BENCHMARK(BM_LoadPicturesAtGameSizesInChild)->Unit(benchmark::kMillisecond)->UseRealTime();

// The real main in a forked child, ended by the close box just after the rules screen's first
// presented frame (the close event is due at the first pacing wait after it).
void BM_StartUpToFirstFrame(benchmark::State& state)
{
    const std::string exe = std::string(QIRN_BENCH_STAGE "/" QIRN_GAME_NAME);
    for (auto _ : state) {
        const auto result = testsupport::run_child(
            [&] {
                plat::set_pacing(true);  // the close event is due at the first pacing wait
                headless::Script script;
                script.close_window(1);
                headless::install(std::move(script));
                headless::set_program_path(exe);
                char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
                return qirn_main(1, argv) + 100;  // returning at all would be wrong
            },
            std::chrono::seconds(20));
        if (result.exit_status != 0) {
            state.SkipWithError(("the game did not end at its first frame: " + result.err).c_str());
            break;
        }
    }
}
BENCHMARK(BM_StartUpToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each benchmark's time per iteration, to print the ratios after the run: CPU time for
// the benchmarks in this process (the machine is shared), real time for those marked so.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                times[run.benchmark_name()] = run.benchmark_name().find("real_time") != std::string::npos
                                                  ? run.GetAdjustedRealTime()
                                                  : run.GetAdjustedCPUTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto ratio = [&](const char* what, const char* a, const char* b, const char* aim) {
        if (!reporter.times.count(a) || !reporter.times.count(b)) return;
        std::printf("%-44s %6.2f x  (%s)\n", what, reporter.times[a] / reporter.times[b], aim);
    };
    std::printf("\nRatios in this run:\n");
    ratio("pl / its 5016 rand draws", "BM_Generation", "BM_RandDraws", "aim <= 3");
    ratio("shortest way / pl", "BM_ShortestWay", "BM_Generation", "report: the finish must not wait on it");
    ratio("keeping the best, 1000 in the store / pl", "BM_KeepBestIn1000/real_time", "BM_Generation",
          "report: written before the countdown");
    ratio("keeping a daily, a year in the store / pl", "BM_KeepDailyAfterAYear/real_time", "BM_Generation",
          "report: written before the countdown");
    ratio("output / memcpy of the same pixels", "BM_Output", "BM_MemcpyBoard", "aim <= 3");
    ratio("idle frame / bare flush", "BM_IdleFrame", "BM_BareFlush", "report");
    ratio("finding and drawing the way / idle frame", "BM_ShowWay", "BM_IdleFrame", "report");
    if (reporter.times.count("BM_ShowWay"))
        std::printf("%-44s %6.4f x  (%s)\n", "finding and drawing the way / 60 Hz frame",
                    reporter.times["BM_ShowWay"] / 16.667e6, "report: well within one frame");
    ratio("start-up to first frame / decoding the PNGs", "BM_StartUpToFirstFrame/real_time",
          "BM_ReadAndDecodePicturesInChild/real_time", "aim <= 1.5; both in a forked child");
    ratio("start-up to first frame / loading them scaled", "BM_StartUpToFirstFrame/real_time",
          "BM_LoadPicturesAtGameSizesInChild/real_time", "report; both in a forked child");
    ratio("start-up to first frame / decoding in-process", "BM_StartUpToFirstFrame/real_time",
          "BM_ReadAndDecodePictures/real_time", "report; the start-up alone forks");
    ratio("decoding in a forked child / in-process", "BM_ReadAndDecodePicturesInChild/real_time",
          "BM_ReadAndDecodePictures/real_time", "report: what the fork costs");
    benchmark::Shutdown();
    return 0;
}
