// vestra-bench [--work DIR] [--sizes 1000,10000,100000] [--reuse] [--export-only]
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
#include "util/Wareki.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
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

std::vector<int> ParseSizes(const std::string &text) {
    std::vector<int> sizes;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        sizes.push_back(std::stoi(item));
    return sizes;
}

} // namespace

int main(int argc, char **argv) {
    std::string work = (std::filesystem::temp_directory_path() / "vestra-bench").string();
    std::vector<int> sizes = {1000, 10000, 100000};
    bool reuse = false;
    bool exportOnly = false; // no phase breakdown: for a profiler's view of the export alone
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--reuse" || arg == "--export-only") {
            (arg == "--reuse" ? reuse : exportOnly) = true;
            continue;
        }
        if (i + 1 >= argc)
            break;
        if (arg == "--work")
            work = argv[i + 1];
        else if (arg == "--sizes")
            sizes = ParseSizes(argv[i + 1]);
        ++i;
    }
    try {
        ::setenv("VESTRA_ROOT", (work + "/root").c_str(), 0);
        vestra::AppEnvironment.DbUser = "SYSDBA";
        vestra::LoadDefaultEras();
        vestra::TDM dm;
        std::printf("%9s %9s %11s %11s %7s %12s %10s   %s\n", "assets", "rows", "export s",
                    "fetch s", "ratio", "file bytes", "peak MiB", "(DATA s / save s)");
        for (int n : sizes) {
            const std::string folder = work + "/set" + std::to_string(n);
            if (!reuse || !std::filesystem::exists(folder + "/tlacc.fdb")) {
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
