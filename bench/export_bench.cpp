// vestra-bench (options in its usage)
// For data sets of N generated assets over the six methods, measures in one process:
//  (a) the full export to a file (SYSTEM, BASIC, DATA, save), as the Finish button runs it;
//  (b) the bare fetch of the same six register queries through the same client layer;
// and prints both, their ratio and the peak resident memory.
#include "DataModule/AccInfo.h"
#include "DataModule/DM.h"
#include "SampleEnvironment.h"
#include "XMLSaveDoc/XmlSaveDoc.h"
#include "appinfo/SystemDef.h"
#include "hj19/ExportRun.h"
#include "hj19/HojinZeiGenka19DataMake.h"
#include "hj19/HojinZeiGenkaDataExport.h"
#include "ui/Dialogs.h"
#include "util/CommandLine.h"
#include "util/Wareki.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
}

double PeakMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // ru_maxrss is in KiB on Linux
}

// The six register statements, every row fetched and nothing converted.
long BareFetch(vestra::TDM &dm) {
    std::unique_ptr<vestra::TIBQuery> q = dm.CreateQuery(vestra::TDM::kAccDat, true);
    dm.IBTransactionDATSS.StartTransaction();
    long rows = 0;
    for (int code : {1, 2, 3, 5, 4, 6}) {
        q->SetSQL(vestra::SisanQueryText(code));
        if (code == 5) {
            q->ParamByName("KIKAN1").SetDate(vestra::AccInf.KISHU);
            q->ParamByName("KIKAN2").SetDate(vestra::AccInf.KIMATU);
        }
        for (q->Open(); !q->Eof(); q->Next())
            ++rows;
        q->Close();
    }
    dm.IBTransactionDATSS.Commit();
    return rows;
}

// Where the export's time goes: the same export done step by step, the DATA node (register read,
// rows, their file bytes) and the save (serializing, writing, flushing) timed apart.
struct Breakdown {
    double dataSeconds = 0, saveSeconds = 0;
};

Breakdown Phases(const std::string &out) {
    Breakdown b;
    vestra::THojinZeiGenkaDataExport exporter("", out, 0);
    vestra::CopyDataInfoToExporter(vestra::AccInf, exporter);
    vestra::TXmlSaveDoc doc("1.0", "Shift_JIS", "");
    exporter.SetSystemNode(doc);
    exporter.SetBasicNode(doc);
    auto t = Clock::now();
    exporter.SetDataNode(doc);
    b.dataSeconds = Seconds(t);
    t = Clock::now();
    doc.SaveToFile(out);
    b.saveSeconds = Seconds(t);
    return b;
}

struct Figures {
    Breakdown phases;
    double exportSeconds = 0, fetchSeconds = 0;
    long rows = 0;
    std::uintmax_t fileBytes = 0;
};

Figures Measure(vestra::TDM &dm, const std::string &folder, const std::string &out,
                bool exportOnly) {
    Figures f;
    if (!dm.fnAccDatConnected("", folder) || !vestra::fnGetAccInfo(dm))
        throw vestra::Exception("cannot open " + folder);
    vestra::AppEnvironment.DataPath = folder;
    BareFetch(dm); // warm the page cache for both measurements alike
    auto t = Clock::now();
    f.rows = BareFetch(dm);
    f.fetchSeconds = Seconds(t);
    vestra::THojinZeiGenkaDataExport exporter("", out, 0);
    exporter.ExportFile = out;
    vestra::CopyDataInfoToExporter(vestra::AccInf, exporter);
    t = Clock::now();
    if (vestra::ExportToFile(exporter) != vestra::TRunResult::Written)
        throw vestra::Exception("export failed");
    f.exportSeconds = Seconds(t);
    f.fileBytes = std::filesystem::file_size(out);
    if (!exportOnly)
        f.phases = Phases(out);
    dm.AccDatDisconnect(folder);
    return f;
}

