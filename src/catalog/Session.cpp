#include "catalog/Session.h"

#include "DataModule/SettingsStores.h"

namespace vestra {

TSession::TSession(TDM &dm) : dm_(dm), recorder_(dm) {}

TSession::~TSession() = default;

bool TSession::LogOn(const Step &logOn) {
    if (state_ != State::NotAsked)
        return state_ == State::LoggedOn;
    state_ = !logOn || logOn(dm_) ? State::LoggedOn : State::Refused;
    // The catalog's optional columns follow the system database's version; a start-up that read
    // the operator settings has it already.
    if (state_ == State::LoggedOn && SysDbVersion == TSysDbVersion{})
        GetSysDbVersion(dm_);
    return state_ == State::LoggedOn;
}

} // namespace vestra
