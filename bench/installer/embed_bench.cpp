// Compile cost of the embed step's two header forms for the same payload, measured in one run:
// the plain form (one initialiser per byte) is the baseline, the string-literal form the one
// the build uses, and a translation unit without payload gives the compiler's fixed cost. Each
// iteration runs the compiler as a child process and takes its wall time and peak resident
// memory (getrusage of the child). The ratios, whole and per payload byte (fixed cost taken
// off), are printed at the end.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path work_dir = fs::path(QIRN_BENCH_WORK_DIR);
constexpr std::size_t payload_bytes = 4u << 20;  // 4 MiB

struct ChildResult {
    int status = -1;
    double seconds = 0;
    long max_rss_kib = 0;
};

ChildResult run_child(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(args[0], args.data());
        _exit(127);
    }
    ChildResult r;
    if (pid < 0) return r;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.max_rss_kib = usage.ru_maxrss;
    return r;
}

// Incompressible bytes like those of a PNG or an executable, the same in every run.
void write_payload()
{
    std::mt19937 gen(20261215);
    std::string bytes(payload_bytes, '\0');
    for (char& c : bytes)
        c = static_cast<char>(gen() & 0xff);
    fs::create_directories(work_dir);
    std::ofstream(work_dir / "payload.bin", std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool prepare(const std::string& form)
{
    if (form == "none") {
        std::ofstream(work_dir / "none.cpp") << "unsigned long payload_sum() { return 0; }\n";
        return true;
    }
    const fs::path header = work_dir / (form + ".h");
    std::vector<std::string> argv{QIRN_EMBED_TOOL};
    if (form == "plain") argv.push_back("--plain");
    argv.insert(argv.end(), {work_dir.string(), "payload.bin", header.string()});
    if (run_child(argv).status != 0) return false;
    std::ofstream(work_dir / (form + ".cpp")) << "#include \"" << header.string() << "\"\n"
                                              << "unsigned long payload_sum() { unsigned long s = 0;"
                                                 " for (unsigned char b : payload_bin) s += b; return s; }\n";
    return true;
}

std::map<std::string, ChildResult> best;  // fastest iteration of each form

void BM_CompileEmbeddedHeader(benchmark::State& state, const std::string& form)
{
    static const bool written = (write_payload(), true);
    (void)written;
    if (!prepare(form)) {
        state.SkipWithError("embed tool failed");
        return;
    }
    ChildResult last;
    for (auto _ : state) {
        last = run_child({QIRN_BENCH_CXX, "-std=c++20", "-O2", "-c", (work_dir / (form + ".cpp")).string(),
                          "-o", (work_dir / (form + ".o")).string()});
        if (last.status != 0) {
            state.SkipWithError("compiler failed");
            return;
        }
        state.SetIterationTime(last.seconds);
        auto& b = best[form];
        if (b.seconds == 0 || last.seconds < b.seconds) b = last;
    }
    state.counters["peak_MiB"] = static_cast<double>(last.max_rss_kib) / 1024.0;
    state.counters["payload_MiB"] = static_cast<double>(payload_bytes) / (1u << 20);
}

BENCHMARK_CAPTURE(BM_CompileEmbeddedHeader, none, std::string("none"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK_CAPTURE(BM_CompileEmbeddedHeader, plain, std::string("plain"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_CompileEmbeddedHeader, string, std::string("string"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (best.count("none") && best.count("plain") && best.count("string")) {
        const auto& n = best["none"];
        const auto& p = best["plain"];
        const auto& s = best["string"];
        const double mib = static_cast<double>(payload_bytes) / (1u << 20);
        const auto per_mib = [&](const ChildResult& r) {
            return std::pair{(r.seconds - n.seconds) / mib, (r.max_rss_kib - n.max_rss_kib) / 1024.0 / mib};
        };
        const auto [pt, pm] = per_mib(p);
        const auto [st, sm] = per_mib(s);
        std::printf("fixed cost of the compiler: %.3f s, %.0f MiB\n", n.seconds, n.max_rss_kib / 1024.0);
        std::printf("per MiB of payload beyond that: plain %.3f s %.1f MiB, string %.3f s %.1f MiB\n", pt, pm,
                    st, sm);
        std::printf("string form against plain form, whole compile: %.1fx faster, %.2f of the memory\n",
                    p.seconds / s.seconds,
                    static_cast<double>(s.max_rss_kib) / static_cast<double>(p.max_rss_kib));
        std::printf("string form against plain form, per payload byte: %.1fx faster, %.2f of the memory\n",
                    pt / st, sm / pm);
    }
    return 0;
}