vestra::TCommandLine CommandLine() {
    using vestra::TOptionValue;
    return vestra::TCommandLine(
        "vestra-bench",
        "Measures the full export of generated data sets against the bare fetch of the same rows "
        "and prints both, their ratio, the file size and the peak memory.",
        {
            {"--work", TOptionValue::Text, "DIR",
             "Where the data sets are built; default: vestra-bench in the temporary folder."},
            {"--sizes", TOptionValue::IntegerList, "N,N,...",
             "The numbers of assets of the data sets; default: 1000,10000,100000.", 1, 10000000},
            {"--keep", TOptionValue::None, "",
             "Keep the data sets afterwards; without it whatever this run made is removed."},
            {"--reuse", TOptionValue::None, "",
             "Use data sets kept by an earlier run instead of building them again; implies "
             "--keep."},
            {"--export-only", TOptionValue::None, "",
             "Skip the phase breakdown (for a profiler's view of the export alone)."},
        },
        {"[options]"}, "Exit status: 0 measured, 2 failure or wrong arguments.");
}

// Removes at scope end what this run made in the work folder: the whole folder when it made it,
// else only its own data sets and root, so that a folder given by hand loses nothing else.
class WorkFolder {
public:
    WorkFolder(std::filesystem::path path, bool keep)
        : path_(std::move(path)), keep_(keep), existed_(std::filesystem::exists(path_)) {}
    WorkFolder(const WorkFolder &) = delete;
    WorkFolder &operator=(const WorkFolder &) = delete;
    ~WorkFolder() {
        if (keep_)
            return;
        std::error_code ec;
        if (!existed_) {
            std::filesystem::remove_all(path_, ec);
            return;
        }
        for (const std::filesystem::path &p : made_)
            std::filesystem::remove_all(p, ec);
    }
    // `sub` of the work folder; `made` when this run (re)builds it, so it goes at the end.
    std::string Sub(const std::string &sub, bool made) {
        const std::filesystem::path p = path_ / sub;
        if (made)
            made_.push_back(p);
        return p.string();
    }
    const std::filesystem::path &path() const { return path_; }

private:
    std::filesystem::path path_;
    bool keep_;
    bool existed_;
    std::vector<std::filesystem::path> made_;
};

} // namespace

int main(int argc, char **argv) {
    vestra::TCommandLine commandLine = CommandLine();
    if (const std::optional<int> exit = commandLine.Parse(argc, argv))
        return *exit;
    const bool reuse = commandLine.Has("--reuse");
    const bool exportOnly = commandLine.Has("--export-only");
    const bool keep = reuse || commandLine.Has("--keep");
    const std::vector<long long> sizes = commandLine.Integers("--sizes", {1000, 10000, 100000});
    WorkFolder work(
        commandLine.Text("--work",
                         (std::filesystem::temp_directory_path() / "vestra-bench").string()),
        keep);
    std::fprintf(stderr, "vestra-bench: working in %s (%s)\n", work.path().c_str(),
                 keep ? "kept afterwards" : "removed afterwards; --keep keeps it");
    try {
        const std::string root = work.Sub("root", !std::filesystem::exists(work.path() / "root"));
        ::setenv("VESTRA_ROOT", root.c_str(), 0);
        vestra::AppEnvironment.DbUser = "SYSDBA";
        vestra::LoadDefaultEras();
        vestra::TDM dm;
        std::printf("%9s %9s %11s %11s %7s %12s %10s   %s\n", "assets", "rows", "export s",
                    "fetch s", "ratio", "file bytes", "peak MiB", "(DATA s / save s)");
        for (const long long size : sizes) {
            const int n = static_cast<int>(size);
            const std::string set = "set" + std::to_string(n);
            const bool build = !reuse || !std::filesystem::exists(work.path() / set / "tlacc.fdb");
            const std::string folder = work.Sub(set, build);
            if (build) {
                std::filesystem::remove_all(folder);
                vestra::sample::BuildBenchmarkDataSet(folder, n);
            }
            const Figures f = Measure(dm, folder, folder + "/out.xml", exportOnly);
            std::printf("%9d %9ld %11.3f %11.3f %7.2f %12ju %10.1f   (%.3f / %.3f)\n", n, f.rows,
                        f.exportSeconds, f.fetchSeconds, f.exportSeconds / f.fetchSeconds,
                        f.fileBytes, PeakMiB(), f.phases.dataSeconds, f.phases.saveSeconds);
            std::fflush(stdout);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vestra-bench: %s\n", e.what());
        return 2;
    }
    return 0;
}
