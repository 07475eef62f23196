#include "DataModule/ServerFiles.h"

#include "dm_TestEnv.h"
#include "fb/Fb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vestra {
namespace {
namespace fs = std::filesystem;
using test::Exec;

// Every call of FILEOPERATION, in order, as "MODE path1 path2".
std::vector<std::string> FileOperationCalls(const std::string &database) {
    fb::ConnectParams params;
    params.database = database;
    fb::Attachment attachment(params);
    fb::Transaction transaction(attachment);
    fb::Statement s(attachment, transaction);
    s.Prepare("SELECT MODE || ' ' || FILEPATH1 || ' ' || COALESCE(FILEPATH2, '') FROM "
              "FILEOP_CALLS ORDER BY N");
    s.Execute();
    std::vector<std::string> calls;
    while (s.Fetch())
        calls.push_back(s.FieldByIndex(0).AsString());
    transaction.Commit();
    return calls;
}

class ServerFilesTest : public test::DmTest {
protected:
    std::string SysDb() const { return SystemDir() + "/tlaccdef.fdb"; }

    // A server whose FILEOPERATION records its calls and answers each mode from a table.
    void RecordingServer(int copyAnswer) {
        Exec(SysDb(),
             {"CREATE TABLE FILEOP_CALLS (N INTEGER, MODE VARCHAR(10), FILEPATH1 VARCHAR(260), "
              "FILEPATH2 VARCHAR(260))",
              "CREATE TABLE FILEOP_ANSWERS (MODE VARCHAR(10), WBOOL INTEGER)",
              "INSERT INTO FILEOP_ANSWERS VALUES('FCOPY'," + std::to_string(copyAnswer) + ")",
              "INSERT INTO FILEOP_ANSWERS VALUES('FDEL',1)",
              "CREATE OR ALTER PROCEDURE FILEOPERATION (MODE VARCHAR(10), FILEPATH1 "
              "VARCHAR(260), FILEPATH2 VARCHAR(260)) RETURNS (WBOOL INTEGER) AS BEGIN "
              "INSERT INTO FILEOP_CALLS VALUES((SELECT COUNT(*) FROM FILEOP_CALLS), :MODE, "
              ":FILEPATH1, :FILEPATH2); "
              "WBOOL = COALESCE((SELECT WBOOL FROM FILEOP_ANSWERS A WHERE A.MODE = :MODE), 0); "
              "SUSPEND; END"});
    }
};

TEST_F(ServerFilesTest, BadModeOrBlankPathReturnsFalseWithoutAskingTheServer) {
    // The system database is not connected and cannot be: any attempt would be reported.
    AppEnvironment.SystemDataDir = (root_ / "nowhere").string();
    struct Case {
        const char *mode;
        const char *path1;
        const char *path2;
    };
    const Case cases[] = {
        {"fcopy", "/srv/data/a.fdb", ""},
        {"FCopy", "/srv/data/a.fdb", "   "},
        {"fexist", " ", ""},
        {"COPY", "/srv/a", "/srv/b"},
        {"", "/srv/a", ""},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(ServerFileOperation(*dm_, c.mode, c.path1, c.path2)) << c.mode;
    EXPECT_TRUE(dialogs_.shown.empty());
    EXPECT_FALSE(dm_->IBDatabaseDEF.Connected());
}

TEST_F(ServerFilesTest, MoveOnTheServerDeletesTheSourceOnlyAfterTheCopySucceeded) {
    struct Case {
        int copyAnswer;
        bool moved;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {0, false, {"FCOPY /srv/a.fdb /srv/b.fdb"}},
        {1, true, {"FCOPY /srv/a.fdb /srv/b.fdb", "FDEL /srv/a.fdb "}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.copyAnswer);
        dm_.reset();
        fs::remove_all(SystemDir());
        test::MakeSystemDatabase(SystemDir());
        RecordingServer(c.copyAnswer);
        dm_ = std::make_unique<TDM>();
        ASSERT_TRUE(dm_->fnAccDefConnected("", 1));
        EXPECT_EQ(FMove(*dm_, 1, "/srv/a.fdb", "/srv/b.fdb"), c.moved);
        EXPECT_EQ(FileOperationCalls(SysDb()), c.calls);
    }
    EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(ServerFilesTest, ServerKindsAskTheProceduresAndConnectOnlyForTheCall) {
    ASSERT_FALSE(dm_->IBDatabaseDEF.Connected());
    for (int kind : {1, 2}) {
        EXPECT_TRUE(DExist(*dm_, kind, SystemDir())) << kind;
        EXPECT_FALSE(DExist(*dm_, kind, (root_ / "elsewhere").string())) << kind;
        // The sample server cannot make folders from inside the database.
        EXPECT_FALSE(MkDir(*dm_, kind, (root_ / "new").string())) << kind;
        EXPECT_EQ(ServerLongToShortFileName(*dm_, "/srv/Long Name/tlacc.fdb"),
                  "/srv/Long Name/tlacc.fdb");
        EXPECT_EQ(ShortNameByLocation(*dm_, kind, "/srv/x"), "/srv/x");
    }
    EXPECT_FALSE(dm_->IBDatabaseDEF.Connected());
    EXPECT_FALSE(fs::exists(root_ / "new"));
    EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(ServerFilesTest, ServerErrorIsReportedWithTheMode) {
    Exec(SysDb(), {"DROP PROCEDURE DIRECTORYTEST"});
    ASSERT_TRUE(dm_->fnAccDefConnected("", 1));
    EXPECT_FALSE(ServerFileOperation(*dm_, "dexist", SystemDir()));
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_NE(dialogs_.shown[0].text.find("サーバーへのファイル操作(DEXIST)に失敗しました。"),
              std::string::npos);
    EXPECT_NE(Log().find("TDM.ServerFileOperation"), std::string::npos);
    EXPECT_FALSE(dm_->IBTransactionDEF.Active());
    EXPECT_TRUE(dm_->IBDatabaseDEF.Connected());
}

TEST_F(ServerFilesTest, ThisComputerUsesTheLocalFileSystem) {
    const std::string a = (root_ / "a.txt").string();
    const std::string b = (root_ / "b.txt").string();
    const std::string folder = (root_ / "x" / "y").string();
    test::WriteFileBytes(a, "a");
    EXPECT_TRUE(FExist(*dm_, 0, a));
    EXPECT_FALSE(DExist(*dm_, 0, folder));
    EXPECT_TRUE(MkDir(*dm_, 0, folder));
    EXPECT_TRUE(DExist(*dm_, 0, folder));
    EXPECT_TRUE(FCopy(*dm_, 0, a, folder));
    EXPECT_EQ(test::ReadFileBytes(folder + "/a.txt"), "a");
    EXPECT_TRUE(FMove(*dm_, 0, a, b));
    EXPECT_FALSE(FExist(*dm_, 0, a));
    EXPECT_TRUE(FDel(*dm_, 0, b, false));
    EXPECT_FALSE(FExist(*dm_, 0, b));
    EXPECT_TRUE(RmDir(*dm_, 0, (root_ / "x").string(), false));
    EXPECT_FALSE(DExist(*dm_, 0, folder));
    EXPECT_EQ(ShortNameByLocation(*dm_, 0, (root_ / "missing").string()),
              (root_ / "missing").string());
    EXPECT_TRUE(dialogs_.shown.empty());
    EXPECT_FALSE(dm_->IBDatabaseDEF.Connected());
}

TEST_F(ServerFilesTest, UnknownLocationKindDoesNothing) {
    const std::string a = (root_ / "a.txt").string();
    test::WriteFileBytes(a, "a");
    for (int kind : {-1, 3}) {
        EXPECT_FALSE(FExist(*dm_, kind, a));
        EXPECT_FALSE(FDel(*dm_, kind, a, false));
        EXPECT_FALSE(FMove(*dm_, kind, a, a + ".moved"));
        EXPECT_FALSE(MkDir(*dm_, kind, (root_ / "new").string()));
        EXPECT_EQ(ShortNameByLocation(*dm_, kind, a), "");
    }
    EXPECT_TRUE(fs::exists(a));
    EXPECT_FALSE(fs::exists(root_ / "new"));
    EXPECT_FALSE(dm_->IBDatabaseDEF.Connected());
}

TEST_F(ServerFilesTest, DataLocationFileTestFollowsTheLocationKind) {
    InstallDataLocationFileExists(*dm_);
    const std::string db = SysDb();
    LocationKind = 0;
    EXPECT_TRUE(dm_->FileExistsAtDataLocation(db));
    EXPECT_FALSE(dm_->FileExistsAtDataLocation(db + ".none"));
    LocationKind = 3;
    EXPECT_FALSE(dm_->FileExistsAtDataLocation(db));
}

} // namespace
} // namespace vestra
