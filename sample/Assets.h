#pragma once
#include "util/Currency.h"
#include "util/DateTime.h"

#include <string>
#include <vector>

namespace vestra::fb {
class Attachment;
}

namespace vestra::sample {

// Depreciation methods as KS_SISAN.GSHOUHOU codes.
enum class Method {
    StraightLine = 1,
    DecliningBalance = 2,
    Deferred = 3,
    LumpSum = 4,
    SmallAmount = 5,
    Lease = 6,
};

// One asset as written by hand in the sample: what an accountant enters.
struct AssetPlan {
    std::string kanri;
    std::string kcode;
    std::string name;
    Method method = Method::StraightLine;
    TDate acquired = 0;
    std::int64_t costYen = 0;
    int lifeYears = 0;
    std::int64_t residualYen = 0; // guaranteed residual value (lease)
    bool keeps250 = false;        // declining balance: keeps 250 % (TEIRITU250)
    bool switched200 = false;     // declining balance: moved to 200 % (TEIRITU200)
    std::int64_t extraYen = 0;    // extra (special) depreciation of the year
};

// The KS_SISAN row of an asset for one fiscal year.
struct AssetRow {
    int rec = 0;
    AssetPlan plan;
    Currency base;         // KISOKIN
    Currency rate;         // SYOURITU
    int firstMonth = 1;    // SYOUKIKANSTR (month slot of the fiscal year, 1..12)
    int lastMonth = 12;    // SYOUKIKANEND
    Currency ordinary;     // FUTUSYOUKIN
    Currency extra;        // WARISYOUKIN
    Currency total;        // SYOUKINKEI
    Currency bookAtEnd;    // MATUMISYOUKIN
    Currency revisedCost;  // KAITEISYUTOKUKAGAKU
    Currency adjustedCost; // SYUTOKUKAGAKUCHOSEI
};

// Works out the year's figures of an asset for the fiscal year [fyStart, fyEnd] by running its
// depreciation from the year of acquisition, with the statutory rates of its method and life.
// Throws vestra::Exception for a life the rate tables do not hold.
AssetRow Depreciate(const AssetPlan &plan, TDate fyStart, TDate fyEnd);

// Inserts the rows into KS_SISAN (REC from 1 in the given order). withLaterColumns = false for a
// data set without TEIRITU250, TEIRITU200 and SYUTOKUKAGAKUCHOSEI.
void InsertAssets(fb::Attachment &db, const std::vector<AssetRow> &rows,
                  bool withLaterColumns = true);

// The account master and system accounts every sample data set carries.
void InsertAccounts(fb::Attachment &db);

// count assets spread evenly over the six methods, generated inside the database in one
// EXECUTE BLOCK (benchmarks).
void InsertBenchmarkAssets(fb::Attachment &db, int count);

} // namespace vestra::sample
