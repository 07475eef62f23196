// vestra-export --data DATA_FOLDER --out FILE [--function-id N] [--host HOST]
// Writes the intermediate file of one data set without the wizard. Exit status: 0 written,
// 1 notice (no depreciable assets), 2 failure. Messages go to standard error in UTF-8.
#include "DataModule/DM.h"
#include "hj19/ExportRun.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

namespace {

int Usage() {
    std::cerr << "usage: vestra-export --data DATA_FOLDER --out FILE [--function-id N] "
                 "[--host HOST]\n";
    return 2;
}

bool ParseInt(const std::string &text, int &value) {
    char *end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || v < 0 || v > 1000000)
        return false;
    value = static_cast<int>(v);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    vestra::THeadlessExportOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        if (arg == "--data")
            options.dataFolder = value;
        else if (arg == "--out")
            options.exportFile = value;
        else if (arg == "--host")
            options.host = value;
        else if (arg != "--function-id" || !ParseInt(value, options.functionId))
            return Usage();
    }
    if (options.dataFolder.empty() || options.exportFile.empty())
        return Usage();
    vestra::TDM dm;
    const int code = vestra::RunHeadlessExport(options);
    if (code == 0)
        std::cout << options.exportFile << std::endl;
    return code;
}
