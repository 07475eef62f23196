#include "catalog/Session.h"

namespace vestra {

TSession::TSession(TDM &dm) : dm_(dm), recorder_(dm) {}

TSession::~TSession() = default;

bool TSession::LogOn(const Step &logOn) {
    if (state_ == State::NotAsked)
        state_ = !logOn || logOn(dm_) ? State::LoggedOn : State::Refused;
    return state_ == State::LoggedOn;
}

} // namespace vestra
