// Download throughput on loopback: the download manager's HTTP client (PacketSize 10000, as dunmerel sets it)
// and dunmerel's own download with its progress bar (offscreen), each against `curl -s -o` on the same
// lighttpd and the same random file made here. Every output is checked by SHA-256; the figure of each is the
// median of several runs (7 unless DOWNLOAD_BENCH_RUNS says otherwise), with their minimum and maximum.
// DOWNLOAD_BENCH_MB sets the file's size (default 1024).

#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/Measure.h"
#include "downloader/core/Resources.h"
#include "downloader/net/ConnectionTable.h"
#include "downloader/net/DataConnection.h"
#include "downloader/tests/Peers.h"
#include "downloader/ui/MainForm.h"

namespace fs = std::filesystem;

namespace {

// Either callback ends the wait, so a loop on `done` stops after a failure as well as after a
// normal end. `failure` stays at -1 until DownloadFailed stores a code, and callers read a
// negative value as success.
struct Done : DataConnectionEvents {
    bool done = false;
    long failure = -1;
    void Disconnected(long) override { done = true; }
    void DownloadFailed(long code, long) override {
        failure = code;
        done = true;
    }
};

// User plus system time of all threads of this process, so 1.5 s of user and 0.25 s of system time
// give 1.75. RUSAGE_SELF leaves out child processes, so the work of a program run as one doesn't
// appear here.
double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Runs one download function several times: its rates in MB/s summarised, or no runs when an output was
// wrong (the benchmark then fails once the server is stopped).
zem::bench::Stats Measure(const char* name, int runs, std::uint64_t bytes, const std::string& sha,
                          const fs::path& out, const std::function<bool()>& download) {
    std::vector<double> rates;
    for (int i = 0; i < runs; ++i) {
        std::error_code ignored;
        // Without this, a download that wrote nothing could pass the hash check on the file of the
        // run before. The error code overload keeps a missing file from throwing.
        fs::remove(out, ignored);
        const auto start = std::chrono::steady_clock::now();
        const double cpuBefore = CpuSeconds();
        const bool ok = download();
        // The clock stops before the output is hashed, so the cost of SHA-256 is in neither the
        // rate nor the CPU figure.
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double cpu = CpuSeconds() - cpuBefore;
        const std::string got = dunmerel::FileSha256(out.string());
        // One bad run discards the rates already gathered, so a median is never taken over a
        // partly wrong series.
        if (!ok || got != sha) {
            std::printf("%-34s run %d: WRONG OUTPUT (sha %s)\n", name, i + 1, got.c_str());
            return {};
        }
        // Decimal megabytes: 1024 MiB is 1,073,741,824 bytes, which in 2 s gives 536.9 MB/s.
        rates.push_back(static_cast<double>(bytes) / 1e6 / seconds);
        std::printf("%-34s run %d: %8.1f MB/s  (this process's CPU %.2f s of %.2f s)\n", name, i + 1,
                    rates.back(), cpu, seconds);
        // Shows each run as it ends even when the output goes to a pipe or a file.
        std::fflush(stdout);
    }
    return zem::bench::Summarise(rates);
}

// "709.3 MB/s (min 669.0, max 890.0)"
std::string Rate(const zem::bench::Stats& s) {
    char t[80];
    std::snprintf(t, sizeof t, "%.1f MB/s (min %.1f, max %.1f)", s.median, s.min, s.max);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const std::uint64_t mb =
        ::getenv("DOWNLOAD_BENCH_MB") ? std::strtoull(::getenv("DOWNLOAD_BENCH_MB"), nullptr, 10) : 1024;
    const int runs = ::getenv("DOWNLOAD_BENCH_RUNS") ? std::atoi(::getenv("DOWNLOAD_BENCH_RUNS"))
                                                     : zem::bench::kRepetitions;
    std::string pattern =
        std::string(::getenv("DOWNLOAD_BENCH_DIR") ? ::getenv("DOWNLOAD_BENCH_DIR") : "/tmp") +
        "/download-bench-XXXXXX";
    // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer. The
    // home and config variables below must point into this directory before the form is made.
    const fs::path root = ::mkdtemp(pattern.data());
    ::setenv("ZEMBRIX_HOME", (root / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    fs::create_directories(root / "www");
    // mkdtemp leaves the directory open to its owner alone. Search permission lets a server under
    // another account pass through to www without listing what else is here.
    fs::permissions(root, fs::perms::owner_all | fs::perms::others_exec);
    fs::permissions(root / "www", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    const fs::path source = root / "www" / "big.bin";
    const std::uint64_t bytes = mb * 1024 * 1024;
    std::printf("making %llu MiB of random bytes ...\n", static_cast<unsigned long long>(mb));
    if (dltest::Run("head -c " + std::to_string(bytes) + " /dev/urandom > '" + source.string() + "'") != 0) {
        std::printf("cannot make the file\n");
        return 1;
    }
    fs::permissions(source, fs::perms::owner_all | fs::perms::others_read);
    // The reference for every run of all three sides, taken from the served file itself.
    const std::string sha = dunmerel::FileSha256(source.string());
    dltest::Lighttpd web;
    std::string why;
    if (!web.Start(root / "www", root / "lighttpd", why)) {
        std::printf("%s\n", why.c_str());
        return 1;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(web.port) + "/big.bin";
    const fs::path out = root / "out.bin";

    QApplication app(argc, argv);
    frmMain form;
    form.show();
    // Handles the events of showing the window now, so that they don't fall into the first timed
    // run.
    QApplication::processEvents();

    // Takes exactly "curl", "connection" or "dunmerel"; empty runs all three.
    const std::string only = ::getenv("DOWNLOAD_BENCH_ONLY") ? ::getenv("DOWNLOAD_BENCH_ONLY") : "";
    auto wanted = [&](const char* what) { return only.empty() || only == what; };
    // One run makes a skipped side pass the check for wrong output below, and a median of 1 keeps
    // the division by curl's median defined.
    const zem::bench::Stats none{1, 1, 1, 1, 1};  // a side left out by DOWNLOAD_BENCH_ONLY
    const zem::bench::Stats curl = !wanted("curl") ? none : Measure("curl -s -o", runs, bytes, sha, out, [&] {
        return dltest::Run("curl -s -o '" + out.string() + "' " + url) == 0;
    });
    const zem::bench::Stats connection =
        !wanted("connection") ? none
                              : Measure("DataConnection, PacketSize 10000", runs, bytes, sha, out, [&] {
                                    // Declared before the connection that is given its address, so
                                    // it is destroyed after it. Both are new for each run, so no
                                    // state carries over.
                                    Done events;
                                    DataConnection d;
                                    d.SetEvents(&events);
                                    d.SetUseTempFile(false);
                                    d.SetFilename(out.string());
                                    d.SetPacketSize(10000);
                                    d.FetchURLString(url);
                                    while (!events.done)
                                        ConnectionTable::Instance().Pump(std::chrono::milliseconds(100));
                                    return events.failure < 0;
                                });
    std::string finalText;
    const zem::bench::Stats window =
        !wanted("dunmerel") ? none : Measure("dunmerel with its progress bar", runs, bytes, sha, out, [&] {
            // Folder and name are passed apart here but must together give `out`, the path that
            // Measure removes and hashes.
            form.DownloadFile(root.string() + "/", url, "out.bin", 0, false, "", "", "");
            finalText = form.Label1->text().toStdString();
            return form.LastFailure() < 0;
        });
    const std::string size = dunmerel::FormatByteSize(static_cast<std::int64_t>(bytes));
    // Both sizes in the label must equal the whole file's, so a bar that stopped short of the end
    // fails. Only the last run's text is kept for this.
    const bool label = !wanted("dunmerel") || finalText == "Downloading ... (" + size + " of " + size + ")";
    std::printf("\nfile %llu MiB, median of %d runs\n", static_cast<unsigned long long>(mb), runs);
    std::printf("curl -s -o                        %8.1f MB/s\n", curl.median);
    std::printf("DataConnection, PacketSize 10000  %8.1f MB/s  ratio %.2f\n", connection.median,
                connection.median / curl.median);
    std::printf("dunmerel with its progress bar    %8.1f MB/s  ratio %.2f  (final label \"%s\"%s)\n",
                window.median, window.median / curl.median, finalText.c_str(), label ? "" : " WRONG");
    const bool right = label && curl.runs > 0 && connection.runs > 0 && window.runs > 0;
    // Rates: the ratio is ours over curl's, and the goal at least 0.9 of curl's.
    const std::string peer = Rate(curl) + " curl";
    const std::string file = "download of " + std::to_string(mb) + " MiB on loopback, ";
    // Rows are written only when every side that ran was right. The goal compares medians: with
    // curl at 800 MB/s, 720 is enough.
    if (right && wanted("connection"))
        zem::bench::Row(file + "DataConnection", Rate(connection), peer,
                        zem::bench::Fixed(connection.median / curl.median, "x"), ">= 0.9x curl",
                        connection.median >= 0.9 * curl.median);
    if (right && wanted("dunmerel"))
        zem::bench::Row(file + "dunmerel with its progress bar", Rate(window), peer,
                        zem::bench::Fixed(window.median / curl.median, "x"), ">= 0.9x curl",
                        window.median >= 0.9 * curl.median);
    web.process.Stop();
    std::error_code ignored;
    fs::remove_all(root, ignored);
    // Reported last, once the server is stopped and the temporary tree removed, so a wrong output
    // leaves neither behind.
    if (!right) zem::bench::Fail("a download's output or dunmerel's final label was wrong");
    return 0;
}
