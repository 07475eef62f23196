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

// The columns of the register, looked up once per query and read for every asset.
class SisanFields {
public:
    explicit SisanFields(TIBQuery &q)
        : kname_(q.FieldByName("KNAME")), meisyou_(q.FieldByName("MEISYOU")),
          rec_(q.FieldByName("REC")), kanri_(q.FieldByName("KANRI")),
          gshouhou_(q.FieldByName("GSHOUHOU")), syutodate_(q.FieldByName("SYUTODATE")),
          syutokin_(q.FieldByName("SYUTOKIN")), kisokin_(q.FieldByName("KISOKIN")),
          taiyouyy_(q.FieldByName("TAIYOUYY")), syouritu_(q.FieldByName("SYOURITU")),
          kikanStr_(q.FieldByName("SYOUKIKANSTR")), kikanEnd_(q.FieldByName("SYOUKIKANEND")),
          futu_(q.FieldByName("FUTUSYOUKIN")), wari_(q.FieldByName("WARISYOUKIN")),
          kei_(q.FieldByName("SYOUKINKEI")), matumi_(q.FieldByName("MATUMISYOUKIN")),
          kaitei_(q.FieldByName("KAITEISYUTOKUKAGAKU")),
          kaiteiInput_(q.FieldByName("KAITEISYUTOKUKAGAKU_INPUT")),
          isinp_(q.FieldByName("ISINPKAITEISYUTOKUKAGAKU")),
          zanka_(q.FieldByName("ZANKAHOSYOUGAKU")), teiritu250_(q.FindField("TEIRITU250")),
          teiritu200_(q.FindField("TEIRITU200")), chosei_(q.FindField("SYUTOKUKAGAKUCHOSEI")) {}

    void Read(TSisanRec &a) {
        // KANRI names the asset in the messages of its row.
        a.REC = rec_.AsInteger();
        a.KANRI = kanri_.AsString();
        ReadNames(a);
        a.GSHOUHOU = gshouhou_.AsInteger();
        a.SYUTODATE = syutodate_.AsDate();
        a.SYUTOKIN = syutokin_.AsCurrency();
        a.KISOKIN = kisokin_.AsCurrency();
        a.TAIYOUYY = taiyouyy_.AsInteger();
        a.SYOURITU = syouritu_.AsCurrency();
        a.SYOUKIKANSTR = kikanStr_.AsInteger();
        a.SYOUKIKANEND = kikanEnd_.AsInteger();
        a.FUTUSYOUKIN = futu_.AsCurrency();
        a.WARISYOUKIN = wari_.AsCurrency();
        a.SYOUKINKEI = kei_.AsCurrency();
        a.MATUMISYOUKIN = matumi_.AsCurrency();
        a.KAITEISYUTOKUKAGAKU = kaitei_.AsCurrency();
        a.KAITEISYUTOKUKAGAKU_INPUT = kaiteiInput_.AsCurrency();
        a.ISINPKAITEISYUTOKUKAGAKU = isinp_.AsInteger();
        a.ZANKAHOSYOUGAKU = zanka_.AsCurrency();
        a.HasTeirituFlags = teiritu250_ != nullptr;
        a.TEIRITU250 = teiritu250_ ? teiritu250_->AsInteger() : 0;
        a.TEIRITU200 = teiritu200_ ? teiritu200_->AsInteger() : 0;
        a.SYUTOKUKAGAKUCHOSEI = chosei_ ? chosei_->AsCurrency() : Currency{};
    }

private:
    // A name column read as its database bytes: a name equal to the previous row's (account
    // names repeat on every asset of the account) is not converted again.
    struct NameColumn {
        explicit NameColumn(fb::Field &f) : field(f) {}
        fb::Field &field;
        std::string lastBytes, lastText;
        bool read = false;

        // Sets text and the checked bytes.
        void Read(std::string &text, std::string &bytes) {
            const std::string_view raw = field.RawText();
            if (!read || raw != lastBytes) {
                lastText = FromCp932(raw);
                lastBytes.assign(raw);
                read = true;
            }
            text = lastText;
            bytes = lastBytes;
        }
    };

    // Names whose bytes are not CP932 cannot be written; the message names the asset by its
    // management number and record, which are plain ASCII.
    void ReadNames(TSisanRec &a) {
        try {
            kname_.Read(a.KNAME, a.KNAME_CP932);
            meisyou_.Read(a.MEISYOU, a.MEISYOU_CP932);
        } catch (const Cp932Error &e) {
            throw Exception("資産の名称を読み取れません。(管理番号:" + a.KANRI +
                            " REC:" + std::to_string(a.REC) + ") " + e.what());
        }
    }

    NameColumn kname_, meisyou_;
    fb::Field &rec_, &kanri_, &gshouhou_, &syutodate_, &syutokin_, &kisokin_, &taiyouyy_,
        &syouritu_, &kikanStr_, &kikanEnd_, &futu_, &wari_, &kei_, &matumi_, &kaitei_,
        &kaiteiInput_, &isinp_, &zanka_;
    fb::Field *teiritu250_, *teiritu200_, *chosei_;
};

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

