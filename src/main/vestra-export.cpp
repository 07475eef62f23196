// vestra-export --operator CODE --data DATA_FOLDER --out FILE [--function-id N] [--host HOST]
// Writes the intermediate file of one data set without the wizard, after the wizard's logon and
// checks. The operator's password comes from VESTRA_PASSWORD, the data password from
// VESTRA_DATA_PASSWORD, each else asked on the terminal without echo: never on the command line.
// Exit status: 0 written, 1 notice (no depreciable assets), 2 failure or refusal. Messages go to
// standard error in UTF-8.
#include "DataModule/DM.h"
#include "catalog/HeadlessLogon.h"
#include "catalog/OpenChecks.h"
#include "hj19/ExportRun.h"

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

namespace {

constexpr const char *kUsage =
    "usage: vestra-export --operator CODE --data DATA_FOLDER --out FILE "
    "[--function-id N] [--host HOST]\n"
    "  The operator's password is read from VESTRA_PASSWORD and the data password from\n"
    "  VESTRA_DATA_PASSWORD; without them both are asked on the terminal without echo.\n"
    "  Exit status: 0 written, 1 notice (nothing to export), 2 failure or refusal.\n";

int Usage() {
    std::cerr << kUsage;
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

// The target version of this build: data sets of an older version are refused.
constexpr const char *kRequiredDataVersion = "14.0.0";

} // namespace

int main(int argc, char **argv) {
    // Before any thread exists: SIGINT and SIGTERM then go to the thread that removes the logon.
    vestra::HeadlessLogon::InstallSignalCleanup();
    vestra::THeadlessExportOptions options;
    std::string operatorCode;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (i + 1 >= argc)
            return Usage();
        const std::string value = argv[++i];
        if (arg == "--data")
            options.dataFolder = value;
        else if (arg == "--out")
            options.exportFile = value;
        else if (arg == "--host")
            options.host = value;
        else if (arg == "--operator")
            operatorCode = value;
        else if (arg != "--function-id" || !ParseInt(value, options.functionId))
            return Usage();
    }
    if (options.dataFolder.empty() || options.exportFile.empty() || operatorCode.empty())
        return Usage();
    vestra::TDM dm;
    // Declared after the data module: the logon entry is deleted while the module still exists.
    vestra::HeadlessLogon logon(dm);
    vestra::HeadlessDataPasswordPrompt dataPassword;
    vestra::TOpenChecks checks;
    checks.BeforeConnect = [&](vestra::TDM &) {
        vestra::HeadlessLogon::PrepareEnvironment();
        return logon.LogOn(operatorCode);
    };
    checks.AfterInfo = [&](vestra::TDM &m) {
        return vestra::CheckOpenedDataSet(m, dataPassword, kRequiredDataVersion);
    };
    const int code = vestra::RunHeadlessExport(options, checks);
    if (code == 0)
        std::cout << options.exportFile << std::endl;
    return code;
}
