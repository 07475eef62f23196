// vestra-batch-bench --export PATH --root DIR [--count N]
// Times vestra-export --all over the sample catalog, then over the sample catalog grown by N
// generated small data sets (200 unless given), and prints the time per data set. DIR is
// replaced; the operator is the sample's operator 10.
#include "SampleEnvironment.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

int Usage() {
    std::cerr << "usage: vestra-batch-bench --export PATH --root DIR [--count N]\n";
    return 2;
}

std::string Quoted(const std::string &text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the batch into root/out-<label>; the seconds it took.
double TimeBatch(const std::string &exe, const std::string &root, const std::string &label) {
    const std::string out = root + "/out-" + label;
    const std::string command =
        "VESTRA_ROOT=" + Quoted(root) +
        " VESTRA_PASSWORD=" + Quoted(vestra::sample::SampleOperatorPassword) + " " + Quoted(exe) +
        " --operator " + std::to_string(vestra::sample::SampleOperatorCode) + " --all --out-dir " +
        Quoted(out) + " >/dev/null 2>&1 </dev/null";
    const auto start = std::chrono::steady_clock::now();
    const int raw = std::system(command.c_str());
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (status != 0 && status != 1)
        std::cerr << label << ": exit status " << status << "\n";
    return took.count();
}

void Report(const std::string &label, std::size_t dataSets, double seconds) {
    std::printf("%-10s %4zu data sets  %7.2f s  %6.3f s per data set\n", label.c_str(), dataSets,
                seconds, seconds / static_cast<double>(dataSets));
}

} // namespace

int main(int argc, char **argv) {
    std::string exe;
    std::string root;
    int count = 200;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--export")
            exe = argv[i + 1];
        else if (arg == "--root")
            root = argv[i + 1];
        else if (arg == "--count")
            count = std::atoi(argv[i + 1]);
        else
            return Usage();
    }
    if (argc % 2 == 0 || exe.empty() || root.empty() || count < 1)
        return Usage();
    try {
        std::filesystem::remove_all(root);
        const auto env = vestra::sample::BuildSampleEnvironment(root);
        const std::size_t sampleSets = env.dataSets.size() + env.catalogSets.size();
        Report("sample", sampleSets, TimeBatch(exe, root, "sample"));
        vestra::sample::AddGeneratedDataSets(env, count);
        const std::size_t all = sampleSets + static_cast<std::size_t>(count);
        Report("generated", all, TimeBatch(exe, root, "generated"));
        return 0;
    } catch (const std::exception &e) {
        std::cerr << "vestra-batch-bench: " << e.what() << "\n";
        return 1;
    }
}
