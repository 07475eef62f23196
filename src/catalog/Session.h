#pragma once
#include "catalog/DataSetRecorder.h"

#include <functional>

namespace vestra {

class TDM;

// One run of a program that opens data sets one after another (each in a TDataSetScope): the
// operator logs on once, and the data module records every opening and release in the catalog
// and the status files.
class TSession {
public:
    using Step = std::function<bool(TDM &)>;

    // The catalog recorder is installed for the session's lifetime.
    explicit TSession(TDM &dm);
    ~TSession();
    TSession(const TSession &) = delete;
    TSession &operator=(const TSession &) = delete;

    // Runs `logOn` the first time only and remembers its answer: a refusal is not asked again.
    bool LogOn(const Step &logOn);
    bool LoggedOn() const noexcept { return state_ == State::LoggedOn; }

    TDM &DataModule() const noexcept { return dm_; }

private:
    enum class State { NotAsked, LoggedOn, Refused };
    TDM &dm_;
    TRecorderInstall recorder_;
    State state_ = State::NotAsked;
};

} // namespace vestra
