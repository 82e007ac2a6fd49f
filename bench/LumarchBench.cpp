// The conversion benchmark. See bench/README.md.
//
//   lumarch_bench documents DIR                 writes the generated documents into DIR
//   lumarch_bench convert PDF FOLDER [options]  one conversion through converterMain (the measured child)
//   lumarch_bench run [options] [PDF...]        stage times, whole conversions against pdftoppm, memory
//   lumarch_bench batch [options]               a folder of small PDFs through the conversion run
//   lumarch_bench links PDF...                  the links kept and dropped (by reason) and the outline
//
// Options of "run":
//   -r DPI        resolution (default 150)
//   -n RUNS       repetitions of every measurement (default 5)
//   --work DIR    folder for generated documents and outputs (default: a fresh folder in /tmp)
//   --no-defaults convert only the PDFs given, not the generated documents
//   --per-page    print the stage medians of every page, not only the document's median page
//   --memory      also measure peak memory after 60 and after 600 pages of the long document
//   --baseline P  also time "P convert ..." (another build of this program) as "baseline"
//   --only K1,K2  of the generated documents only these
//   --no-stages   leave out the stage times measured in this process
//   --png         also time pdftoppm -png (zlib level 9: ten times slower than the others)
//
// Options of "batch" (see batchBenchmark): -r DPI, -n RUNS (default 3), --files N (default 300),
// --pages N (every file N pages; default one to three), --large N (N of the files have 60 pages: a
// mixed folder), --work DIR, --worker PATH (default: corvaset-worker beside this program or in
// ../converter/). The run converts as many files at once as it chooses; LUMARCH_FILES_AT_ONCE=1 in
// the environment measures one file at a time.

#include "BenchDocuments.h"
#include "ByteSink.h"
#include "ChildProcessConverterInvoker.h"
#include "ConversionRun.h"
#include "ConverterMain.h"
#include "JobList.h"
#include "Navigation.h"
#include "PageImage.h"
#include "PageMarkup.h"
#include "PdfEngine.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// ---------------------------------------------------------------- stage times, in this process

struct StageTimes {
    double raster = 0, layout = 0, html = 0, png = 0;
    std::size_t pngBytes = 0;
};

// Times the stages of every page, `runs` times over; the result holds each page's medians.
std::vector<StageTimes> measureStages(const std::string& pdfPath, double dpi, int runs) {
    const EngineConfig config(std::string(), true);
    PdfDocument document(pdfPath);
    if (!document.ok()) return {};
    const int pages = document.pageCount();
    std::vector<std::vector<StageTimes>> samples(static_cast<std::size_t>(pages));
    for (int run = 0; run < runs; ++run) {
        PageRasterizer rasterizer;
        rasterizer.beginDocument(document);
        Raster raster;
        std::string html, png;
        for (int page = 1; page <= pages; ++page) {
            StageTimes times;
            Clock::time_point start = Clock::now();
            rasterizer.render(page, dpi, raster);
            times.raster = millisecondsSince(start);
            start = Clock::now();
            const PageLayout layout = readTextLayout(document, page);
            times.layout = millisecondsSince(start);
            start = Clock::now();
            html.clear();
            writePageMarkup(layout, document.cropWidth(page), document.cropHeight(page), "page.png", true,
                            appendToString, &html);
            times.html = millisecondsSince(start);
            start = Clock::now();
            png.clear();
            encodePng(raster, appendToString, &png);
            times.png = millisecondsSince(start);
            times.pngBytes = png.size();
            samples[static_cast<std::size_t>(page - 1)].push_back(times);
        }
    }
    std::vector<StageTimes> medians;
    for (const std::vector<StageTimes>& page : samples) {
        auto stage = [&](double StageTimes::*field) {
            std::vector<double> values;
            for (const StageTimes& sample : page)
                values.push_back(sample.*field);
            return median(values);
        };
        StageTimes m;
        m.raster = stage(&StageTimes::raster);
        m.layout = stage(&StageTimes::layout);
        m.html = stage(&StageTimes::html);
        m.png = stage(&StageTimes::png);
        m.pngBytes = page.empty() ? 0 : page.front().pngBytes;
        medians.push_back(m);
    }
    return medians;
}

// ---------------------------------------------------------------- whole conversions, in child processes

struct ChildRun {
    double wallMs = 0;
    double cpuMs = 0; // user and system time
    long peakKb = 0;
    int status = -1;
};

