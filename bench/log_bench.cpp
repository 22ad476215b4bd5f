// The status log of a run with one line a file: appending a million lines to
// the run's log, colouring them into the report, and "Save Log.." of the
// report as RTF into a temporary folder. Prints the times and the peak
// memory a line. Usage: log_bench [LINES] (default 1,000,000).

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "fs/file_system.h"
#include "run/clock.h"
#include "run/save_status_log.h"
#include "run/status_log.h"

namespace {

using namespace halvaro;
using Seconds = std::chrono::duration<double>;

// The peak resident memory of this process, in KiB.
long peakKib() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmHWM:" && status >> value) return value;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 1'000'000;
    const long before = peakKib();
    const auto start = std::chrono::steady_clock::now();
    run::RunLog log{"", "Log Start [14:03:12(345) Uhr]", ""};
    for (long n = 0; n < lines; ++n) {
        log.push_back("[14:03:12(345)][DateiDatum] /home/benutzer/Dokumente/Ordner " +
                      std::to_string(n / 40) + "/Unterordner/datei_" + std::to_string(n) +
                      ".docx ist gleich, nicht kopiert");
    }
    const auto appended = std::chrono::steady_clock::now();
    run::StatusLog report = run::statusLogFromRun(std::move(log), true, {}, {});
    const auto reported = std::chrono::steady_clock::now();
    const long logKib = peakKib();

    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("halvaro-log-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto fileSystem = fs::makePlatformFileSystem();
    auto clock = run::makeSystemClock();
    std::string saved;
    const auto saving = std::chrono::steady_clock::now();
    const fs::Error error =
        run::saveStatusLog(*fileSystem, *clock, folder.string() + "/", report, saved);
    const auto savedAt = std::chrono::steady_clock::now();
    const auto size = error.ok() ? std::filesystem::file_size(saved) : 0;
    std::filesystem::remove_all(folder);

    std::printf("%ld Zeilen: anhängen %.2f s, Bericht %.2f s, Speicher %.0f B je Zeile\n", lines,
                Seconds(appended - start).count(), Seconds(reported - appended).count(),
                static_cast<double>(logKib - before) * 1024 / static_cast<double>(lines));
    std::printf("Save Log..: %.2f s, %.0f MiB RTF%s (Ziel: unter 5 s bei 1000000 Zeilen)\n",
                Seconds(savedAt - saving).count(), static_cast<double>(size) / (1 << 20),
                error.ok() ? "" : (", Fehler: " + error.text()).c_str());
    return error.ok() ? 0 : 1;
}
