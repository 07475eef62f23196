#pragma once
// Runs the export program as the sample's operator on a sample environment, the way a user's
// shell would. The including test target defines VESTRA_EXPORT_EXE.
#include "SampleEnvironment.h"
#include "TempDir.h"

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace vestra::test {

struct CommandRun {
    int status = -1;
    std::string out;
    std::string err;
};

// VESTRA_ROOT is root; standard output is captured, standard error kept in a file of root.
inline CommandRun RunSampleExport(const std::string &root, const std::string &args) {
    const std::string errFile = root + "/stderr.txt";
    const std::string cmd =
        "VESTRA_ROOT='" + root + "' VESTRA_PASSWORD='" + sample::SampleOperatorPassword +
        "' '" VESTRA_EXPORT_EXE "' --operator " + std::to_string(sample::SampleOperatorCode) + " " +
        args + " 2>'" + errFile + "' </dev/null";
    CommandRun run;
    FILE *p = ::popen(cmd.c_str(), "r");
    if (!p)
        return run;
    char buf[512];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
        run.out.append(buf, n);
    const int raw = ::pclose(p);
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.err = ReadFileBytes(errFile);
    return run;
}

} // namespace vestra::test