const char* const kTimeProgram = "/usr/bin/time";

// Runs `arguments` (arguments[0] is the program path) with `environment` added, output discarded.
// With `ownPeak` and /usr/bin/time (Debian package time) at hand the program runs under it, which
// tells the program's own peak memory: a child's `ru_maxrss` also counts the memory this process had
// when it forked the child.
ChildRun runChild(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
                  bool ownPeak = true) {
    std::vector<std::string> command;
    char peakFile[] = "/tmp/lumarch-bench-peak-XXXXXX";
    int peakFd = -1;
    if (ownPeak && access(kTimeProgram, X_OK) == 0 && (peakFd = mkstemp(peakFile)) >= 0) {
        close(peakFd);
        command = {kTimeProgram, "-f", "%M", "-o", peakFile};
    }
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ChildRun result;
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        for (const std::string& setting : environment)
            putenv(const_cast<char*>(setting.c_str()));
        std::FILE* null = std::fopen("/dev/null", "w");
        if (null != nullptr) {
            dup2(fileno(null), STDOUT_FILENO);
            dup2(fileno(null), STDERR_FILENO);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) return result;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    result.wallMs = millisecondsSince(start);
    result.peakKb = usage.ru_maxrss;
    if (peakFd >= 0) {
        // The file's last line is the peak ("Command exited with non-zero status N" may come first).
        std::ifstream file(peakFile);
        for (std::string line; std::getline(file, line);)
            if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0])))
                result.peakKb = std::atol(line.c_str());
        unlink(peakFile);
    }
    auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
    };
    result.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string selfPath() {
    std::error_code error;
    return fs::read_symlink("/proc/self/exe", error).string();
}

// A fresh, empty output folder.
std::string freshFolder(const std::string& path) {
    std::error_code error;
    fs::remove_all(path, error);
    fs::create_directories(path, error);
    return path;
}

// One contender's runs of a measurement. Only runs that exited with 0 count in the medians and the
// peak: a failed run (an error, a crash) is left out of them and shown beside the figures.
struct Contender {
    std::string name;
    std::vector<ChildRun> runs;

    std::vector<ChildRun> succeeded() const {
        std::vector<ChildRun> ok;
        std::copy_if(runs.begin(), runs.end(), std::back_inserter(ok),
                     [](const ChildRun& run) { return run.status == 0; });
        return ok;
    }
    bool anySucceeded() const { return !succeeded().empty(); }
    // Medians over the runs that succeeded; NaN when none did.
    double medianWall() const { return medianOf(&ChildRun::wallMs); }
    double medianCpu() const { return medianOf(&ChildRun::cpuMs); }
    long peakKb() const {
        long peak = 0;
        for (const ChildRun& run : succeeded())
            peak = std::max(peak, run.peakKb);
        return peak;
    }
    int failedRuns() const { return static_cast<int>(runs.size() - succeeded().size()); }
    // "" when every run succeeded, else how many failed, e.g. "  FAILED 2 of 5 runs (left out)",
    // after `what` when given.
    std::string failureMark(const std::string& what = "") const {
        if (failedRuns() == 0) return "";
        const std::string prefix = "  " + (what.empty() ? std::string() : what + " ") + "FAILED ";
        if (!anySucceeded()) return prefix + "every run";
        return prefix + std::to_string(failedRuns()) + " of " + std::to_string(runs.size()) +
               " runs (left out)";
    }

  private:
    double medianOf(double ChildRun::*field) const {
        const std::vector<ChildRun> ok = succeeded();
        if (ok.empty()) return std::nan("");
        std::vector<double> values;
        for (const ChildRun& run : ok)
            values.push_back(run.*field);
        return median(values);
    }
};

// A figure for the report, or "-" where there is none (no successful run behind it).
std::string figure(double value, int decimals, int width) {
    char text[64];
    if (std::isnan(value))
        std::snprintf(text, sizeof text, "%*s", width, "-");
    else
        std::snprintf(text, sizeof text, "%*.*f", width, decimals, value);
    return text;
}

const char* const kPdftoppm = "/usr/bin/pdftoppm";

