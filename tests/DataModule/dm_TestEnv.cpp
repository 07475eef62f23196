#include "dm_TestEnv.h"

#include "Schema.h"
#include "fb/Fb.h"

namespace vestra::test {

std::string ReadLog(const TempDir &root) {
    const auto path = root / "log" / "ErrFbAccess.log";
    if (!std::filesystem::exists(path))
        return {};
    return FromCp932(ReadFileBytes(path));
}

void Exec(const std::string &database, const std::vector<std::string> &statements) {
    sample::RunStatements(database, statements);
}

void MakeSystemDatabase(const std::string &folder) {
    std::filesystem::create_directories(folder);
    sample::CreateSystemDatabase(folder + "/tlaccdef.fdb");
}

void MakeDataDatabase(const std::string &folder) {
    std::filesystem::create_directories(folder);
    sample::CreateDataDatabase(folder + "/tlacc.fdb");
}

void DmTest::SetUp() {
    saved_ = AppEnvironment;
    savedKind_ = LocationKind;
    ResetDbErrorFatalForTests();
    SetTerminateRequest([this] { ++terminateRequests_; });
    std::filesystem::create_directories(root_ / "log");
    AppEnvironment.LogDir = (root_ / "log").string();
    AppEnvironment.SystemDataDir = SystemDir();
    AppEnvironment.DataPath = DataDir();
    AppEnvironment.DbUser = "SYSDBA";
    AppEnvironment.DbPassword = "";
    AppEnvironment.HostName = "";
    AppEnvironment.ComputerName = "PC01";
    AppEnvironment.OperatorCode = 10;
    LocationKind = 0;
    MakeSystemDatabase(SystemDir());
    MakeDataDatabase(DataDir());
    dm_ = std::make_unique<TDM>();
}

void DmTest::TearDown() {
    dm_.reset();
    SetTerminateRequest(nullptr);
    ResetDbErrorFatalForTests();
    DataVerifyHook = nullptr;
    AppEnvironment = saved_;
    LocationKind = savedKind_;
}

} // namespace vestra::test
