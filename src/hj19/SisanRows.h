#pragma once
#include "XMLSaveDoc/XmlSaveDoc.h"
#include "util/Currency.h"
#include "util/DateTime.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vestra {

struct TACCINF;

// One asset of the fixed-asset register KS_SISAN with its account name from KAMOKUMST.
// Columns a data set lacks read as 0; a NULL reads as 0, "" or date 0. The builder fills KCODE
// only where a message needs it.
struct TSisanRec {
    int REC = 0;
    std::string KANRI, KCODE, KNAME, MEISYOU;
    // The names' database bytes, checked as code page 932 when read; the rows cut these rather
    // than converting the names back. Empty: the rows cut KNAME and MEISYOU.
    std::string KNAME_CP932, MEISYOU_CP932;
    int GSHOUHOU = 0;
    TDate SYUTODATE = 0;
    Currency SYUTOKIN, KISOKIN;
    int TAIYOUYY = 0;
    Currency SYOURITU;
    int SYOUKIKANSTR = 0, SYOUKIKANEND = 0;
    Currency FUTUSYOUKIN, WARISYOUKIN, SYOUKINKEI, MATUMISYOUKIN;
    Currency KAITEISYUTOKUKAGAKU, KAITEISYUTOKUKAGAKU_INPUT;
    int ISINPKAITEISYUTOKUKAGAKU = 0;
    Currency ZANKAHOSYOUGAKU;
    bool HasTeirituFlags = false; // the data set has TEIRITU250 (each flag is read on its own)
    int TEIRITU250 = 0, TEIRITU200 = 0;
    Currency SYUTOKUKAGAKUCHOSEI;
};

// What the rows take from the data set's information record.
struct TScheduleContext {
    TDate KISHU = 0, KIMATU = 0;
    int KaisiMonths = 0, KimatuMonths = 0;
    int SDAI_HASUU1 = 0;
};
TScheduleContext ScheduleContextOf(const TACCINF &info);

// The schedule kinds in output order.
enum TScheduleKind : int {
    skTeigaku = 1,
    skTeiritu = 2,
    skLease = 3,
    skKintou = 4,
    skShougaku = 5,
    skIkkatu = 6,
};
constexpr int ScheduleKindCount = 6;

// A row of finished element texts (UTF-8), one per column.
using TScheduleRow = std::vector<std::string>;

// The element names of a kind's row, in output order.
const std::vector<std::string> &RowElementNames(int kind);
// The nine element names of IKKATU_TOUKI.
const std::vector<std::string> &IkkatuTotalsNames();
// The GSHOUHOU code whose assets feed a kind.
int MethodCodeOfKind(int kind);

// The name cells a builder cut from the names' database bytes, with those bytes: the file
// writer takes them rather than converting the cells back.
// Kept from row to row: its texts keep their buffers.
class TNameCuts {
public:
    void Clear() noexcept { count_ = 0; }
    void Add(std::string_view utf8, std::string_view cp932);
    std::span<const TXmlFragment::KnownText> Items() const noexcept {
        return {items_.data(), count_};
    }

private:
    std::vector<TXmlFragment::KnownText> items_;
    std::size_t count_ = 0;
};

// Row builders. Each raises EDataExportError of kind 4 for an asset without acquisition date
// (except the lump-sum row, which reads no date) and of kind 5 for a sum, difference or product
// out of range, naming the asset (KANRI, REC, MEISYOU) and the element. cuts, when given,
// receives the row's name cuts.
TScheduleRow MakeTeigakuRow(const TSisanRec &a, const TScheduleContext &ctx,
                            TNameCuts *cuts = nullptr);
TScheduleRow MakeTeirituRow(const TSisanRec &a, const TScheduleContext &ctx,
                            TNameCuts *cuts = nullptr);
TScheduleRow MakeLeaseRow(const TSisanRec &a, TNameCuts *cuts = nullptr);
TScheduleRow MakeKintouRow(const TSisanRec &a, TNameCuts *cuts = nullptr);
TScheduleRow MakeShougakuRow(const TSisanRec &a, TNameCuts *cuts = nullptr);
TScheduleRow MakeIkkatuRow(const TSisanRec &a);
// The same rows written into row, whose cells keep their buffers from one asset to the next.
void FillTeigakuRow(TScheduleRow &row, const TSisanRec &a, const TScheduleContext &ctx,
                    TNameCuts *cuts = nullptr);
void FillTeirituRow(TScheduleRow &row, const TSisanRec &a, const TScheduleContext &ctx,
                    TNameCuts *cuts = nullptr);
void FillLeaseRow(TScheduleRow &row, const TSisanRec &a, TNameCuts *cuts = nullptr);
void FillKintouRow(TScheduleRow &row, const TSisanRec &a, TNameCuts *cuts = nullptr);
void FillShougakuRow(TScheduleRow &row, const TSisanRec &a, TNameCuts *cuts = nullptr);
void FillIkkatuRow(TScheduleRow &row, const TSisanRec &a);
// Adds the asset's KISOKIN to the lump-sum total S; a total out of range is an export error
// naming the asset.
void AddToIkkatuTotal(Currency &sum, const TSisanRec &a);
// The nine totals of the lump-sum schedule from the sum of KISOKIN.
std::vector<std::string> MakeIkkatuTotals(Currency kisokinSum, int fractionRule);

// Table choice of the declining-balance schedule: 0 and 1 use the 250 % table, 2 the 200 % one.
int TeirituTableChoice(TDate acquired, TDate fiscalYearEnd, int teiritu250, int teiritu200);

} // namespace vestra