// How many page threads the default conversion uses here: LUMARCH_PAGE_THREADS (or its former name)
// as the converter reads it, else the cores.
int defaultThreads() {
    for (const char* name : {"LUMARCH_PAGE_THREADS", "LUMARCH_ENCODE_THREADS"})
        if (const char* value = std::getenv(name); value != nullptr && value[0] != '\0')
            return std::atoi(value);
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The contenders of measureWhole, in this order; the baseline only when one is given.
enum ContenderIndex { kLumarch, kLumarchOneThread, kLumarchNoThreads, kPdftoppmRaw, kPdftoppmPng, kBaseline };

// Converts the PDF with the default page threads, with one page thread and with no thread (one thread
// for everything), and renders it with pdftoppm raw and, with `png`, as PNG (zlib level 9, ten times
// slower), the contenders taking turns, `runs` times. `lastPage` 0 means every page.
std::vector<Contender> measureWhole(const std::string& pdfPath, const std::string& work, int dpi, int runs,
                                    int lastPage, const std::string& baseline, bool png) {
    const std::string self = selfPath();
    const std::string resolution = std::to_string(dpi);
    std::vector<std::string> pageOptions;
    if (lastPage > 0) pageOptions = {"-l", std::to_string(lastPage)};

    std::vector<Contender> contenders = {{"lumarch", {}},
                                         {"lumarch 1 thread", {}},
                                         {"lumarch no threads", {}},
                                         {"pdftoppm raw", {}},
                                         {"pdftoppm -png", {}}};
    if (!baseline.empty()) contenders.push_back({"baseline", {}});
    for (int run = 0; run < runs; ++run) {
        for (std::size_t which = 0; which < contenders.size(); ++which) {
            if (which == kPdftoppmPng && !png) continue;
            const std::string out = freshFolder(work + "/out");
            std::vector<std::string> arguments;
            std::vector<std::string> environment;
            switch (which) {
            case kLumarch:
            case kLumarchOneThread:
            case kLumarchNoThreads:
                arguments = {self, "convert", pdfPath, out, "-r", resolution, "-q"};
                if (which == kLumarchOneThread) environment = {"LUMARCH_PAGE_THREADS=1"};
                if (which == kLumarchNoThreads) environment = {"LUMARCH_PAGE_THREADS=0"};
                break;
            case kPdftoppmRaw: // the crop box, the area the converter renders
                arguments = {kPdftoppm, "-cropbox", "-r", resolution, "-q"};
                break;
            case kPdftoppmPng:
                arguments = {kPdftoppm, "-cropbox", "-png", "-r", resolution, "-q"};
                break;
            default:
                arguments = {baseline, "convert", pdfPath, out, "-r", resolution, "-q"};
                break;
            }
            arguments.insert(arguments.end(), pageOptions.begin(), pageOptions.end());
            if (which == kPdftoppmRaw || which == kPdftoppmPng) {
                arguments.push_back(pdfPath);
                arguments.push_back(out + "/p");
            }
            contenders[which].runs.push_back(runChild(arguments, environment));
        }
    }
    std::error_code error;
    fs::remove_all(work + "/out", error);
    return contenders;
}

int pageCountOf(const std::string& pdfPath) {
    const EngineConfig config(std::string(), true);
    const PdfDocument document(pdfPath);
    return document.ok() ? document.pageCount() : 0;
}

// ---------------------------------------------------------------- report

void printStages(const std::string& name, const std::vector<StageTimes>& pages, bool perPage) {
    auto column = [&](double StageTimes::*field) {
        std::vector<double> values;
        for (const StageTimes& page : pages)
            values.push_back(page.*field);
        return median(values);
    };
    std::printf("%s: stage medians per page, ms (median page of %zu)\n", name.c_str(), pages.size());
    std::printf("  %-6s %8s %8s %8s %8s %9s\n", "page", "raster", "layout", "html", "png", "png KB");
    if (perPage)
        for (std::size_t i = 0; i < pages.size(); ++i)
            std::printf("  %-6zu %8.1f %8.1f %8.1f %8.1f %9.0f\n", i + 1, pages[i].raster, pages[i].layout,
                        pages[i].html, pages[i].png, static_cast<double>(pages[i].pngBytes) / 1024.0);
    std::vector<double> sizes;
    for (const StageTimes& page : pages)
        sizes.push_back(static_cast<double>(page.pngBytes) / 1024.0);
    std::printf("  %-6s %8.1f %8.1f %8.1f %8.1f %9.0f\n", "median", column(&StageTimes::raster),
                column(&StageTimes::layout), column(&StageTimes::html), column(&StageTimes::png),
                median(sizes));
}

// One document's line of the summary table.
struct SummaryRow {
    std::string name;
    int pages = 0;
    std::vector<Contender> contenders;
};

// The machine's limit for a conversion with `threads` page threads: the processor time of the whole
// work done in one thread (every stage of every page, and the set-up), spread evenly over the threads
// that the cores can run at once.
double machineLimit(const std::vector<Contender>& contenders, int threads) {
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return contenders[kLumarchNoThreads].medianCpu() / std::max(1, std::min(threads, cores));
}

void printWhole(const std::vector<Contender>& contenders, int pages) {
    const double perPage = 1.0 / std::max(pages, 1);
    std::printf("  %-18s %10s %10s %10s %12s %10s\n", "whole document", "wall ms", "cpu ms", "ms/page",
                "cpu ms/page", "peak MB");
    for (const Contender& contender : contenders) {
        if (contender.runs.empty()) continue;
        std::printf(
            "  %-18s %s %s %s %s %s%s\n", contender.name.c_str(),
            figure(contender.medianWall(), 0, 10).c_str(), figure(contender.medianCpu(), 0, 10).c_str(),
            figure(contender.medianWall() * perPage, 1, 10).c_str(),
            figure(contender.medianCpu() * perPage, 1, 12).c_str(),
            figure(contender.anySucceeded() ? static_cast<double>(contender.peakKb()) / 1024.0 : std::nan(""),
                   1, 10)
                .c_str(),
            contender.failureMark().c_str());
    }
    // Ratios of the medians, wall time and processor time; "-" where a side has no successful run.
    auto ratios = [&](const char* label, const Contender& ours, int threads) {
        const Contender& raw = contenders[kPdftoppmRaw];
        const Contender& png = contenders[kPdftoppmPng];
        std::printf("  %-22s wall: / pdftoppm raw %s, / pdftoppm -png %s, / the machine's limit %s; cpu: / "
                    "pdftoppm raw %s\n",
                    label, figure(ours.medianWall() / raw.medianWall(), 2, 0).c_str(),
                    figure(ours.medianWall() / png.medianWall(), 3, 0).c_str(),
                    threads > 0 ? figure(ours.medianWall() / machineLimit(contenders, threads), 2, 0).c_str()
                                : "-",
                    figure(ours.medianCpu() / raw.medianCpu(), 2, 0).c_str());
    };
    const std::string defaultLabel = "ratios: lumarch (" + std::to_string(defaultThreads()) + ")";
    ratios(defaultLabel.c_str(), contenders[kLumarch], defaultThreads());
    ratios("        1 thread", contenders[kLumarchOneThread], 1);
    ratios("        no threads", contenders[kLumarchNoThreads], 1);
    if (contenders.size() > kBaseline) ratios("        baseline", contenders[kBaseline], 0);
    std::printf(
        "  (the machine's limit: the processor time of the conversion in one thread, over the threads "
        "the cores run at once)\n");
}

// The table of every document: wall time per page, the ratios to pdftoppm raw and to the machine's
// limit with the default threads and with one, and peak memory.
void printSummary(const std::vector<SummaryRow>& rows) {
    if (rows.empty()) return;
    const int threads = defaultThreads();
    const bool baseline = rows.front().contenders.size() > kBaseline;
    std::printf("summary (wall ms per page; ratios of wall time; peak MB)\n");
    std::printf(
        "| document | pages | pdftoppm raw | lumarch %d | / pdftoppm | / limit | lumarch 1 | / pdftoppm | "
        "/ limit | peak MB %d | peak MB 1 | pdftoppm peak MB |%s\n",
        threads, threads, baseline ? " baseline | / pdftoppm | baseline peak MB |" : "");
    std::printf("|---|---|---|---|---|---|---|---|---|---|---|---|%s\n", baseline ? "---|---|---|" : "");
    for (const SummaryRow& row : rows) {
        const std::vector<Contender>& c = row.contenders;
        const double perPage = 1.0 / std::max(row.pages, 1);
        auto peak = [](const Contender& contender) {
            return contender.anySucceeded() ? static_cast<double>(contender.peakKb()) / 1024.0 : std::nan("");
        };
        const double raw = c[kPdftoppmRaw].medianWall();
        std::printf("| %s | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |", row.name.c_str(),
                    row.pages, figure(raw * perPage, 1, 0).c_str(),
                    figure(c[kLumarch].medianWall() * perPage, 1, 0).c_str(),
                    figure(c[kLumarch].medianWall() / raw, 2, 0).c_str(),
                    figure(c[kLumarch].medianWall() / machineLimit(c, threads), 2, 0).c_str(),
                    figure(c[kLumarchOneThread].medianWall() * perPage, 1, 0).c_str(),
                    figure(c[kLumarchOneThread].medianWall() / raw, 2, 0).c_str(),
                    figure(c[kLumarchOneThread].medianWall() / machineLimit(c, 1), 2, 0).c_str(),
                    figure(peak(c[kLumarch]), 1, 0).c_str(), figure(peak(c[kLumarchOneThread]), 1, 0).c_str(),
                    figure(peak(c[kPdftoppmRaw]), 1, 0).c_str());
        if (baseline)
            std::printf(" %s | %s | %s |", figure(c[kBaseline].medianWall() * perPage, 1, 0).c_str(),
                        figure(c[kBaseline].medianWall() / raw, 2, 0).c_str(),
                        figure(peak(c[kBaseline]), 1, 0).c_str());
        std::printf("\n");
    }
}

int runBenchmark(int argc, char* argv[]) {
    int dpi = 150;
    int runs = 5;
    bool perPage = false, memory = false, defaults = true, stages = true, png = false;
    std::string work, baseline, only;
    std::vector<std::string> inputs;
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-r" && i + 1 < argc)
            dpi = std::atoi(argv[++i]);
        else if (argument == "-n" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--work" && i + 1 < argc)
            work = argv[++i];
        else if (argument == "--baseline" && i + 1 < argc)
            baseline = fs::absolute(argv[++i]).string();
        else if (argument == "--per-page")
            perPage = true;
        else if (argument == "--memory")
            memory = true;
        else if (argument == "--no-defaults")
            defaults = false;
        else if (argument == "--no-stages")
            stages = false;
        else if (argument == "--png")
            png = true;
        else if (argument == "--only" && i + 1 < argc)
            only = argv[++i];
        else
            inputs.push_back(fs::absolute(argument).string());
    }
    if (work.empty()) {
        char pattern[] = "/tmp/lumarch-bench-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return 1;
        work = pattern;
    }
    fs::create_directories(work);
    std::vector<std::string> pdfs;
    if (defaults)
        for (const BenchDocument& document : defaultBenchDocuments()) {
            if (!only.empty() && ("," + only + ",").find("," + document.name + ",") == std::string::npos)
                continue;
            const std::string path = work + "/" + document.name + ".pdf";
            if (!writeBenchDocument(document, path)) return 1;
            pdfs.push_back(path);
        }
    pdfs.insert(pdfs.end(), inputs.begin(), inputs.end());

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("resolution %d dpi, %d runs, %u cores, load average %.1f\n\n", dpi, runs,
                std::max(1u, std::thread::hardware_concurrency()), load[0]);
    std::vector<SummaryRow> summary;
    for (const std::string& pdf : pdfs) {
        const int pages = pageCountOf(pdf);
        if (pages == 0) {
            std::printf("%s: cannot be opened\n\n", pdf.c_str());
            continue;
        }
        const std::string name = fs::path(pdf).stem().string();
        if (stages)
            printStages(name + " (" + std::to_string(pages) + " pages)", measureStages(pdf, dpi, runs),
                        perPage);
        else
            std::printf("%s (%d pages)\n", name.c_str(), pages);
        summary.push_back({name, pages, measureWhole(pdf, work, dpi, runs, 0, baseline, png)});
        printWhole(summary.back().contenders, pages);
        std::printf("\n");
        std::fflush(stdout);
    }
    printSummary(summary);
    std::fflush(stdout);

    if (memory) {
        const BenchDocument longDocument = longBenchDocument();
        const std::string path = work + "/" + longDocument.name + ".pdf";
        if (!writeBenchDocument(longDocument, path)) return 1;
        std::printf("peak memory, %s.pdf (one run each)\n", longDocument.name.c_str());
        const std::vector<Contender> first = measureWhole(path, work, dpi, 1, 60, baseline, png);
        const std::vector<Contender> all =
            measureWhole(path, work, dpi, 1, longDocument.pages, baseline, png);
        auto peakMb = [](const Contender& contender) {
            return contender.anySucceeded() ? static_cast<double>(contender.peakKb()) / 1024.0 : std::nan("");
        };
        std::printf("  %-18s %12s %12s %8s %12s %12s\n", "", "60 pages MB", "600 pages MB", "growth",
                    "600: wall ms", "600: cpu ms");
        for (std::size_t i = 0; i < first.size(); ++i) {
            const double a = peakMb(first[i]);
            const double b = peakMb(all[i]);
            std::printf("  %-18s %s %s %s%% %s %s%s%s\n", first[i].name.c_str(), figure(a, 1, 12).c_str(),
                        figure(b, 1, 12).c_str(), figure((b / a - 1) * 100, 1, 7).c_str(),
                        figure(all[i].medianWall(), 0, 12).c_str(), figure(all[i].medianCpu(), 0, 12).c_str(),
                        first[i].failureMark("60 pages").c_str(), all[i].failureMark("600 pages").c_str());
        }
        std::printf("  lumarch / pdftoppm -png peak at 600 pages = %s\n",
                    figure(peakMb(all[kLumarch]) / peakMb(all[kPdftoppmPng]), 2, 0).c_str());
        if (all.size() > kBaseline)
            std::printf("  lumarch / baseline peak at 600 pages = %s (goal <= 1.5)\n",
                        figure(peakMb(all[kLumarch]) / peakMb(all[kBaseline]), 2, 0).c_str());
    }
    return 0;
}

// ---------------------------------------------------------------- a folder of small PDFs

// What the page hears of a run, without a window: whether every file succeeded. The run calls it
// from its worker thread, and it is read once the run has been waited for.
class QuietRunEvents final : public RunEvents {
  public:
    bool allSucceeded = true;

    void runStarted(const std::vector<std::int64_t>&) override {}
    void rowReached(int) override {}
    void fileStarted(int, int, const std::string&) override {}
    void pagesPlanned(int, int, int) override {}
    void pageFinished(int) override {}
    void fileFinished(int, int, const RunOutcome& outcome) override {
        allSucceeded = allSucceeded && std::string(outcome.status) == RunText::kStatusSucceed;
    }
    void logNotWritten(const std::string&, const std::string&) override {}
    void destinationNotWritten(const std::string&, const std::string&) override { allSucceeded = false; }
    void runEnded(const RunSummary&) override {}
};

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

// "batch-run LIST FOLDER WORKER [DPI]": converts every PDF listed in LIST through the conversion run
// of the program, into FOLDER (destination mode), each in a worker process started from WORKER. Exits
// with 0 when every file says "Succeed".
int convertListThroughRun(const std::string& list, const std::string& folder, const std::string& worker,
                          int dpi) {
    JobList jobs;
    for (const std::string& pdf : readLines(list))
        if (!jobs.AddPdfFile(pdf)) return 1;
    RunRequest request; // every setting its default, no log, no after-action
    request.outputPlace = OutputPlace::Destination;
    request.destination = folder;
    request.options.dpi = dpi;
    request.rows = jobs.jobs();
    ChildProcessConverterInvoker invoker(worker);
    ConversionRun run(invoker);
    QuietRunEvents events;
    run.start(request, events);
    run.waitForIdle();
    return events.allSucceeded ? 0 : 1;
}

// "pdftoppm-each LIST FOLDER [DPI]": pdftoppm -r DPI once per listed PDF, one after another, as the
// run starts its workers. Exits with 0 when every one did.
int pdftoppmEach(const std::string& list, const std::string& folder, int dpi) {
    int index = 0;
    for (const std::string& pdf : readLines(list)) {
        const std::string out = freshFolder(folder + "/" + std::to_string(++index));
        const ChildRun run = runChild({kPdftoppm, "-r", std::to_string(dpi), pdf, out + "/p"}, {});
        if (run.status != 0) return 1;
    }
    return 0;
}

// The pages of each large file of a mixed folder (--large).
constexpr int kLargeFilePages = 60;

// "batch": writes `files` small PDFs (one to three pages, of the generated kinds) and converts the
// folder through the conversion run with the real worker, and with pdftoppm once per file, taking
// turns, `runs` times.
int batchBenchmark(int argc, char* argv[]) {
    int dpi = 150, runs = 3, files = 300, pagesPerFile = 0, large = 0;
    std::string work, worker;
    const std::vector<std::string> knownKinds = {"report", "manual", "math", "mixed", "drawing",
                                                 "photos", "slides", "scan", "card"};
    std::vector<std::string> kinds(knownKinds.begin(), knownKinds.end() - 1); // all but "card"
    for (int i = 2; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "-r" && i + 1 < argc)
            dpi = std::atoi(argv[++i]);
        else if (argument == "-n" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--files" && i + 1 < argc)
            files = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--pages" && i + 1 < argc)
            pagesPerFile = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--large" && i + 1 < argc)
            large = std::max(0, std::atoi(argv[++i]));
        else if (argument == "--work" && i + 1 < argc)
            work = fs::absolute(argv[++i]).string();
        else if (argument == "--worker" && i + 1 < argc)
            worker = fs::absolute(argv[++i]).string();
        else if (argument == "--kinds" && i + 1 < argc) {
            kinds.clear();
            std::string list = argv[++i];
            for (std::size_t at = 0; at <= list.size();) {
                const std::size_t comma = std::min(list.find(',', at), list.size());
                if (comma > at) kinds.push_back(list.substr(at, comma - at));
                at = comma + 1;
            }
        } else {
            std::fprintf(stderr, "batch: unknown option %s\n", argument.c_str());
            return 2;
        }
    }
    const fs::path self = selfPath();
    if (worker.empty()) {
        for (const fs::path& candidate : {self.parent_path() / "corvaset-worker",
                                          self.parent_path().parent_path() / "converter/corvaset-worker",
                                          self.parent_path().parent_path() / "bin/corvaset-worker"})
            if (fs::exists(candidate)) {
                worker = candidate.string();
                break;
            }
    }
    if (worker.empty() || !fs::exists(worker)) {
        std::fprintf(stderr, "batch: corvaset-worker not found; give it with --worker\n");
        return 1;
    }
    if (work.empty()) {
        char pattern[] = "/tmp/lumarch-batch-XXXXXX";
        if (mkdtemp(pattern) == nullptr) return 1;
        work = pattern;
    }
    // One document of each kind and length, copied under as many names as there are files.
    const std::string in = work + "/in";
    fs::create_directories(in);
    std::string listText;
    int pages = 0;
    for (int i = 0; i < files; ++i) {
        const std::string& kind = kinds[static_cast<std::size_t>(i) % kinds.size()];
        // The large files of a mixed folder come every files/large places, the first one first.
        const bool isLarge =
            large > 0 && i % std::max(1, files / large) == 0 && i / std::max(1, files / large) < large;
        const int length = isLarge            ? kLargeFilePages
                           : pagesPerFile > 0 ? pagesPerFile
                                              : 1 + (i / static_cast<int>(kinds.size())) % 3;
        const std::string source = in + "/" + kind + "-" + std::to_string(length) + ".source";
        if (std::find(knownKinds.begin(), knownKinds.end(), kind) == knownKinds.end()) {
            std::fprintf(stderr, "batch: unknown kind %s\n", kind.c_str());
            return 2;
        }
        if (!fs::exists(source) && !writeBenchDocument({kind, length}, source)) return 1;
        char name[64];
        std::snprintf(name, sizeof name, "/%03d-%s.pdf", i + 1, kind.c_str());
        std::error_code error;
        fs::copy_file(source, in + name, fs::copy_options::overwrite_existing, error);
        listText += in + name + "\n";
        pages += length;
    }
    std::ofstream(work + "/list.txt") << listText;

    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    std::printf("batch: %d PDFs, %d pages, %d dpi, %d runs, load average %.1f\n", files, pages, dpi, runs,
                load[0]);
    std::vector<Contender> contenders = {{"lumarch run", {}}, {"pdftoppm each", {}}};
    for (int run = 0; run < runs; ++run)
        for (std::size_t which = 0; which < contenders.size(); ++which) {
            const std::string out = freshFolder(work + "/out");
            std::vector<std::string> arguments =
                which == 0 ? std::vector<std::string>{self.string(), "batch-run", work + "/list.txt",
                                                      out,           worker,      std::to_string(dpi)}
                           : std::vector<std::string>{self.string(), "pdftoppm-each", work + "/list.txt", out,
                                                      std::to_string(dpi)};
            contenders[which].runs.push_back(runChild(arguments, {}));
        }
    std::error_code error;
    fs::remove_all(work + "/out", error);
    std::printf("  %-18s %10s %10s %12s %12s %10s\n", "whole folder", "wall ms", "cpu ms", "wall ms/file",
                "cpu ms/file", "peak MB");
    for (const Contender& contender : contenders)
        std::printf(
            "  %-18s %s %s %s %s %s%s\n", contender.name.c_str(),
            figure(contender.medianWall(), 0, 10).c_str(), figure(contender.medianCpu(), 0, 10).c_str(),
            figure(contender.medianWall() / files, 1, 12).c_str(),
            figure(contender.medianCpu() / files, 1, 12).c_str(),
            figure(contender.anySucceeded() ? static_cast<double>(contender.peakKb()) / 1024.0 : std::nan(""),
                   1, 10)
                .c_str(),
            contender.failureMark().c_str());
    std::printf("  ratio lumarch run / pdftoppm each: wall %s, cpu %s (goal, wall: <= 1.0)\n",
                figure(contenders[0].medianWall() / contenders[1].medianWall(), 2, 0).c_str(),
                figure(contenders[0].medianCpu() / contenders[1].medianCpu(), 2, 0).c_str());
    return 0;
}

int writeDocuments(const std::string& folder) {
    fs::create_directories(folder);
    std::vector<BenchDocument> documents = defaultBenchDocuments();
    documents.push_back(longBenchDocument());
    for (const BenchDocument& document : documents)
        if (!writeBenchDocument(document, folder + "/" + document.name + ".pdf")) return 1;
    return 0;
}

// "links": what faithful pages make of each PDF's links and outline, converting all its pages.
int linkCounts(int argc, char* argv[]) {
    const EngineConfig config(std::string(), true);
    const std::pair<LinkDrop, const char*> reasons[] = {
        {LinkDrop::OutsideRange, "outside the range"},
        {LinkDrop::Scheme, "other scheme"},
        {LinkDrop::OtherAction, "other action"},
        {LinkDrop::BadDestination, "bad destination"},
        {LinkDrop::NoAction, "no action"},
        {LinkDrop::TooMany, "too many"},
    };
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        PdfDocument document(argv[i]);
        if (!document.ok()) {
            std::printf("%s: cannot be opened\n", argv[i]);
            failed = 1;
            continue;
        }
        const auto start = std::chrono::steady_clock::now();
        const DocumentNavigation navigation = readNavigation(document, 1, document.pageCount());
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::size_t addresses = 0;
        for (const auto& [page, links] : navigation.links)
            for (const PageLink& link : links)
                addresses += link.target.kind == LinkTarget::Kind::Address ? 1 : 0;
        std::printf("%s: %d pages, title \"%s\", read in %.1f ms\n", argv[i], document.pageCount(),
                    navigation.title.c_str(), ms);
        std::printf("  links made %zu (to pages %zu, to addresses %zu)\n", navigation.counts.made,
                    navigation.counts.made - addresses, addresses);
        for (const auto& [reason, name] : reasons) {
            const auto found = navigation.counts.dropped.find(reason);
            std::printf("  dropped, %s: %zu\n", name,
                        found == navigation.counts.dropped.end() ? 0 : found->second);
        }
        int deepest = 0;
        for (const OutlineEntry& entry : navigation.outline.entries)
            deepest = std::max(deepest, entry.depth + 1);
        std::printf("  outline entries %zu, %d levels%s\n", navigation.outline.entries.size(), deepest,
                    navigation.outline.cut ? ", cut" : "");
    }
    return failed;
}

} // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "convert") return converterMain(argc - 1, argv + 1);
    if (mode == "documents" && argc == 3) return writeDocuments(argv[2]);
    if (mode == "run") return runBenchmark(argc, argv);
    if (mode == "batch") return batchBenchmark(argc, argv);
    if (mode == "links" && argc > 2) return linkCounts(argc, argv);
    if (mode == "batch-run" && (argc == 5 || argc == 6))
        return convertListThroughRun(argv[2], argv[3], argv[4], argc == 6 ? std::atoi(argv[5]) : 150);
    if (mode == "pdftoppm-each" && (argc == 4 || argc == 5))
        return pdftoppmEach(argv[2], argv[3], argc == 5 ? std::atoi(argv[4]) : 150);
    std::fprintf(
        stderr,
        "usage: lumarch_bench documents DIR | convert PDF FOLDER [options] | run [options] [PDF...] | batch "
        "[options] | links PDF...\n");
    return 2;
}