std::string SisanCountText() {
    // Without the account join, which would double the cost of the count: an asset whose
    // account is missing is counted but gives no row, and the progress ends short of it.
    return "SELECT COUNT(*) FROM KS_SISAN KS\n"
           "WHERE (KS.GSHOUHOU IN (1,2,3,4,6))\n"
           "OR (KS.GSHOUHOU=5 AND KS.SYUTODATE>=:KIKAN1 AND KS.SYUTODATE<=:KIKAN2)";
}

std::string THojinZeiGenka19DataMake::GetFormNodeName(int kind) const {
    return FormNodeName(kind);
}

std::string THojinZeiGenka19DataMake::GetLineNodeName(int kind, int other) const {
    return other == 0 ? LineNodeName(kind) : ClosingNodeName(kind);
}

void THojinZeiGenka19DataMake::ReadAssets(int kind, const AssetVisitor &visit) {
    const int code = MethodCodeOfKind(kind);
    query_.Close();
    query_.SetSQL(SisanQueryText(code));
    if (code == 5) {
        query_.ParamByName("KIKAN1").SetDate(context_.KISHU);
        query_.ParamByName("KIKAN2").SetDate(context_.KIMATU);
    }
    QueryCloser closer(query_);
    query_.Open();
    SisanFields fields(query_);
    TSisanRec asset;
    while (!query_.Eof()) {
        fields.Read(asset);
        visit(asset);
        query_.Next();
    }
}

void THojinZeiGenka19DataMake::AppendRows(int kind, const RowMaker &make) {
    std::size_t &count = rowCounts_[Index(kind)];
    TNameCuts cuts;
    TScheduleRow row;
    ReadAssets(kind, [&](const TSisanRec &a) {
        cuts.Clear();
        make(a, row, &cuts);
        if (sink_) {
            if (count == 0)
                sink_->BeginSchedule(kind);
            sink_->Row(kind, count + 1, row, cuts);
        }
        ++count;
        if (keepRows_)
            rows_[Index(kind)].push_back(row);
        if (++done_ % kProgressEvery == 0)
            Dialogs().ProgressCount(done_);
    });
    if (count > 0)
        status = StatusBuilt;
}

void THojinZeiGenka19DataMake::EndRows(int kind, const std::vector<std::string> &totals) {
    if (sink_ && rowCounts_[Index(kind)] > 0)
        sink_->EndSchedule(kind, totals);
}

void THojinZeiGenka19DataMake::MakeTeigaku() {
    AppendRows(skTeigaku, [this](const TSisanRec &a, TScheduleRow &row, TNameCuts *cuts) {
        FillTeigakuRow(row, a, context_, cuts);
    });
    EndRows(skTeigaku);
}

void THojinZeiGenka19DataMake::MakeTeiritu() {
    AppendRows(skTeiritu, [this](const TSisanRec &a, TScheduleRow &row, TNameCuts *cuts) {
        FillTeirituRow(row, a, context_, cuts);
    });
    EndRows(skTeiritu);
}

void THojinZeiGenka19DataMake::MakeKintou() {
    AppendRows(skKintou, [](const TSisanRec &a, TScheduleRow &row, TNameCuts *cuts) {
        FillKintouRow(row, a, cuts);
    });
    EndRows(skKintou);
}
void THojinZeiGenka19DataMake::MakeShougaku() {
    AppendRows(skShougaku, [](const TSisanRec &a, TScheduleRow &row, TNameCuts *cuts) {
        FillShougakuRow(row, a, cuts);
    });
    EndRows(skShougaku);
}
void THojinZeiGenka19DataMake::MakeLease() {
    AppendRows(skLease, [](const TSisanRec &a, TScheduleRow &row, TNameCuts *cuts) {
        FillLeaseRow(row, a, cuts);
    });
    EndRows(skLease);
}

void THojinZeiGenka19DataMake::MakeIkkatu() {
    Currency sum;
    AppendRows(skIkkatu, [&sum](const TSisanRec &a, TScheduleRow &row, TNameCuts *) {
        AddToIkkatuTotal(sum, a);
        FillIkkatuRow(row, a);
    });
    if (rowCounts_[Index(skIkkatu)] > 0)
        totalsValues_ = MakeIkkatuTotals(sum, context_.SDAI_HASUU1);
    EndRows(skIkkatu, totalsValues_);
}

void THojinZeiGenka19DataMake::CountAssets() {
    query_.Close();
    query_.SetSQL(SisanCountText());
    query_.ParamByName("KIKAN1").SetDate(context_.KISHU);
    query_.ParamByName("KIKAN2").SetDate(context_.KIMATU);
    QueryCloser closer(query_);
    query_.Open();
    expected_ = query_.Fields(0).AsInt64();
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
    for (int kind = 1; kind <= ScheduleKindCount; ++kind) {
        rows_[Index(kind)].clear();
        rowCounts_[Index(kind)] = 0;
    }
    done_ = 0;
    expected_ = 0;
    // The count costs a scan of the register: only for a window or terminal that shows it.
    if (Dialogs().ShowsProgressCount())
        CountAssets();
    Dialogs().ProgressTotal(expected_);
    Dialogs().ProgressCount(0);
    // In the file's order, so that each schedule is written as it is read: the lease schedule
    // comes third. All six read one snapshot, so the order changes no row.
    MakeTeigaku();
    MakeTeiritu();
    MakeLease();
    MakeKintou();
    MakeShougaku();
    MakeIkkatu();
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
        BuildAll();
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
