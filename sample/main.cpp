// vestra-sample: builds the sample environment of an installed source product under a root
// folder, or a benchmark data set.
#include "SampleEnvironment.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

int Usage() {
    std::cerr << "usage: vestra-sample --root DIR\n"
                 "       vestra-sample --benchmark N --folder DIR\n";
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    std::string root;
    std::string folder;
    int benchmark = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) {
            return Usage();
        }
        if (arg == "--root") {
            root = argv[++i];
        } else if (arg == "--folder") {
            folder = argv[++i];
        } else if (arg == "--benchmark") {
            benchmark = std::atoi(argv[++i]);
        } else {
            return Usage();
        }
    }
    try {
        if (benchmark > 0 && !folder.empty()) {
            vestra::sample::BuildBenchmarkDataSet(folder, benchmark);
            std::cout << folder << ": " << benchmark << " assets\n";
            return 0;
        }
        if (root.empty()) {
            return Usage();
        }
        const auto env = vestra::sample::BuildSampleEnvironment(root);
        std::cout << "system database " << env.layout.systemDatabase << "\n";
        for (const auto &d : env.dataSets) {
            std::cout << d.folder << "  " << d.name << "  (" << d.assetCount << " assets)\n";
        }
        return 0;
    } catch (const std::exception &e) {
        std::cerr << "vestra-sample: " << e.what() << "\n";
        return 1;
    }
}
