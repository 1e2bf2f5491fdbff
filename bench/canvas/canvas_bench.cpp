// Canvas costs against baselines measured in the same run:
//   decoding the game's pictures            vs decoding and scaling them to the game's sizes
//   copying 2501 pictures' pixels (memcpy)  vs drawing them with putimage (a full board redraw)
//   a bare FlushBatchDraw                   vs a frame: seven buttons, their labels and the flush
#include "core.h"
#include "graphics.h"
#include "headless.h"
#include "png.h"
#include "scale.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Times PNG decoding, full board redraws and sidebar frames with Google Benchmark, each heavier
// path next to a plainer one. The decoding pair shares the picture bytes held by files(), and the
// board pair fills its own Board with the same pixels, so both sides of a pair do like work. The
// benchmarks that draw call open_window() first, and close the graph only once their timed loop is
// over.
struct Source {
    const char* path;
    int width, height;  // size the game loads it at
};
const Source sources[] = {
    {"other_image/fif.png", 900, 900},    {"other_image/road/r_g.png", 15, 15},
    {"other_image/road/r_s.png", 15, 15}, {"role/role-on.png", 15, 15},
    {"role/role-left.png", 15, 15},       {"role/role-under.png", 15, 15},
    {"role/role-right.png", 15, 15},      {"res/about.png", 900, 900},
    {"other_image/bg.png", 900, 900},
};

const std::vector<std::vector<std::uint8_t>>& files()
{
    // The static is initialised on the first call only, so later iterations decode from memory
    // without touching the disk.
    static const auto all = [] {
        std::vector<std::vector<std::uint8_t>> result;
        for (const auto& s : sources) {
            std::ifstream in(std::string(QIRN_PAYLOAD_DIR) + "/" + s.path, std::ios::binary);
            // An unreadable picture still adds an empty entry, which keeps the indices in step
            // with sources; BM_DecodeAndScale looks up both by the same i.
            result.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (result.back().empty()) std::fprintf(stderr, "missing picture %s\n", s.path);
        }
        return result;
    }();
    return all;
}

void BM_Decode(benchmark::State& state)
{
    for (auto _ : state)
        for (const auto& f : files())
            benchmark::DoNotOptimize(plat::decode_png(f));
}
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond);

void BM_DecodeAndScale(benchmark::State& state)
{
    for (auto _ : state)
        for (std::size_t i = 0; i < files().size(); ++i) {
            auto p = plat::decode_png(files()[i]);
            // A picture that fails to decode is skipped, since p must hold a result before it is
            // dereferenced.
            if (p) benchmark::DoNotOptimize(plat::scale(*p, sources[i].width, sources[i].height));
        }
}
BENCHMARK(BM_DecodeAndScale)->Unit(benchmark::kMillisecond);

// The board: the background and 50 x 50 tiles of 15 x 15 pixels.
struct Board {
    IMAGE bg{900, 900}, tile{15, 15};
    Board()
    {
        // The unsigned product wraps at 32 bits and the mask then clears the top byte: i = 1 gives
        // 0x9E3779B1, stored as 0x3779B1.
        for (int i = 0; i < 900 * 900; ++i)
            bg.data()[i] = static_cast<std::uint32_t>(i) * 2654435761u & 0xFFFFFF;
        for (int i = 0; i < 15 * 15; ++i)
            tile.data()[i] = 0x9ACD32 + static_cast<std::uint32_t>(i);
    }
};

void open_window()
{
    headless::install({});
    // Without this, waits between frames could enter the measured times.
    plat::set_pacing(false);
    initgraph(900, 900);
}

void BM_BoardMemcpy(benchmark::State& state)
{
    Board b;
    std::vector<std::uint32_t> target(900 * 900);
    auto copy = [&](const IMAGE& img, int x, int y) {
        // Rows go one at a time because the target's stride is 900 pixels whatever the image's
        // width. Nothing is clipped, so callers must stay inside 900 x 900; the last tile starts
        // at 25 + 15 * 49 = 760 and ends before 775.
        for (int row = 0; row < img.getheight(); ++row)
            std::memcpy(&target[static_cast<std::size_t>(y + row) * 900 + x],
                        img.data() + static_cast<std::size_t>(row) * img.getwidth(),
                        static_cast<std::size_t>(img.getwidth()) * 4);
    };
    for (auto _ : state) {
        copy(b.bg, 0, 0);
        for (int i = 0; i < 50; ++i)
            for (int j = 0; j < 50; ++j)
                copy(b.tile, 25 + 15 * j, 25 + 15 * i);
        // Exposing the pointer and then clobbering memory makes the compiler treat the copied
        // pixels as read, so it cannot drop the copies.
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_BoardMemcpy)->Unit(benchmark::kMicrosecond);

void BM_BoardPutimage(benchmark::State& state)
{
    Board b;
    open_window();
    // The batch is opened once and the loop never flushes, so only the putimage calls are timed.
    BeginBatchDraw();
    for (auto _ : state) {
        putimage(0, 0, &b.bg);
        for (int i = 0; i < 50; ++i)
            for (int j = 0; j < 50; ++j)
                putimage(25 + 15 * j, 25 + 15 * i, &b.tile);
        benchmark::ClobberMemory();
    }
    EndBatchDraw();
    closegraph();
}
BENCHMARK(BM_BoardPutimage)->Unit(benchmark::kMicrosecond);

void draw_side_bar()
{
    const COLORREF fills[] = {RED, YELLOW, GREEN, WHITE, LIGHTMAGENTA, WHITE, LIGHTMAGENTA};
    const char* labels[] = {">>>", "Save", "Open", "Restart EXE", "Refresh", "Rules", "About"};
    const int label_x[] = {850, 850, 850, 822, 840, 850, 850};
    settextcolor(WHITE);
    outtextxy(15, 25, "S");
    outtextxy(780, 775, "F");
    settextcolor(BLACK);
    // The three arrays run in parallel, one entry per button. Button 3 spans y 150 to 200, with
    // its label at (822, 165).
    for (int i = 0; i < 7; ++i) {
        setfillcolor(fills[i]);
        solidroundrect(820, 50 * i, 899, 50 * i + 50, 30, 30);
        outtextxy(label_x[i], 50 * i + 15, labels[i]);
    }
}

void BM_BareFlush(benchmark::State& state)
{
    open_window();
    BeginBatchDraw();
    for (auto _ : state)
        FlushBatchDraw();
    EndBatchDraw();
    closegraph();
}
BENCHMARK(BM_BareFlush)->Unit(benchmark::kMicrosecond);

void BM_Frame(benchmark::State& state)
{
    open_window();
    setbkmode(TRANSPARENT);
    for (auto _ : state) {
        // Opening the batch is part of each timed frame here, whereas BM_BareFlush does it once
        // before its loop.
        BeginBatchDraw();
        draw_side_bar();
        FlushBatchDraw();
    }
    EndBatchDraw();
    closegraph();
}
BENCHMARK(BM_Frame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
