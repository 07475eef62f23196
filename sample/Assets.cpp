#include "Assets.h"

#include "fb/Fb.h"
#include "hj19/RateTables.h"
#include "util/Exception.h"

#include <algorithm>
#include <map>
#include <optional>

namespace vestra::sample {

namespace {

// Rates of the old methods and of the straight-line method by useful life, from the Ministry of
// Finance ordinance on useful lives (減価償却資産の耐用年数等に関する省令, 昭和40年大蔵省令第15号):
// 別表第七 (old methods) and 別表第八 (straight-line). The declining-balance rates come from the
// exporter's own tables of 別表第九 and 別表第十 (hj19/RateTables.h).
struct OtherRates {
    double oldStraight;
    double straight;
    double oldDeclining;
};

struct Rates {
    double oldStraight;
    double straight;
    double oldDeclining;
    double rate250, revised250, guarantee250;
    double rate200, revised200, guarantee200;
};

const std::map<int, OtherRates> &OtherRateTable() {
    static const std::map<int, OtherRates> table = {
        {4, {0.250, 0.250, 0.438}}, {5, {0.200, 0.200, 0.369}},  {6, {0.166, 0.167, 0.319}},
        {8, {0.125, 0.125, 0.250}}, {10, {0.100, 0.100, 0.206}}, {15, {0.066, 0.067, 0.142}},
    };
    return table;
}

[[noreturn]] void NoRates(int life) {
    throw Exception("no statutory rates for a useful life of " + std::to_string(life) +
                    " years in the sample tables");
}

const TRateEntry &DecliningRates(TRateTableKind kind, int life) {
    const TRateEntry *e = FindRate(kind, life);
    if (e == nullptr || e->rateMilli == 0)
        NoRates(life);
    return *e;
}

Rates RatesFor(int life) {
    const auto it = OtherRateTable().find(life);
    if (it == OtherRateTable().end())
        NoRates(life);
    const TRateEntry &r250 = DecliningRates(TRateTableKind::Teiritu250, life);
    const TRateEntry &r200 = DecliningRates(TRateTableKind::Teiritu200, life);
    const OtherRates &o = it->second;
    return {o.oldStraight,
            o.straight,
            o.oldDeclining,
            r250.rateMilli / 1000.0,
            r250.revisedMilli / 1000.0,
            r250.guarantee1e5 / 100000.0,
            r200.rateMilli / 1000.0,
            r200.revisedMilli / 1000.0,
            r200.guarantee1e5 / 100000.0};
}

// Rates carry three decimals (guarantee rates five): kept exactly as scaled integers.
Currency RateOf(double rate) {
    return Currency::FromRaw(static_cast<std::int64_t>(rate * Currency::Scale + 0.5));
}

// Whole yen of value × rate × months / 12, truncated.
std::int64_t Portion(std::int64_t yen, double rate, int months) {
    const std::int64_t scaledRate = static_cast<std::int64_t>(rate * 100000 + 0.5);
    return yen * scaledRate * months / (12 * 100000);
}

int MonthIndex(TDate d) {
    const Ymd ymd = DecodeDate(d);
    return ymd.year * 12 + ymd.month - 1;
}

const TDate Heisei19April = EncodeDate(2007, 4, 1);
const TDate Heisei20April = EncodeDate(2008, 4, 1);
const TDate Heisei24April = EncodeDate(2012, 4, 1);

struct YearState {
    std::int64_t book;
    bool limitReached = false; // old methods: 5 % of the cost reached
    bool switched = false;     // declining balance: on the revised cost
    std::int64_t revisedBase = 0;
};

struct YearResult {
    std::int64_t base;
    std::int64_t ordinary;
};

// The ordinary depreciation of one fiscal year with `months` months of use.
YearResult DepreciateYear(const AssetPlan &a, const Rates &r, YearState &st, TDate fyStart,
                          int months) {
    const std::int64_t cost = a.costYen;
    const std::int64_t fivePercent = cost * 5 / 100;
    const bool old = a.acquired < Heisei19April;
    auto cap = [&](std::int64_t dep, std::int64_t floorValue) {
        return std::max<std::int64_t>(0, std::min(dep, st.book - floorValue));
    };
    // Old methods after the 5 % limit: the rest down to 1 yen over five years.
    if (old && st.limitReached && fyStart >= Heisei20April &&
        (a.method == Method::StraightLine || a.method == Method::DecliningBalance)) {
        return {fivePercent - 1, cap((fivePercent - 1) * months / 60, 1)};
    }
    switch (a.method) {
    case Method::StraightLine:
        if (old) {
            const std::int64_t dep =
                cap(Portion(cost * 9 / 10, r.oldStraight, months), fivePercent);
            st.limitReached = st.book - dep <= fivePercent;
            return {cost * 9 / 10, dep};
        }
        return {cost, cap(Portion(cost, r.straight, months), 1)};
    case Method::DecliningBalance: {
        if (old) {
            const std::int64_t dep = cap(Portion(st.book, r.oldDeclining, months), fivePercent);
            st.limitReached = st.book - dep <= fivePercent;
            return {st.book, dep};
        }
        const bool use250 = a.keeps250 || (a.acquired < Heisei24April && !a.switched200);
        const double rate = use250 ? r.rate250 : r.rate200;
        const double revised = use250 ? r.revised250 : r.revised200;
        const double guarantee = use250 ? r.guarantee250 : r.guarantee200;
        if (!st.switched) {
            const std::int64_t dep = Portion(st.book, rate, months);
            if (dep >= Portion(cost, guarantee, 12)) {
                return {st.book, cap(dep, 1)};
            }
            st.switched = true;
            st.revisedBase = st.book;
        }
        return {st.revisedBase, cap(Portion(st.revisedBase, revised, months), 1)};
    }
    case Method::Lease: {
        const std::int64_t base = cost - a.residualYen;
        return {base, cap(base * months / (a.lifeYears * 12), a.residualYen)};
    }
    case Method::Deferred:
        return {cost, cap(cost * months / (a.lifeYears * 12), 0)};
    case Method::LumpSum:
        // A third of the cost in each of three years, whatever the month of acquisition.
        return {cost, cap(cost / 3, 0)};
    case Method::SmallAmount:
        return {cost, st.book};
    }
    return {0, 0};
}

double RateColumn(const AssetPlan &a, const Rates *r) {
    if (r == nullptr) {
        return 0;
    }
    const bool old = a.acquired < Heisei19April;
    switch (a.method) {
    case Method::StraightLine:
        return old ? r->oldStraight : r->straight;
    case Method::DecliningBalance:
        if (old) {
            return r->oldDeclining;
        }
        return (a.keeps250 || (a.acquired < Heisei24April && !a.switched200)) ? r->rate250
                                                                              : r->rate200;
    default:
        return 0;
    }
}

bool UsesRateTable(Method m) {
    return m == Method::StraightLine || m == Method::DecliningBalance;
}

} // namespace

AssetRow Depreciate(const AssetPlan &plan, TDate fyStart, TDate fyEnd) {
    if (plan.acquired == 0 || plan.acquired > fyEnd) {
        throw Exception("asset " + plan.kanri + " is not in use in the fiscal year");
    }
    const std::optional<Rates> rates =
        UsesRateTable(plan.method) ? std::optional(RatesFor(plan.lifeYears)) : std::nullopt;
    static const Rates none{};
    YearState st{plan.costYen};
    AssetRow row;
    row.plan = plan;
    row.rate = RateOf(RateColumn(plan, rates ? &*rates : nullptr));
    // Walk the fiscal years from the one of acquisition to this one.
    const int fyMonth0 = MonthIndex(fyStart);
    const int acqMonth = MonthIndex(plan.acquired);
    int yearStart = fyMonth0 - ((fyMonth0 - acqMonth + 11) / 12) * 12;
    for (; yearStart <= fyMonth0; yearStart += 12) {
        const int first = std::max(acqMonth, yearStart);
        const int months = yearStart + 12 - first;
        const Ymd startYmd{yearStart / 12, yearStart % 12 + 1, 1};
        const TDate start = EncodeDate(startYmd.year, startYmd.month, 1);
        if (plan.switched200 && start >= Heisei24April && row.adjustedCost.IsZero()) {
            row.adjustedCost = Currency::FromYen(st.book);
        }
        const YearResult y = DepreciateYear(plan, rates ? *rates : none, st, start, months);
        if (yearStart == fyMonth0) {
            row.base = Currency::FromYen(y.base);
            row.firstMonth = first - yearStart + 1;
            row.lastMonth = 12;
            const std::int64_t extra = std::min(plan.extraYen, st.book - y.ordinary - 1);
            row.ordinary = Currency::FromYen(y.ordinary);
            row.extra = Currency::FromYen(std::max<std::int64_t>(0, extra));
            row.total = row.ordinary + row.extra;
            row.bookAtEnd = Currency::FromYen(st.book) - row.total;
            row.revisedCost = st.switched ? Currency::FromYen(st.revisedBase) : Currency{};
        }
        st.book -= y.ordinary;
    }
    return row;
}

void InsertAssets(fb::Attachment &db, const std::vector<AssetRow> &rows, bool withLaterColumns) {
    fb::Transaction tr(db);
    fb::Statement s(db, tr);
    std::string sql =
        "INSERT INTO KS_SISAN (REC, KANRI, KCODE, MEISYOU, GSHOUHOU, SYUTODATE, SYUTOKIN, "
        "KISOKIN, TAIYOUYY, SYOURITU, SYOUKIKANSTR, SYOUKIKANEND, FUTUSYOUKIN, WARISYOUKIN, "
        "SYOUKINKEI, MATUMISYOUKIN, KAITEISYUTOKUKAGAKU, ZANKAHOSYOUGAKU";
    std::string values = ") VALUES (:REC, :KANRI, :KCODE, :MEISYOU, :GSHOUHOU, :SYUTODATE, "
                         ":SYUTOKIN, :KISOKIN, :TAIYOUYY, :SYOURITU, :SYOUKIKANSTR, :SYOUKIKANEND, "
                         ":FUTUSYOUKIN, :WARISYOUKIN, :SYOUKINKEI, :MATUMISYOUKIN, "
                         ":KAITEISYUTOKUKAGAKU, :ZANKAHOSYOUGAKU";
    if (withLaterColumns) {
        sql += ", TEIRITU250, TEIRITU200, SYUTOKUKAGAKUCHOSEI";
        values += ", :TEIRITU250, :TEIRITU200, :SYUTOKUKAGAKUCHOSEI";
    }
    s.Prepare(sql + values + ")");
    int rec = 0;
    for (const AssetRow &r : rows) {
        const AssetPlan &a = r.plan;
        s.ParamByName("REC").SetInteger(r.rec != 0 ? r.rec : ++rec);
        s.ParamByName("KANRI").SetString(a.kanri);
        s.ParamByName("KCODE").SetString(a.kcode);
        s.ParamByName("MEISYOU").SetString(a.name);
        s.ParamByName("GSHOUHOU").SetInteger(static_cast<int>(a.method));
        s.ParamByName("SYUTODATE").SetDate(a.acquired);
        s.ParamByName("SYUTOKIN").SetCurrency(Currency::FromYen(a.costYen));
        s.ParamByName("KISOKIN").SetCurrency(r.base);
        s.ParamByName("TAIYOUYY").SetInteger(a.lifeYears);
        s.ParamByName("SYOURITU").SetCurrency(r.rate);
        s.ParamByName("SYOUKIKANSTR").SetInteger(r.firstMonth);
        s.ParamByName("SYOUKIKANEND").SetInteger(r.lastMonth);
        s.ParamByName("FUTUSYOUKIN").SetCurrency(r.ordinary);
        s.ParamByName("WARISYOUKIN").SetCurrency(r.extra);
        s.ParamByName("SYOUKINKEI").SetCurrency(r.total);
        s.ParamByName("MATUMISYOUKIN").SetCurrency(r.bookAtEnd);
        s.ParamByName("KAITEISYUTOKUKAGAKU").SetCurrency(r.revisedCost);
        s.ParamByName("ZANKAHOSYOUGAKU").SetCurrency(Currency::FromYen(a.residualYen));
        if (withLaterColumns) {
            s.ParamByName("TEIRITU250").SetInteger(a.keeps250 ? 1 : 0);
            s.ParamByName("TEIRITU200").SetInteger(a.switched200 ? 1 : 0);
            s.ParamByName("SYUTOKUKAGAKUCHOSEI").SetCurrency(r.adjustedCost);
        }
        s.Execute();
    }
    tr.Commit();
}

void InsertAccounts(fb::Attachment &db) {
    struct Account {
        const char *kcode;
        const char *name;
        const char *group;
    };
    static const Account accounts[] = {
        {"101", "現金", "1110"},
        {"111", "受取手形", "1120"},
        {"112", "割引手形", "1120"},
        {"113", "裏書手形", "1120"},
        {"180", "仮払消費税", "1190"},
        {"135", "建物", "1210"},
        {"136", "建物附属設備", "1210"},
        {"137", "構築物", "1210"},
        {"138", "機械装置", "1210"},
        {"139", "車両運搬具", "1210"},
        {"140", "器具及び備品（事務用機器類）", "1210"},
        {"141", "リース資産", "1210"},
        {"150", "一括償却資産", "1210"},
        {"160", "開発費", "1310"},
        {"170", "ソフトウェア", "1220"},
        {"280", "仮受消費税", "2190"},
        {"350", "繰越利益剰余金", "3110"},
        {"610", "消耗品費", "5210"},
        {"999", "諸口", "9990"},
    };
    static const std::pair<const char *, const char *> systemAccounts[] = {
        {"現金", "101"},     {"仮払消費税", "180"},     {"仮受消費税", "280"},
        {"諸口", "999"},     {"繰越利益剰余金", "350"}, {"受取手形", "111"},
        {"割引手形", "112"}, {"裏書手形", "113"},
    };
    static const std::pair<const char *, const char *> totals[] = {
        {"5580", "売上総利益"}, {"5680", "営業利益"},         {"5688", "営業外損益"},
        {"5780", "経常利益"},   {"5790", "税引前当期純利益"}, {"5880", "当期純利益"},
    };
    fb::Transaction tr(db);
    fb::Statement s(db, tr);
    s.Prepare("INSERT INTO KAMOKUMST (KCODE, USERCODE, KNAME, KGROUP) VALUES (:K, :K, :N, :G)");
    for (const Account &a : accounts) {
        s.ParamByName("K").SetString(a.kcode);
        s.ParamByName("N").SetString(a.name);
        s.ParamByName("G").SetString(a.group);
        s.Execute();
    }
    s.Prepare("INSERT INTO ACCDEF2 (KNAME, KCODE) VALUES (:N, :K)");
    for (const auto &[name, kcode] : systemAccounts) {
        s.ParamByName("N").SetString(name);
        s.ParamByName("K").SetString(kcode);
        s.Execute();
    }
    s.Prepare("INSERT INTO ACCTOTALNAME (KGROUP, PLUSNAME) VALUES (:G, :N)");
    for (const auto &[group, name] : totals) {
        s.ParamByName("G").SetString(group);
        s.ParamByName("N").SetString(name);
        s.Execute();
    }
    tr.Commit();
}

void InsertBenchmarkAssets(fb::Attachment &db, int count) {
    fb::Transaction tr(db);
    fb::Statement s(db, tr);
    // Values follow the index so that every run builds the same register; the six methods take
    // turns. Figures are consistent within a row (total = ordinary + extra, book = cost - total).
    std::string sql = R"(EXECUTE BLOCK AS
DECLARE N INTEGER = @COUNT@;
DECLARE I INTEGER = 1;
DECLARE M INTEGER;
DECLARE COST NUMERIC(18,4);
DECLARE DEP NUMERIC(18,4);
DECLARE KC VARCHAR(6) CHARACTER SET ASCII;
BEGIN
  WHILE (I <= N) DO
  BEGIN
    M = MOD(I - 1, 6) + 1;
    COST = 100000 + MOD(I * 7919, 900000);
    IF (M = 4) THEN COST = 100000 + MOD(I, 90000);
    IF (M = 5) THEN COST = 100000 + MOD(I, 190000);
    DEP = CAST(COST / 5 AS INTEGER);
    IF (M = 5) THEN DEP = COST;
    KC = DECODE(M, 1, '140', 2, '138', 3, '160', 4, '150', 5, '610', '141');
    INSERT INTO KS_SISAN (REC, KANRI, KCODE, MEISYOU, GSHOUHOU, SYUTODATE, SYUTOKIN, KISOKIN,
      TAIYOUYY, SYOURITU, SYOUKIKANSTR, SYOUKIKANEND, FUTUSYOUKIN, WARISYOUKIN, SYOUKINKEI,
      MATUMISYOUKIN, ZANKAHOSYOUGAKU)
    VALUES (:I, LPAD(:I, 8, '0'), :KC, 'ベンチマーク資産' || :I, :M,
      DATEADD(-MOD(:I, IIF(:M = 5, 365, 9000)) DAY TO DATE '2025-03-31'), :COST, :COST,
      5, IIF(:M IN (1, 2), 0.2, 0), 1, 12, :DEP, 0, :DEP, :COST - :DEP, 0);
    I = I + 1;
  END
END)";
    sql.replace(sql.find("@COUNT@"), 7, std::to_string(count));
    // PSQL variables are written ":I": the text is sent as it stands.
    s.Prepare(sql, false);
    s.Execute();
    tr.Commit();
}

} // namespace vestra::sample
