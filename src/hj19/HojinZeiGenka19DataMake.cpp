#include "hj19/HojinZeiGenka19DataMake.h"

#include "ComDataExp/DataExportError.h"
#include "DataModule/DM.h"
#include "XMLSaveDoc/XmlFileStream.h"
#include "fb/FbError.h"
#include "ui/Dialogs.h"
#include "util/Cp932.h"

#include <charconv>

namespace vestra {
namespace {

// Closes the shared query on every way out.
class QueryCloser {
public:
    explicit QueryCloser(TIBQuery &q) : q_(q) {}
    ~QueryCloser() { q_.Close(); }
    QueryCloser(const QueryCloser &) = delete;
    QueryCloser &operator=(const QueryCloser &) = delete;

private:
    TIBQuery &q_;
};

void CommitQuietly(TIBTransaction &transaction) noexcept {
    try {
        transaction.Commit();
    } catch (...) {
        transaction.Forget();
    }
}

} // namespace

// The register's columns by their place in the row, found once per statement: an asset is read
// from a row copied out of the statement, on the row thread. The names stay as their database
// bytes (ConvertNames converts them).
class TSisanColumns {
public:
    explicit TSisanColumns(TIBQuery &q)
        : kname_(Of(q, "KNAME")), meisyou_(Of(q, "MEISYOU")), rec_(Of(q, "REC")),
          kanri_(Of(q, "KANRI")), gshouhou_(Of(q, "GSHOUHOU")), syutodate_(Of(q, "SYUTODATE")),
          syutokin_(Of(q, "SYUTOKIN")), kisokin_(Of(q, "KISOKIN")), taiyouyy_(Of(q, "TAIYOUYY")),
          syouritu_(Of(q, "SYOURITU")), kikanStr_(Of(q, "SYOUKIKANSTR")),
          kikanEnd_(Of(q, "SYOUKIKANEND")), futu_(Of(q, "FUTUSYOUKIN")),
          wari_(Of(q, "WARISYOUKIN")), kei_(Of(q, "SYOUKINKEI")), matumi_(Of(q, "MATUMISYOUKIN")),
          kaitei_(Of(q, "KAITEISYUTOKUKAGAKU")), kaiteiInput_(Of(q, "KAITEISYUTOKUKAGAKU_INPUT")),
          isinp_(Of(q, "ISINPKAITEISYUTOKUKAGAKU")), zanka_(Of(q, "ZANKAHOSYOUGAKU")),
          teiritu250_(Optional(q, "TEIRITU250")), teiritu200_(Optional(q, "TEIRITU200")),
          chosei_(Optional(q, "SYUTOKUKAGAKUCHOSEI")) {}

    void Read(const fb::RowCopy &row, TSisanRec &a) const {
        a.REC = row.At(rec_).AsInteger();
        a.KANRI = row.At(kanri_).AsString();
        a.KNAME_CP932.assign(row.At(kname_).RawText());
        a.MEISYOU_CP932.assign(row.At(meisyou_).RawText());
        a.GSHOUHOU = row.At(gshouhou_).AsInteger();
        a.SYUTODATE = row.At(syutodate_).AsDate();
        a.SYUTOKIN = row.At(syutokin_).AsCurrency();
        a.KISOKIN = row.At(kisokin_).AsCurrency();
        a.TAIYOUYY = row.At(taiyouyy_).AsInteger();
        a.SYOURITU = row.At(syouritu_).AsCurrency();
        a.SYOUKIKANSTR = row.At(kikanStr_).AsInteger();
        a.SYOUKIKANEND = row.At(kikanEnd_).AsInteger();
        a.FUTUSYOUKIN = row.At(futu_).AsCurrency();
        a.WARISYOUKIN = row.At(wari_).AsCurrency();
        a.SYOUKINKEI = row.At(kei_).AsCurrency();
        a.MATUMISYOUKIN = row.At(matumi_).AsCurrency();
        a.KAITEISYUTOKUKAGAKU = row.At(kaitei_).AsCurrency();
        a.KAITEISYUTOKUKAGAKU_INPUT = row.At(kaiteiInput_).AsCurrency();
        a.ISINPKAITEISYUTOKUKAGAKU = row.At(isinp_).AsInteger();
        a.ZANKAHOSYOUGAKU = row.At(zanka_).AsCurrency();
        a.HasTeirituFlags = teiritu250_ >= 0;
        a.TEIRITU250 = teiritu250_ >= 0 ? row.At(teiritu250_).AsInteger() : 0;
        a.TEIRITU200 = teiritu200_ >= 0 ? row.At(teiritu200_).AsInteger() : 0;
        a.SYUTOKUKAGAKUCHOSEI = chosei_ >= 0 ? row.At(chosei_).AsCurrency() : Currency{};
    }

private:
    static int Of(TIBQuery &q, const char *name) { return q.FieldByName(name).Index(); }
    // A column of later versions of the register: -1 where the data set lacks it.
    static int Optional(TIBQuery &q, const char *name) {
        const fb::Field *f = q.FindField(name);
        return f ? f->Index() : -1;
    }

