#include "ScheduleDb.h"

#include "DataModule/AccInfo.h"
#include "XMLSaveDoc/XmlSaveDoc.h"
#include "appinfo/SystemDef.h"
#include "fb/Fb.h"
#include "util/Cp932.h"
#include "util/Wareki.h"

#include <cstdlib>
#include <filesystem>
#include <libxml/parser.h>

namespace vestra::test {

void ScheduleDb::SetUp() {
    if (const char *r = std::getenv("VESTRA_ROOT")) {
        hadRoot_ = true;
        savedRoot_ = r;
    }
    ::setenv("VESTRA_ROOT", root_.str().c_str(), 1);
    AppEnvironment = TSystemDef{};
    AppEnvironment.DbUser = "SYSDBA";
    LocationKind = 0;
    LoadDefaultEras();
    AccInf = TACCINF{};
    dm_ = std::make_unique<TDM>();
    std::filesystem::create_directories(DataDir());
}

void ScheduleDb::TearDown() {
    dm_.reset();
    if (hadRoot_)
        ::setenv("VESTRA_ROOT", savedRoot_.c_str(), 1);
    else
        ::unsetenv("VESTRA_ROOT");
}

void ScheduleDb::MakeDataSet(sample::DataSchema schema, int fiscalStartYear, int fractionRule) {
    sample::CreateDataDatabase(DataDb(), {}, schema);
    const std::string y = std::to_string(fiscalStartYear);
    const std::string next = std::to_string(fiscalStartYear + 1);
    Exec({"INSERT INTO ACCDEF1 (REC, SHOUGOU, NENDO, KISHU, KIMATU, KAISI, SIME, KAISINO, "
          "SDAI_HASUU1) VALUES (1, '株式会社テスト', 5, '" +
              y + "-04-01', '" + next + "-03-31', '" + y + "-04-01', 99, 1, " +
              std::to_string(fractionRule) + ")",
          "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES ('101', '101', '建物')",
          "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES ('102', '102', '器具備品')",
          "INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME) VALUES ('103', '103', 'ソフトウェア')"});
}

void ScheduleDb::Exec(const std::vector<std::string> &statements) {
    fb::Attachment db;
    sample::AttachEmbedded(db, DataDb());
    fb::Transaction tr(db);
    tr.Start();
    fb::Statement st(db, tr);
    for (const std::string &sql : statements)
        st.ExecSql(sql);
    tr.Commit();
}

void ScheduleDb::AddAsset(int rec, const std::string &kanri, const std::string &kcode, int gshouhou,
                          const std::string &syutodate, const std::string &columns,
                          const std::string &values) {
    const std::string date = syutodate.empty() ? "NULL" : "'" + syutodate + "'";
    Exec({"INSERT INTO KS_SISAN (REC, KANRI, KCODE, MEISYOU, GSHOUHOU, SYUTODATE, SYUTOKIN, "
          "KISOKIN, TAIYOUYY, SYOURITU, SYOUKIKANSTR, SYOUKIKANEND, FUTUSYOUKIN, WARISYOUKIN, "
          "SYOUKINKEI, MATUMISYOUKIN" +
          columns + ") VALUES (" + std::to_string(rec) + ", '" + kanri + "', '" + kcode +
          "', '資産" + std::to_string(rec) + "', " + std::to_string(gshouhou) + ", " + date +
          ", 100000, 100000, 5, 0.2, 1, 12, 20000, 0, 20000, 80000" + values + ")"});
}

void ScheduleDb::Open() {
    ASSERT_TRUE(dm_->fnAccDatConnected("", DataDir()));
    ASSERT_TRUE(fnGetAccInfo(*dm_));
    AppEnvironment.DataPath = DataDir();
}

std::string DocumentText(const std::string &cp932Bytes) {
    return FromCp932(cp932Bytes);
}

bool IsWellFormedFile(const std::string &path) {
    TXmlSaveDoc::UseCp932ForShiftJis();
    xmlDocPtr doc = xmlReadFile(path.c_str(), nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    xmlFreeDoc(doc);
    return doc != nullptr;
}

} // namespace vestra::test
