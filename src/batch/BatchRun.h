#pragma once
#include "batch/BatchExport.h"

#include <map>
#include <memory>
#include <string>

namespace vestra {

class TDM;

// One data set of a batch as the process that exports it sees it.
struct TBatchJob {
    std::string code;
    std::string folder;
    std::string file; // the file to write in the output folder
};

// Exports batch jobs one after another on the data module's session, in this process. While it
// lives, everything said goes into the current job's message and questions take their default
// answer; the data password is answered from the password file.
class TBatchExporter {
public:
    TBatchExporter(TDM &dm, const TBatchOptions &options,
                   const std::map<std::string, std::string> &passwords);
    ~TBatchExporter();
    TBatchExporter(const TBatchExporter &) = delete;
    TBatchExporter &operator=(const TBatchExporter &) = delete;

    // Fills the outcome, rows, file and message of line; the rest of it is the caller's. Never
    // throws for a data set's own failure.
    void Export(const TBatchJob &job, TBatchLine &line);

    // What was said outside a job (adopting the logon), taken.
    std::string TakeMessages();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vestra
