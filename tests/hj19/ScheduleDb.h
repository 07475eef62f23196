#pragma once
// A data set in a temporary folder, made with the project's sample builder, opened through the
// process's data module; dialogs are recorded.
#include "DataModule/DM.h"
#include "FakeDialogs.h"
#include "Schema.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vestra::test {

class ScheduleDb : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates tlacc.fdb with one ACCDEF1 row (fiscal year from 1 April of fiscalStartYear) and
    // the accounts 101 建物, 102 器具備品 and 103 ソフトウェア.
    void MakeDataSet(sample::DataSchema schema = sample::DataSchema::Current,
                     int fiscalStartYear = 2024, int fractionRule = 0);
    // Runs statements on the data set through a separate attachment, committed.
    void Exec(const std::vector<std::string> &statements);
    // Inserts one asset; `columns` and `values` continue the column and value lists.
    void AddAsset(int rec, const std::string &kanri, const std::string &kcode, int gshouhou,
                  const std::string &syutodate, const std::string &columns = "",
                  const std::string &values = "");
    // Connects the data set and loads AccInf.
    void Open();

    std::string DataDir() const { return (root_ / "data").string(); }
    std::string DataDb() const { return DataDir() + "/tlacc.fdb"; }

    TempDir root_{"hj19-test"};
    FakeDialogs dialogs_;
    std::unique_ptr<TDM> dm_;

private:
    std::string savedRoot_;
    bool hadRoot_ = false;
};

// The text of the saved bytes, UTF-8.
std::string DocumentText(const std::string &cp932Bytes);
// Does an XML parser read the whole file without an error?
bool IsWellFormedFile(const std::string &path);

} // namespace vestra::test
