#pragma once
// A temporary installation for the data module tests: system and data folders with real
// databases, the log folder, recorded dialogs, and the one data module of the process.
#include "DataModule/DM.h"
#include "DataModule/DbErrorReport.h"
#include "FakeDialogs.h"
#include "TempDir.h"
#include "appinfo/SystemDef.h"
#include "util/Cp932.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace vestra::test {

std::string ReadLog(const TempDir &root);
// Creates the system database tlaccdef.fdb in `folder` / the data database tlacc.fdb.
void MakeSystemDatabase(const std::string &folder);
void MakeDataDatabase(const std::string &folder);
// Runs statements as written on a database through a separate embedded attachment (":" inside
// procedure bodies is PSQL, not a parameter).
void Exec(const std::string &database, const std::vector<std::string> &statements);

class DmTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string SystemDir() const { return (root_ / "system").string(); }
    std::string DataDir() const { return (root_ / "data1").string(); }
    std::string DataDb() const { return DataDir() + "/tlacc.fdb"; }
    std::string Log() const { return ReadLog(root_); }

    TempDir root_{"dm-test"};
    FakeDialogs dialogs_;
    int terminateRequests_ = 0;
    std::unique_ptr<TDM> dm_;

private:
    TSystemDef saved_;
    std::uint8_t savedKind_ = 0;
};

} // namespace vestra::test
