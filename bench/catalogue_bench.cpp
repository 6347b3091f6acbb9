// Detecting the known clients at a console start, with six full-size Wine prefixes (each with
// the machine and user hives of a fresh prefix, tests/data/wine), against reading the same
// twelve hive files once. Each start is a new process, so the hives are new to it: before
// every timed detection the files' modification times move on, which makes them new versions
// to the registry. Ends with the ratio of the two.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/ratioreport.h"
#include "catalogue/findp2pdlg.h"
#include "catalogue/knownclients.h"
#include "platform/registry/regformat.h"

namespace {

namespace fs = std::filesystem;

// A home with six prefixes: ~/.wine, two bottles, a Flatpak bottle, a PlayOnLinux prefix and
// a winetricks prefix. Made once, removed at exit.
class SixPrefixes {
public:
    SixPrefixes() {
        char tmpl[] = "/tmp/fw-catalogue-bench-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        m_home = tmpl;
        ::setenv("HOME", m_home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_home / ".config").c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("WINEPREFIX");
        for (const char* folder :
             {".wine", ".local/share/bottles/bottles/Games", ".local/share/bottles/bottles/P2P",
              ".var/app/com.usebottles.bottles/data/bottles/bottles/Flat",
              ".PlayOnLinux/wineprefix/Clients", ".local/share/wineprefixes/tricks"}) {
            const fs::path prefix = m_home / folder;
            fs::create_directories(prefix / "drive_c");
            const std::string unzip = "gzip -dc '" FW_BENCH_DATA "/wine/system.reg.gz' > '" +
                                      (prefix / "system.reg").string() + "'";
            if (std::system(unzip.c_str()) != 0) {
                std::fprintf(stderr, "cannot unpack the fixture hive\n");
                std::exit(1);
            }
            fs::copy_file(FW_BENCH_DATA "/wine/user.reg", prefix / "user.reg");
            m_files.push_back((prefix / "system.reg").string());
            m_files.push_back((prefix / "user.reg").string());
        }
    }
    ~SixPrefixes() {
        std::error_code ignored;
        fs::remove_all(m_home, ignored);
    }

    // Gives every hive a new modification time, as a new version of the file.
    void Renew() {
        ++m_tick;
        const timespec times[2] = {{m_tick, 0}, {m_tick, 0}};
        for (const auto& file : m_files) {
            ::utimensat(AT_FDCWD, file.c_str(), times, 0);
        }
    }

    const std::vector<std::string>& Files() const { return m_files; }

    std::size_t Bytes() const {
        std::size_t total = 0;
        for (const auto& file : m_files) {
            total += fs::file_size(file);
        }
        return total;
    }

private:
    fs::path m_home;
    std::vector<std::string> m_files;
    long m_tick = 1000000000;
};

SixPrefixes& Prefixes() {
    static SixPrefixes prefixes;
    return prefixes;
}

// What the run list reads at start: every row in catalogue order, then the stored name.
int DetectAll() {
    CFindP2PDlg holder;
    int found = 0;
    for (std::size_t row = 0; row < kKnownClientCount; ++row) {
        found += holder.Detect(row) ? 1 : 0;
    }
    benchmark::DoNotOptimize(holder.LoadChosenName());
    return found;
}

void BM_DetectAtStart(benchmark::State& state) {
    SixPrefixes& prefixes = Prefixes();
    int found = 0;
    for (auto _ : state) {
        state.PauseTiming();
        prefixes.Renew();
        state.ResumeTiming();
        found = DetectAll();
    }
    state.counters["clients"] = found;
}
BENCHMARK(BM_DetectAtStart)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Detection again in the same process: the hives have not changed.
void BM_DetectAgain(benchmark::State& state) {
    Prefixes();
    DetectAll();
    for (auto _ : state) {
        benchmark::DoNotOptimize(DetectAll());
    }
}
BENCHMARK(BM_DetectAgain)->Unit(benchmark::kMillisecond);

// The reference: each hive file read once into memory.
void BM_ReadHivesOnce(benchmark::State& state) {
    SixPrefixes& prefixes = Prefixes();
    std::string content;
    for (auto _ : state) {
        std::size_t total = 0;
        for (const auto& file : prefixes.Files()) {
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat st {};
            ::fstat(fd, &st);
            content.resize(static_cast<std::size_t>(st.st_size));
            std::size_t got = 0;
            ssize_t n = 0;
            while (got < content.size() &&
                   (n = ::read(fd, content.data() + got, content.size() - got)) > 0) {
                got += static_cast<std::size_t>(n);
            }
            ::close(fd);
            total += got;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(prefixes.Bytes()));
}
BENCHMARK(BM_ReadHivesOnce)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// For comparison: reading every hive in full into the registry's in-memory form.
void BM_ParseHivesInFull(benchmark::State& state) {
    SixPrefixes& prefixes = Prefixes();
    for (auto _ : state) {
        for (const auto& file : prefixes.Files()) {
            std::ifstream in(file, std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), {});
            benchmark::DoNotOptimize(win::reg::Hive::Parse(text).Keys().size());
        }
    }
}
BENCHMARK(BM_ParseHivesInFull)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return benchreport::RunAndPrintRatios(
        argc, argv, [](const benchreport::RecordingReporter& reporter) {
            const auto read = reporter.Of("BM_ReadHivesOnce");
            if (read.real <= 0 || read.cpu <= 0) {
                return;
            }
            for (const char* name : {"BM_DetectAtStart", "BM_DetectAgain", "BM_ParseHivesInFull"}) {
                const auto t = reporter.Of(name);
                if (t.real > 0) {
                    std::printf("%s / reading the hives once: %.2f (time), %.2f (CPU)\n", name,
                                t.real / read.real, t.cpu / read.cpu);
                }
            }
        });
}