    int kname_, meisyou_, rec_, kanri_, gshouhou_, syutodate_, syutokin_, kisokin_, taiyouyy_,
        syouritu_, kikanStr_, kikanEnd_, futu_, wari_, kei_, matumi_, kaitei_, kaiteiInput_, isinp_,
        zanka_, teiritu250_, teiritu200_, chosei_;
};

std::string SisanQueryText(int methodCode) {
    std::string sql = "SELECT KS.*,K.KNAME FROM KS_SISAN KS\n"
                      "INNER JOIN KAMOKUMST K ON (KS.KCODE=K.KCODE)\n";
    if (methodCode == 5)
        sql += "WHERE (KS.GSHOUHOU=5)\n"
               "AND (KS.SYUTODATE>=:KIKAN1 AND KS.SYUTODATE<=:KIKAN2)\n";
    else
        sql += "WHERE KS.GSHOUHOU=" + std::to_string(methodCode) + "\n";
    sql += "ORDER BY KS.KANRI,KS.REC";
    return sql;
}

std::string OmittedAssetsQueryText() {
    // The methods of the schedules (small-amount assets within the fiscal year only) whose join
    // with the account master finds nothing, and assets without a method.
    return "SELECT KS.KANRI,KS.REC,KS.MEISYOU,KS.KCODE,KS.GSHOUHOU FROM KS_SISAN KS\n"
           "WHERE (KS.GSHOUHOU IS NULL OR (KS.GSHOUHOU BETWEEN 1 AND 6 AND (KS.GSHOUHOU<>5 OR "
           "(KS.SYUTODATE>=:KIKAN1 AND KS.SYUTODATE<=:KIKAN2))))\n"
           "AND (KS.GSHOUHOU IS NULL OR KS.KCODE IS NULL OR NOT EXISTS "
           "(SELECT 1 FROM KAMOKUMST K WHERE K.KCODE=KS.KCODE))\n"
           "ORDER BY KS.KANRI,KS.REC";
}

std::string OmittedAssetsWarning(const std::vector<TOmittedAsset> &omitted) {
    if (omitted.empty())
        return {};
    std::string text = "次の資産は中間ファイルに出力されていません。減価償却明細は不完全です。";
    for (const TOmittedAsset &a : omitted)
        text += "\r管理番号:" + a.KANRI + " REC:" + std::to_string(a.REC) + " 資産名:" + a.MEISYOU +
                " (" + a.reason + ")";
    return text;
}

THojinZeiGenka19DataMake::THojinZeiGenka19DataMake(TIBQuery &query, TIBTransaction &transaction,
                                                   const TScheduleContext &context)
    : query_(query), transaction_(transaction), context_(context) {}

std::string SisanCountText(bool exact) {
    // The whole table counted reads no column. The six statements' assets are all assets less
    // those of no schedule, which the method's index finds, so that of these only the
    // small-amount assets are read for their date. Without the account join, which would double
    // the cost: an asset whose account is missing is counted but gives no row.
    std::string sql = "SELECT (SELECT COUNT(*) FROM KS_SISAN)";
    if (exact)
        sql += "-\n(SELECT COUNT(*) FROM KS_SISAN KS\n"
               "WHERE KS.GSHOUHOU IS NULL OR KS.GSHOUHOU<1 OR KS.GSHOUHOU>6\n"
               "OR (KS.GSHOUHOU=5 AND (KS.SYUTODATE IS NULL OR KS.SYUTODATE<:KIKAN1 OR "
               "KS.SYUTODATE>:KIKAN2)))";
    return sql + ",\n(SELECT COUNT(*) FROM KS_SISAN KS WHERE KS.GSHOUHOU IS NULL)\n"
                 "FROM RDB$DATABASE";
}

std::string THojinZeiGenka19DataMake::GetFormNodeName(int kind) const {
    return FormNodeName(kind);
}

std::string THojinZeiGenka19DataMake::GetLineNodeName(int kind, int other) const {
    return other == 0 ? LineNodeName(kind) : ClosingNodeName(kind);
}

void THojinZeiGenka19DataMake::AppendRows(int kind, RowMaker make, std::function<void()> finish) {
    makers_[Index(kind)] = {
        std::move(make), finish ? std::move(finish) : [this, kind] { EndRows(kind); }, 0, nullptr};
    const int code = MethodCodeOfKind(kind);
    query_.Close();
    query_.SetSQL(SisanQueryText(code));
    if (code == 5) {
        query_.ParamByName("KIKAN1").SetDate(context_.KISHU);
        query_.ParamByName("KIKAN2").SetDate(context_.KIMATU);
    }
    QueryCloser closer(query_);
    query_.Open();
    makers_[Index(kind)].columns = std::make_shared<const TSisanColumns>(query_);
    AssetBatch batch;
    batch.kind = kind;
    for (; !query_.Eof(); query_.Next()) {
        if (batch.count == batch.rows.size())
            batch.rows.emplace_back();
        query_.Statement().CopyRow(batch.rows[batch.count++]);
        status = StatusBuilt;
        if (++done_ % kProgressEvery == 0)
            Dialogs().ProgressCount(done_);
        if (batch.count == kBatchSize)
            HandOver(batch);
    }
    batch.last = true;
    HandOver(batch);
}

void THojinZeiGenka19DataMake::HandOver(AssetBatch &batch) {
    if (!rowThread_) {
        MakeRows(batch);
    } else {
        const int kind = batch.kind;
        rowThread_->Push(std::move(batch));
        batch = rowThread_->Spare();
        batch.kind = kind;
    }
    batch.count = 0;
    batch.last = false;
}

void THojinZeiGenka19DataMake::ConvertNames(TSisanRec &a) {
    const auto convert = [](LastName &last, const std::string &bytes, std::string &text) {
        if (!last.read || bytes != last.bytes) {
            last.text = FromCp932(bytes);
            last.bytes = bytes;
            last.read = true;
        }
        text = last.text;
    };
    // Names whose bytes are not CP932 cannot be written; the message names the asset by its
    // management number and record, which are plain ASCII.
    try {
        convert(lastKname_, a.KNAME_CP932, a.KNAME);
        convert(lastMeisyou_, a.MEISYOU_CP932, a.MEISYOU);
    } catch (const Cp932Error &e) {
        throw Exception("資産の名称を読み取れません。(管理番号:" + a.KANRI +
                        " REC:" + std::to_string(a.REC) + ") " + e.what());
    }
}

void THojinZeiGenka19DataMake::MakeRows(AssetBatch &batch) {
    KindMaker &maker = makers_[Index(batch.kind)];
    TSisanRec &a = asset_;
    for (std::size_t i = 0; i < batch.count; ++i) {
        maker.columns->Read(batch.rows[i], a);
        ConvertNames(a);
        cuts_.Clear();
        maker.make(a, row_, &cuts_);
        if (sink_) {
            if (maker.lines == 0)
                sink_->BeginSchedule(batch.kind);
            sink_->Row(batch.kind, maker.lines + 1, row_, cuts_);
        }
        ++maker.lines;
        if (keepRows_)
            rows_[Index(batch.kind)].push_back(row_);
    }
    if (batch.last)
        maker.finish();
}

void THojinZeiGenka19DataMake::EndRows(int kind, const std::vector<std::string> &totals) {
    if (sink_ && makers_[Index(kind)].lines > 0)
        sink_->EndSchedule(kind, totals);
}

void THojinZeiGenka19DataMake::MakeTeigaku() {
    AppendRows(skTeigaku, [this](const TSisanRec &a, TScheduleRow &row, TNameCuts *cuts) {
        FillTeigakuRow(row, a, context_, cuts);
    });
}

void THojinZeiGenka19DataMake::MakeTeiritu() {
    AppendRows(skTeiritu, [this](const TSisanRec &a, TScheduleRow &row, TNameCuts *cuts) {
        FillTeirituRow(row, a, context_, cuts);
    });
}

void THojinZeiGenka19DataMake::MakeKintou() {
    AppendRows(skKintou, [](const TSisanRec &a, TScheduleRow &row, TNameCuts *cuts) {
        FillKintouRow(row, a, cuts);
    });
}
void THojinZeiGenka19DataMake::MakeShougaku() {
    AppendRows(skShougaku, [](const TSisanRec &a, TScheduleRow &row, TNameCuts *cuts) {
        FillShougakuRow(row, a, cuts);
    });
}
void THojinZeiGenka19DataMake::MakeLease() {
    AppendRows(skLease, [](const TSisanRec &a, TScheduleRow &row, TNameCuts *cuts) {
        FillLeaseRow(row, a, cuts);
    });
}

void THojinZeiGenka19DataMake::MakeIkkatu() {
    ikkatuSum_ = Currency{};
    AppendRows(
        skIkkatu,
        [this](const TSisanRec &a, TScheduleRow &row, TNameCuts *) {
            AddToIkkatuTotal(ikkatuSum_, a);
            FillIkkatuRow(row, a);
        },
        [this] {
            if (makers_[Index(skIkkatu)].lines > 0)
                totalsValues_ = MakeIkkatuTotals(ikkatuSum_, context_.SDAI_HASUU1);
            EndRows(skIkkatu, totalsValues_);
        });
}

void THojinZeiGenka19DataMake::CountAssets(bool exact) {
    query_.Close();
    query_.SetSQL(SisanCountText(exact));
    if (exact) {
        query_.ParamByName("KIKAN1").SetDate(context_.KISHU);
        query_.ParamByName("KIKAN2").SetDate(context_.KIMATU);
    }
    QueryCloser closer(query_);
    query_.Open();
    counted_ = query_.Fields(0).AsInt64();
    withoutMethod_ = query_.Fields(1).AsInt64();
}

void THojinZeiGenka19DataMake::FindOmitted() {
    omitted_.clear();
    query_.Close();
    query_.SetSQL(OmittedAssetsQueryText());
    query_.ParamByName("KIKAN1").SetDate(context_.KISHU);
    query_.ParamByName("KIKAN2").SetDate(context_.KIMATU);
    QueryCloser closer(query_);
    query_.Open();
    fb::Field &kanri = query_.FieldByName("KANRI"), &rec = query_.FieldByName("REC"),
              &meisyou = query_.FieldByName("MEISYOU"), &kcode = query_.FieldByName("KCODE"),
              &gshouhou = query_.FieldByName("GSHOUHOU");
    for (; !query_.Eof(); query_.Next()) {
        TOmittedAsset a;
        a.KANRI = kanri.AsString();
        a.REC = rec.AsInteger();
        a.MEISYOU = FromCp932Lossy(meisyou.RawText());
        if (gshouhou.IsNull())
            a.reason = "償却方法が設定されていません";
        else if (kcode.IsNull())
            a.reason = "勘定科目コードが設定されていません";
        else
            a.reason = "勘定科目コード" + kcode.AsString() + "が科目マスターにありません";
        omitted_.push_back(std::move(a));
    }
}

void THojinZeiGenka19DataMake::BuildAll() {
    for (int kind = 1; kind <= ScheduleKindCount; ++kind)
        rows_[Index(kind)].clear();
    omitted_.clear();
    done_ = 0;
    // The counts also tell whether the register statements left assets out, which the scan with
    // an account lookup per asset that names them would cost far more to find out every time.
    // The exact number of rows to come costs a read of the small-amount assets' dates: only for
    // a window or terminal that shows it. Else all assets are counted, and the exact number
    // follows only when some gave no row.
    const bool exact = Dialogs().ShowsProgressCount();
    CountAssets(exact);
    Dialogs().ProgressTotal(exact ? counted_ : 0);
    Dialogs().ProgressCount(0);
    // In the file's order, so that each schedule is written as it is read: the lease schedule
    // comes third. All six read one snapshot, so the order changes no row.
    MakeTeigaku();
    MakeTeiritu();
    MakeLease();
    MakeKintou();
    MakeShougaku();
    MakeIkkatu();
    if (!exact && withoutMethod_ == 0 && done_ != counted_)
        CountAssets(true);
    if (done_ != counted_ || withoutMethod_ != 0)
        FindOmitted();
    Dialogs().ProgressCount(done_);
}

int THojinZeiGenka19DataMake::MakeDataNode(TXmlSaveDoc &doc) {
    TScheduleXmlSink sink(doc);
    return Make(sink);
}

int THojinZeiGenka19DataMake::Make(IScheduleSink &sink) {
    status = StatusNothing;
    keepRows_ = false;
    sink_ = &sink;
    const bool started = !transaction_.Active();
    try {
        if (started)
            transaction_.StartTransaction();
        {
            TOrderedWorker<AssetBatch> rowThread([this](AssetBatch &b) { MakeRows(b); },
                                                 kBatchesWaiting);
            rowThread_ = &rowThread;
            struct Detach {
                THojinZeiGenka19DataMake &self;
                ~Detach() { self.rowThread_ = nullptr; }
            } detach{*this};
            BuildAll();
            rowThread.Finish();
        }
        if (started)
            transaction_.Commit();
    } catch (const EXmlFileError &) {
        // The file, not the register, failed: the run reports it as a failed save.
        if (started && transaction_.Active())
            CommitQuietly(transaction_);
        throw;
    } catch (const Exception &e) {
        if (started && transaction_.Active())
            CommitQuietly(transaction_);
        const bool database = dynamic_cast<const fb::FbError *>(&e) != nullptr;
        // An export error names its asset in the detail: shown with the message.
        std::string text = std::string(database ? "ﾃﾞｰﾀﾍﾞｰｽ ｴﾗｰ\r" : "例外エラー\r") + e.what();
        if (const auto *exportError = dynamic_cast<const EDataExportError *>(&e);
            exportError && !exportError->Detail.empty())
            text += "\r" + exportError->Detail;
        Dialogs().MessageBox(MsgKind::Error, "", text + "\r\r", MsgButtons::Ok);
        status = StatusFailed;
        return status;
    } catch (...) {
        // Passes through unchanged, but a snapshot left open would serve the next run stale data.
        if (started && transaction_.Active())
            CommitQuietly(transaction_);
        throw;
    }
    return status;
}

} // namespace vestra
