#pragma once
#include "XMLSaveDoc/XmlSaveDoc.h"
#include "hj19/ScheduleSink.h"
#include "hj19/SisanRows.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vestra {

class TIBQuery;
class TIBTransaction;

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
    // Builds every schedule into sink in one snapshot and returns the status. Rows done, and rows
    // expected (counted in the same snapshot when the progress is shown) go to the progress
    // window as they grow. A failure of the register (database, asset data) is shown and gives
    // StatusFailed; the sink may have
    // received rows by then. EXmlFileError from the sink passes through.
    int Make(IScheduleSink &sink);

    void MakeTeigaku();
    void MakeTeiritu();
    void MakeKintou();
    void MakeShougaku();
    void MakeIkkatu();
    void MakeLease();
    // Finds the assets the six queries leave out (in the same snapshot).
    void FindOmitted();

    int status = StatusNothing;
    const std::vector<TOmittedAsset> &Omitted() const { return omitted_; }
    // The rows of the Make... steps run one by one, for inspection; Make hands its rows to the
    // sink and keeps none.
    const std::vector<TScheduleRow> &Rows(int kind) const { return rows_[Index(kind)]; }
    const std::vector<std::string> &TotalsValues() const { return totalsValues_; }

private:
    static std::size_t Index(int kind) { return static_cast<std::size_t>(kind - 1); }
    using AssetVisitor = std::function<void(const TSisanRec &)>;
    // Runs the register query of a kind and hands every asset to visit, in KANRI, REC order.
    void ReadAssets(int kind, const AssetVisitor &visit);
    // Fills a row reused from asset to asset.
    using RowMaker = std::function<void(const TSisanRec &, TScheduleRow &, TNameCuts *)>;
    void AppendRows(int kind, const RowMaker &make);
    // Ends the kind in the sink when it had rows.
    void EndRows(int kind, const std::vector<std::string> &totals = {});
    void CountAssets();
    void BuildAll();

    TIBQuery &query_;
    TIBTransaction &transaction_;
    TScheduleContext context_;
    std::array<std::vector<TScheduleRow>, ScheduleKindCount> rows_;
    bool keepRows_ = true;
    IScheduleSink *sink_ = nullptr;
    std::array<std::size_t, ScheduleKindCount> rowCounts_{};
    std::vector<std::string> totalsValues_;
    std::vector<TOmittedAsset> omitted_;
    // Progress: rows handed on and rows the count expects, reported every few thousand rows.
    static constexpr long long kProgressEvery = 4096;
    long long done_ = 0, expected_ = 0;
};

// The register statement of a GSHOUHOU code, its lines joined by line feeds.
std::string SisanQueryText(int methodCode);
// The statement of the assets the register statements leave out (parameters KIKAN1, KIKAN2).
std::string OmittedAssetsQueryText();
// The number of assets of the six statements together (parameters KIKAN1, KIKAN2), counted
// without their account join.
std::string SisanCountText();

} // namespace vestra
