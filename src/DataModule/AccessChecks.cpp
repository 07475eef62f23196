#include "DataModule/AccessChecks.h"

#include "DataModule/AccInfo.h"
#include "DataModule/DM.h"
#include "DataModule/DbErrorReport.h"
#include "DataModule/SettingsStores.h"
#include "DataModule/StoreWork.h"
#include "appinfo/SystemDef.h"
#include "util/TextUtils.h"

namespace vestra {

namespace {

// Runs `work` on IBQACC1 in IBTransactionDAT under the transaction discipline of a read: a
// transaction started here is committed on every way out; errors propagate.
template <class Work> auto ReadData(TDM &dm, Work work) {
    TransactionScope tx(dm.IBTransactionDAT, TransactionScope::Work::Reads);
    storework::CloseOnExit closer(dm.IBQACC1);
    auto result = work(dm.IBQACC1);
    dm.IBQACC1.Close();
    tx.Commit();
    return result;
}

bool IsBlankCode(const std::string &code) {
    return TrimZen(code).empty();
}

int FirstColumn(TIBQuery &q) {
    q.Open();
    return q.Eof() ? 0 : q.Fields(0).AsInteger();
}

int ValidCount(TIBQuery &q, const std::string &branchCode) {
    if (IsBlankCode(branchCode)) {
        q.SetSQL("SELECT SUM(SIWAKECOUNT) AS SWKCNT FROM SISETUMST");
    } else {
        q.SetSQL("SELECT SIWAKECOUNT AS SWKCNT FROM SISETUMST WHERE (SCODE=:SCODE)");
        q.ParamByName("SCODE").SetString(branchCode);
    }
    return FirstColumn(q);
}

int UpdatedOrDeletedCount(TIBQuery &q, const std::string &branchCode) {
    std::string sql = "SELECT COUNT(REC) AS SWKCNT FROM SIWAKE WHERE (DELFLG IN (1,2) AND "
                      "TAISHAKU=1)";
    const bool branch = !IsBlankCode(branchCode);
    if (branch)
        sql += " AND (SCODE=:SCODE)";
    q.SetSQL(sql);
    if (branch)
        q.ParamByName("SCODE").SetString(branchCode);
    const int n = FirstColumn(q);
    q.Close();
    return n;
}

// A count whose database error is reported under `operation` and then propagates.
template <class Work> int ReportedCount(TDM &dm, const char *operation, Work work) {
    try {
        return ReadData(dm, work);
    } catch (const fb::FbError &e) {
        ReportDbError(e, operation, "", true);
        throw;
    }
}

} // namespace

bool IsRightsFree() {
    return OperatorSettings.RightsCheckOff == 1 || AppEnvironment.OfficeOperator ||
           AppEnvironment.JobLevel == 9;
}

bool fnGetExistsOpeDefSisetu(TDM &dm) {
    if (IsRightsFree())
        return true;
    const char *const message = "通常使用するデータ（本・支店）の取得に失敗しました。";
    try {
        return ReadData(dm, [](TIBQuery &q) {
            q.SetSQL("SELECT OD.OPCODE,OD.SCODE FROM OPDEFSISETU OD INNER JOIN OPLICENSE OL ON "
                     "(OD.OPCODE=OL.OPCODE) WHERE OD.OPCODE=:OPCODE");
            q.ParamByName("OPCODE").SetInteger(AppEnvironment.OperatorCode);
            q.Open();
            return !q.Eof();
        });
    } catch (const fb::FbError &e) {
        ReportDbError(e, "TDM.fnGetExistsOpeDefSisetu", message, true);
    } catch (const std::exception &e) {
        ShowErrorDetail(message, e.what());
    }
    return false;
}

bool fnGetExistsOpeDefSisetu() {
    return fnGetExistsOpeDefSisetu(DM());
}

bool CheckDataPassword(const std::string &dataPassword, IDataPasswordPrompt &prompt) {
    if (dataPassword.empty())
        return true;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        DataPasswordAsk ask;
        ask.attempt = attempt;
        ask.warning = attempt > 1;
        ask.message =
            ask.warning ? "正しいパスワードを入力して下さい。" : "パスワードを入力して下さい。";
        std::string entered;
        if (!prompt.Ask(ask, entered))
            return false;
        if (TrimZen(entered) == dataPassword)
            return true;
    }
    return false;
}

bool CheckDataPassword(IDataPasswordPrompt &prompt) {
    return !AccInf.DataPasswordUnreadable && CheckDataPassword(AccInf.DataPassword, prompt);
}

void DeleteLogonInfo(TDM &dm) {
    const char *const message = "ログイン情報の削除に失敗しました。";
    try {
        TransactionScope tx(dm.IBTransactionDEF, TransactionScope::Work::Writes);
        dm.QueryDef.SetSQL("DELETE FROM LOGONUSERLIST WHERE OPCODE=:OPCODE");
        dm.QueryDef.ParamByName("OPCODE").SetInteger(AppEnvironment.OperatorCode);
        dm.QueryDef.ExecSQL();
        tx.Commit();
    } catch (const fb::FbError &e) {
        ReportDbError(e, "TDM.DeleteLogonInfo", message, true);
    } catch (const std::exception &e) {
        ShowErrorDetail(message, e.what());
    }
}

void DeleteLogonInfo() {
    DeleteLogonInfo(DM());
}

bool IsReadOnly() {
    return AccInf.READ_ONLY == 1;
}

int GetYukouSiwakeCount(TDM &dm, const std::string &branchCode) {
    return ReportedCount(dm, "TDM.GetYukouSiwakeCount",
                         [&](TIBQuery &q) { return ValidCount(q, branchCode); });
}

int GetUpDelSiwakeCount(TDM &dm, const std::string &branchCode) {
    return ReportedCount(dm, "TDM.GetUpDelSiwakeCount",
                         [&](TIBQuery &q) { return UpdatedOrDeletedCount(q, branchCode); });
}

int GetSiwakeCount(TDM &dm, const std::string &branchCode, int &valid, int &updatedOrDeleted) {
    return ReportedCount(dm, "TDM.GetSiwakeCount", [&](TIBQuery &q) {
        valid = ValidCount(q, branchCode);
        q.Close();
        updatedOrDeleted = UpdatedOrDeletedCount(q, branchCode);
        return valid + updatedOrDeleted;
    });
}

int AdjustTaxKind(int kind) {
    return kind;
}
int AdjustTaxDefault(int kind) {
    return kind;
}

} // namespace vestra
