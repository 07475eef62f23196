#pragma once
#include "batch/BatchRun.h"

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vestra {

class TDM;

// Helper processes that export batch jobs at the same time, each data set in one of them only.
// They are forked before the logon, while the database engine has not started in this process;
// after the logon each adopts the operator (catalog/Logon.h AdoptLogon) on connections of its
// own, through the engine's shared mode, and never logs on or off itself: the run keeps one
// logon entry, the parent's. A terminating signal to the parent stops them first; a helper
// whose parent ends is stopped as well, and each removes its own temporary file.
class TBatchWorkers {
public:
    // Forks count helpers; nothing of the database may have been used in this process yet.
    TBatchWorkers(TDM &dm, const TBatchOptions &options,
                  const std::map<std::string, std::string> &passwords, int count);
    // Ends the helpers still running (stopped when the jobs were not all handed out).
    ~TBatchWorkers();
    TBatchWorkers(const TBatchWorkers &) = delete;
    TBatchWorkers &operator=(const TBatchWorkers &) = delete;

    // After the parent's logon: hands each helper the operator. The number of helpers that took
    // it; the messages of those that could not go to problems.
    std::size_t Start(std::string &problems);

    // Runs the jobs on the helpers that started, calling done(job index, line) as each ends
    // (outcome, rows, file and message filled). Returns the indexes of jobs never handed out
    // because every helper had ended: the caller runs them itself.
    using Done = std::function<void(std::size_t, TBatchLine &&)>;
    std::vector<std::size_t> Run(const std::vector<TBatchJob> &jobs, const Done &done);

private:
    struct Worker;
    std::vector<Worker> workers_;
    struct Stopper;
    std::unique_ptr<Stopper> stopper_;
};

} // namespace vestra
