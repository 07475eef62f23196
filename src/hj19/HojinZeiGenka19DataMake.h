#pragma once
#include "XMLSaveDoc/XmlSaveDoc.h"
#include "fb/Statement.h"
#include "hj19/ScheduleSink.h"
#include "hj19/SisanRows.h"
#include "util/OrderedWorker.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vestra {

class TIBQuery;
class TIBTransaction;
class TSisanColumns;

// Base of the source product's accounting-data loaders; nothing of it is used here.
class TZaimuDataLoad {
public:
    virtual ~TZaimuDataLoad() = default;
};

// An asset of a schedule's method that no schedule query returns: its account code is NULL or
// missing from KAMOKUMST, or its method is NULL. The register query's join leaves it out; the
// user is told.
struct TOmittedAsset {
    std::string KANRI;
    int REC = 0;
    std::string MEISYOU;
    std::string reason;
};

// The warning that names the omitted assets, one line each; empty when there are none.
std::string OmittedAssetsWarning(const std::vector<TOmittedAsset> &omitted);

// Reads the fixed-asset register and writes the DATA node with the six depreciation schedules.
// The six queries run in one snapshot transaction, so a commit of the source product between
// two of them can neither show an asset twice nor hide one.
class THojinZeiGenka19DataMake : public TZaimuDataLoad {
public:
    static constexpr int StatusNothing = 3;
    static constexpr int StatusBuilt = 1;
    static constexpr int StatusFailed = 16;

    // query runs on the data database inside transaction (the snapshot kind); both outlive this.
    THojinZeiGenka19DataMake(TIBQuery &query, TIBTransaction &transaction,
                             const TScheduleContext &context);

    virtual std::string GetFormNodeName(int kind) const;
    // other 0: the row node; other 1: LEASE_OTHER for kind 3, IKKATU_TOUKI for kind 6, else "".
    virtual std::string GetLineNodeName(int kind, int other) const;
    // Writes DATA under the document's REPORT, each row as it is read; returns the status.
    virtual int MakeDataNode(TXmlSaveDoc &doc);
    // Builds every schedule into sink in one snapshot and returns the status. The rows are made
    // and handed to the sink on a thread of their own, in file order, while the register is
    // read; all of it is done when Make returns. Rows read, and rows expected (counted in the
    // same snapshot), go to the progress window as they grow. A failure of the register
    // (database, asset data) is shown and gives StatusFailed; the sink may have received rows by
    // then. EXmlFileError from the sink passes through.
    int Make(IScheduleSink &sink);

    void MakeTeigaku();
    void MakeTeiritu();
    void MakeKintou();
    void MakeShougaku();
    void MakeIkkatu();
    void MakeLease();
    // Finds the assets the six queries leave out (in the same snapshot). Make runs it only when
    // the count says some were left out.
    void FindOmitted();

    int status = StatusNothing;
    const std::vector<TOmittedAsset> &Omitted() const { return omitted_; }
    // The rows of the Make... steps run one by one, for inspection; Make hands its rows to the
    // sink and keeps none.
    const std::vector<TScheduleRow> &Rows(int kind) const { return rows_[Index(kind)]; }
    const std::vector<std::string> &TotalsValues() const { return totalsValues_; }

private:
    static std::size_t Index(int kind) { return static_cast<std::size_t>(kind - 1); }
    // Fills a row reused from asset to asset.
    using RowMaker = std::function<void(const TSisanRec &, TScheduleRow &, TNameCuts *)>;
    // What makes a kind's rows: the row maker, then finish after its last row.
    struct KindMaker {
        RowMaker make;
        std::function<void()> finish;
        std::size_t lines = 0;
        std::shared_ptr<const TSisanColumns> columns; // of the kind's statement
    };
    // A run of one kind's rows as fetched from the register, made into schedule rows on the row
    // thread while the next ones are fetched.
    struct AssetBatch {
        int kind = 0;
        std::size_t count = 0; // rows in use; the others keep their buffers for the next run
        std::vector<fb::RowCopy> rows;
        bool last = false; // the kind's rows end with this run
    };
    // Runs the register query of a kind (KANRI, REC order) and makes every asset's row; finish
    // runs after the last one, by default ending the kind in the sink.
    void AppendRows(int kind, RowMaker make, std::function<void()> finish = {});
    // Runs of this many assets, at most so many of them waiting for the row thread.
    static constexpr std::size_t kBatchSize = 256, kBatchesWaiting = 32;
    void HandOver(AssetBatch &batch);
    // On the row thread (or in place when none runs).
    void MakeRows(AssetBatch &batch);
    // The names' text from their database bytes; bytes equal to the last asset's are not
    // converted again (account names repeat on every asset of the account).
    void ConvertNames(TSisanRec &a);
    // Ends the kind in the sink when it had rows.
    void EndRows(int kind, const std::vector<std::string> &totals = {});
    // Counts the assets of the six statements (exact) or all assets, and those without a method.
    void CountAssets(bool exact);
    void BuildAll();

    TIBQuery &query_;
    TIBTransaction &transaction_;
    TScheduleContext context_;
    std::array<std::vector<TScheduleRow>, ScheduleKindCount> rows_;
    bool keepRows_ = true;
    IScheduleSink *sink_ = nullptr;
    std::array<KindMaker, ScheduleKindCount> makers_;
    TOrderedWorker<AssetBatch> *rowThread_ = nullptr; // while Make runs
    // The row thread's own: reused from row to row.
    TSisanRec asset_;
    TScheduleRow row_;
    TNameCuts cuts_;
    struct LastName {
        std::string bytes, text;
        bool read = false;
    } lastKname_, lastMeisyou_;
    Currency ikkatuSum_;
    std::vector<std::string> totalsValues_;
    std::vector<TOmittedAsset> omitted_;
    // Progress: rows read, reported every few thousand rows.
    static constexpr long long kProgressEvery = 4096;
    long long done_ = 0;
    // The last count: of the six statements' assets, or of all assets; and of the assets without
    // a method. None of these, and the rows read equal to the count, means the register
    // statements left nothing out.
    long long counted_ = 0, withoutMethod_ = 0;
};

// The register statement of a GSHOUHOU code, its lines joined by line feeds.
std::string SisanQueryText(int methodCode);
// The statement of the assets the register statements leave out (parameters KIKAN1, KIKAN2).
std::string OmittedAssetsQueryText();
// One row: the number of assets of the six statements together (exact; parameters KIKAN1,
// KIKAN2), counted without their account join, or else of all assets; and the number of assets
// without a method.
std::string SisanCountText(bool exact);

} // namespace vestra
