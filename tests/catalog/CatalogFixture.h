#pragma once
// A system database with two operators and, on demand, data sets, in a temporary folder;
// AppEnvironment points at them and a data module exists for the test's length.
#include "DataModule/AccInfo.h"
#include "DataModule/DM.h"
#include "DataModule/DbErrorReport.h"
#include "DataModule/SettingsStores.h"
#include "FakeDialogs.h"
#include "Schema.h"
#include "TempDir.h"
#include "appinfo/SystemDef.h"
#include "fb/Fb.h"
#include "util/IniFile.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vestra::test {

inline constexpr int kGroup = 10000;

// Runs statements as written on a database file as the embedded engine's SYSDBA.
inline void Exec(const std::string &path, std::initializer_list<std::string_view> sqls) {
    sample::RunStatements(path, std::vector<std::string>(sqls.begin(), sqls.end()));
}

inline int QueryInt(const std::string &path, std::string_view sql) {
    fb::Attachment db;
    sample::AttachEmbedded(db, path);
    fb::Transaction tx(db);
    tx.Start();
    fb::Statement s(db, tx);
    s.Prepare(sql, false);
    s.Execute();
    const int v = s.Fetch() ? s.FieldByIndex(0).AsInteger() : -999;
    s.Close();
    tx.Commit();
    return v;
}

class CatalogFixture {
public:
    CatalogFixture() {
        AppEnvironment = TSystemDef{};
        LocationKind = 0;
        OperatorSettings = TOperatorSettings{};
        AccInf = TACCINF{};
        ResetDbErrorFatalForTests();
        TSystemDef &env = AppEnvironment;
        env.SystemDataDir = dir.str();
        env.LogDir = dir.str();
        env.ServerIniPath = (dir / "tlzaimu.ini").string();
        env.DbUser = "SYSDBA";
        env.ComputerName = "TESTPC";
        env.AppTitle = "ヴェストラ連動コンポーネント";
        TIniFile ini(env.ServerIniPath);
        ini.WriteString("APPLICATION", "CONNECT", "0");
        ini.WriteString("LOCAL", "SYSDIR", env.SystemDataDir);
        ini.WriteString("LOCAL", "USER", "SYSDBA");
        ini.WriteString("LOCAL", "PASSWORD", "masterkey");
        sample::CreateSystemDatabase(SystemDb());
        // Operator 10 "sample" may use everything it is given; 11 "other" is an ordinary one.
        Exec(SystemDb(),
             {"INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL) VALUES (10000, 10, "
              "'山田㈱', 1)",
              "INSERT INTO OPERATOR (GROUPID, OPCODE, OPNAME, JOBLEVEL, JIMUSHO, MYNUMBER_ADM, "
              "SHONIN) VALUES (10000, 11, '鈴木', 1, 1, 1, 1)",
              "EXECUTE PROCEDURE SET_OPERATOR_PASSWORD(10000, 10, 'sample')",
              "EXECUTE PROCEDURE SET_OPERATOR_PASSWORD(10000, 11, 'other')"});
        dm = std::make_unique<TDM>();
    }

    std::string SystemDb() const { return (dir / "tlaccdef.fdb").string(); }

    // A data set folder with its database and a basic settings row.
    std::string MakeDataSet(const std::string &name, sample::DataVersion version = {}) {
        const auto folder = dir / name;
        std::filesystem::create_directories(folder);
        const std::string db = (folder / "tlacc.fdb").string();
        sample::CreateDataDatabase(db, version);
        Exec(db, {"INSERT INTO ACCDEF1 (REC, DATATYPE, CODETYPE, SHOUGOU, KISHU, KIMATU, KAISI, "
                  "SIME, KAISINO) VALUES (1, 1, 1, 'テスト㈱', DATE '2024-04-01', DATE "
                  "'2025-03-31', DATE '2024-04-01', 99, 1)"});
        return folder.string();
    }

    TempDir dir{"vestra-catalog"};
    FakeDialogs dialogs;
    std::unique_ptr<TDM> dm;
};

} // namespace vestra::test
