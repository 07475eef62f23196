#include "hj19/SisanRows.h"

#include "ComDataExp/DataExportError.h"
#include "ComDataExp/MojiBunkatu.h"
#include "DataModule/AccInfo.h"
#include "hj19/RateTables.h"
#include "util/TextUtils.h"
#include "util/Wareki.h"

#include <array>
#include <charconv>
#include <initializer_list>

namespace vestra {
namespace {

std::vector<std::string> Names(const char *prefix, std::initializer_list<const char *> suffixes) {
    std::vector<std::string> names;
    names.reserve(suffixes.size());
    for (const char *s : suffixes)
        names.push_back(std::string(prefix) + s);
    return names;
}

const std::vector<std::string> kTeigakuNames = Names(
    "TEIGAKU_MEISAI_19_",
    {"ZOKUSEI", "0100", "0200", "0300", "0410", "0420", "0430", "0440", "0510", "0520", "0530",
     "0540",    "0550", "0600", "0700", "0800", "0900", "1000", "1100", "1200", "1300", "1400",
     "1500",    "1600", "1700", "1800", "1900", "2000", "2100", "2210", "2220", "2310", "2320",
     "2400",    "2500", "2600", "2700", "2810", "2820", "2900", "3000", "3110", "3120", "3130",
     "3210",    "3220", "3300", "3400", "3500", "3600", "3700", "3800", "3900", "4000", "4100",
     "4200",    "4300", "4400", "4500", "4600", "4700"});

const std::vector<std::string> kTeirituNames =
    Names("TEIRITU_MEISAI_19_",
          {"ZOKUSEI", "0100", "0200", "0300", "0410", "0420", "0430", "0440", "0450", "0510",
           "0520",    "0530", "0540", "0550", "0600", "0700", "0800", "0900", "0910", "1000",
           "1100",    "1200", "1300", "1400", "1500", "1600", "1700", "1800", "1900", "2000",
           "2100",    "2210", "2220", "2310", "2320", "2400", "2510", "2500", "2610", "2600",
           "2700",    "2800", "2900", "3000", "3100", "3210", "3220", "3300", "3400", "3510",
           "3520",    "3530", "3610", "3620", "3700", "3800", "3900", "4000", "4100", "4200",
           "4300",    "4400", "4500", "4600", "4700", "4800", "4900", "5000", "5100"});

const std::vector<std::string> kLeaseNames =
    Names("LEASE_MEISAI_",
          {"ZOKUSEI", "0100", "0200", "0300", "0410", "0420", "0430", "0440", "0510", "0520",
           "0530",    "0600", "0700", "0800", "0900", "1000", "1110", "1120", "1130", "1140",
           "1150",    "1160", "1170", "1180", "1200", "1300", "1400", "1500", "1600", "1700",
           "1800",    "1900", "2000", "2100", "2200", "2300", "2410", "2420", "2500", "2600",
           "2710",    "2720", "2730", "2810", "2820", "2900", "3000", "3100", "3200", "3300",
           "3400",    "3500", "3600", "3700", "3800", "3900", "4000", "4100", "4200", "4300"});

const std::vector<std::string> kKintouNames =
    Names("KINTOUSHOUKYAKU_MEISAI_",
          {"ZOKUSEI", "0110", "0120", "0130", "0210", "0220", "0230", "0300", "0400", "0500",
           "0600", "0700", "0800", "0900", "1000", "1100", "1200"});

const std::vector<std::string> kShougakuNames =
    Names("SHOUGAKU_MEISAI_", {"0110", "0120", "0130", "0210", "0220", "0230", "0310", "0320",
                               "0330", "0410", "0420", "0430", "0500", "0600", "0700"});

const std::vector<std::string> kIkkatuNames =
    Names("IKKATU_MEISAI_", {"0110", "0120", "0130", "0140", "0150", "0160", "0200", "0300", "0400",
                             "0500", "0600", "0700", "0800", "0900", "1000"});

const std::vector<std::string> kIkkatuTotalsNames = Names(
    "IKKATU_TOUKI_", {"0200", "0300", "0400", "0500", "0600", "0700", "0800", "0900", "1000"});

// The old methods end with assets acquired before this day.
const TDate kNewMethodStart = EncodeDate(2007, 4, 1);
// The 200 % declining-balance method starts with assets acquired on this day.
const TDate k200PercentStart = EncodeDate(2012, 4, 1);

const Currency kTenPercent = Currency::FromRaw(1000);
const Currency kFivePercent = Currency::FromRaw(500);

std::string Int(long long value) {
    return std::to_string(value);
}
// Format "#": whole yen, empty for zero.
std::string Hash(Currency amount) {
    return FormatAmount(amount, true);
}
// Format "0": whole yen, "0" for zero.
std::string Zero(Currency amount) {
    return FormatAmount(amount, false);
}
// The width of the code page 932 character starting with b among bytes that convert back to
// themselves, and of the UTF-8 character starting with lead.
std::size_t Cp932Width(unsigned char b) {
    return b < 0x80 || (b >= 0xA1 && b <= 0xDF) ? 1 : 2;
}
std::size_t Utf8Width(unsigned char lead) {
    return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Whether checked code page 932 bytes convert back to themselves, so that a cut of the bytes is
// the cut of the converted name: single-byte characters and the JIS X 0208 rows. The NEC and
// IBM extension rows (0x87, 0xED-0xEE, 0xFA-0xFC) hold duplicates a conversion folds, and the
// user-defined rows are left to the conversion too. utf8 must be their conversion: one code
// point per character.
bool CutsFromBytes(std::string_view cp932, std::string_view utf8) {
    std::size_t u = 0;
    for (std::size_t i = 0; i < cp932.size(); ++i) {
        const auto b = static_cast<unsigned char>(cp932[i]);
        if (Cp932Width(b) == 2) {
            const bool jisRow =
                (b >= 0x81 && b <= 0x86) || (b >= 0x88 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA);
            if (!jisRow || i + 1 >= cp932.size())
                return false;
            ++i;
        }
        if (u >= utf8.size())
            return false;
        u += Utf8Width(static_cast<unsigned char>(utf8[u]));
    }
    return u == utf8.size();
}

// Walks bytes that CutsFromBytes accepts and their conversion side by side: the UTF-8 of a run
// of bytes without converting it again.
class ParallelWalk {
public:
    ParallelWalk(std::string_view cp932, std::string_view utf8) : cp932_(cp932), utf8_(utf8) {}
    // The UTF-8 of the next count bytes (ending at a character boundary).
    std::string_view Take(std::size_t count) {
        const std::size_t from = u_, end = b_ + count;
        while (b_ < end && b_ < cp932_.size()) {
            b_ += Cp932Width(static_cast<unsigned char>(cp932_[b_]));
            u_ += Utf8Width(static_cast<unsigned char>(utf8_[u_]));
        }
        return utf8_.substr(from, u_ - from);
    }

private:
    std::string_view cp932_, utf8_;
    std::size_t b_ = 0, u_ = 0;
};

// The bytes of the whole characters within the first n bytes.
std::size_t WholeCharactersWithin(std::string_view cp932, std::size_t n) {
    std::size_t at = 0;
    while (at < cp932.size()) {
        const std::size_t width = Cp932Width(static_cast<unsigned char>(cp932[at]));
        if (at + width > n)
            break;
        at += width;
    }
    return at;
}

// The cut of a name as a cell: the UTF-8 text and, when cut from the database bytes, those bytes.
struct NameCut {
    std::string text, bytes;
};

void NoteCut(const NameCut &cut, TNameCuts *cuts) {
    if (cuts && !cut.bytes.empty())
        cuts->Add(cut.text, cut.bytes);
}

// The first 16 bytes of a name. From the database bytes the cut needs no conversion at all.
void CutName16(const std::string &text, const std::string &raw, NameCut &cut) {
    if (!raw.empty() && CutsFromBytes(raw, text)) {
        // The characters that fit, then blanks to 16 bytes (one for a character cut in half).
        cut.bytes = sjis::LeftB(raw, 16);
        const std::size_t kept = WholeCharactersWithin(raw, 16);
        cut.text.assign(ParallelWalk(raw, text).Take(kept));
        cut.text.append(16 - kept, ' ');
        return;
    }
    cut.text = LeftB(text, 16);
    cut.bytes.clear();
}

// The cut of the previous row's name: account names repeat on every asset of the account.
struct LastCut {
    std::string in, inRaw;
    NameCut out;
    bool used = false;
    const std::string &Name16Of(const std::string &text, const std::string &raw, TNameCuts *cuts) {
        if (!used || text != in || raw != inRaw) {
            CutName16(text, raw, out);
            in = text;
            inRaw = raw;
            used = true;
        }
        NoteCut(out, cuts);
        return out.text;
    }
};

// The 16-byte pieces of a name, as many as the row takes.
std::vector<NameCut> NamePieces(const std::string &text, const std::string &raw,
                                std::size_t wanted) {
    std::vector<NameCut> pieces;
    if (!raw.empty() && CutsFromBytes(raw, text)) {
        ParallelWalk walk(raw, text);
        for (std::string &bytes : sjis::SplitByBytes(raw, 16)) {
            if (pieces.size() == wanted)
                break;
            std::string utf8(walk.Take(bytes.size()));
            pieces.push_back({std::move(utf8), std::move(bytes)});
        }
        return pieces;
    }
    TMojiBunkatu splitter;
    splitter.SplitByBytes(text, 16);
    for (const std::string &piece : splitter.Items) {
        if (pieces.size() == wanted)
            break;
        pieces.push_back({piece, {}});
    }
    return pieces;
}

// The first two pieces of the previous row's name, as LastCut keeps its cut.
struct LastPieces {
    std::string in, inRaw;
    std::vector<NameCut> out;
    bool used = false;
    const std::vector<NameCut> &Of(const std::string &text, const std::string &raw) {
        if (!used || text != in || raw != inRaw) {
            out = NamePieces(text, raw, 2);
            in = text;
            inRaw = raw;
            used = true;
        }
        return out;
    }
};

// "%1.3f" of a rate held as a currency value; the fourth decimal rounds half away from zero as
// the platform's formatter does.
std::string Rate3(Currency rate) {
    std::int64_t raw = rate.raw;
    const bool negative = raw < 0;
    if (negative)
        raw = -raw;
    const std::int64_t milli = (raw + 5) / 10;
    char buf[32];
    char *p = buf;
    if (negative && milli != 0)
        *p++ = '-';
    p = std::to_chars(p, buf + sizeof buf - 4, milli / 1000).ptr;
    const auto fraction = static_cast<int>(milli % 1000);
    *p++ = '.';
    *p++ = static_cast<char>('0' + fraction / 100);
    *p++ = static_cast<char>('0' + fraction / 10 % 10);
    *p++ = static_cast<char>('0' + fraction % 10);
    return std::string(buf, p);
}

struct EraParts {
    std::string era, year, month, day;
};

// The acquisition-date check and the era parts shared by every dated schedule.
EraParts AcquisitionEra(const TSisanRec &a) {
    if (a.SYUTODATE == 0)
        throw EDataExportError("取得年月が設定されていません。", "資産名:" + a.MEISYOU,
                               EDataExportError::KindNoAcquisitionDate);
    // The year before the oldest era is its year 0; an earlier one would wrap around in the
    // era year's 16 bits to above any Gregorian year, and no form can carry it.
    const TWarekiRec w = DateToWareki(a.SYUTODATE);
    if (w.Year > DecodeDate(a.SYUTODATE).year)
        throw EDataExportError("取得年月日が元号の範囲外です。(資産名:" + a.MEISYOU + ")",
                               "資産名:" + a.MEISYOU, EDataExportError::KindNoAcquisitionDate);
    return {w.GengoName, Int(w.Year), Int(w.Month), Int(w.Day)};
}

std::string PeriodMonths(const TSisanRec &a) {
    return Int(static_cast<long long>(a.SYOUKIKANEND) - a.SYOUKIKANSTR + 1);
}
std::string YearMonths(const TScheduleContext &ctx) {
    return Int(static_cast<long long>(ctx.KimatuMonths) - ctx.KaisiMonths + 1);
}

// An amount of the asset out of range while computing element: an export error naming both.
EDataExportError AmountOutOfRange(const TSisanRec &a, const std::string &element,
                                  const ECurrencyRange &e) {
    return EDataExportError(e.what(),
                            "管理番号:" + a.KANRI + " REC:" + std::to_string(a.REC) +
                                " 資産名:" + a.MEISYOU + " 項目:" + element,
                            EDataExportError::KindAmountOutOfRange);
}

// The arithmetic of one cell: an amount out of range is an export error naming the asset and the
// cell's element, never a wrapped number in the file.
template <class F> Currency Checked(const TSisanRec &a, int kind, std::size_t column, F &&compute) {
    try {
        return compute();
    } catch (const ECurrencyRange &e) {
        throw AmountOutOfRange(a, RowElementNames(kind).at(column), e);
    }
}

Currency T5(const TSisanRec &a, int kind, std::size_t column) {
    return Checked(a, kind, column,
                   [&] { return RoundYen(0, Multiply(a.SYUTOKIN, kFivePercent)); });
}

// Old-method five-year test: both ends of the fiscal year under the new rules and the 5 % limit
// reached by the depreciation of the year plus the book value at year end (the sum of 1600).
bool FiveYearTest(const TSisanRec &a, const TScheduleContext &ctx, int kind, std::size_t at1600,
                  std::size_t atT5) {
    return ctx.KISHU >= kNewMethodStart && ctx.KIMATU >= kNewMethodStart &&
           T5(a, kind, atT5) >=
               Checked(a, kind, at1600, [&] { return a.SYOUKINKEI + a.MATUMISYOUKIN; });
}

// Columns 0 to 3 and the era parts shared by the straight-line, declining and lease rows.
void FillHead(TScheduleRow &row, const TSisanRec &a, const char *zokusei, TNameCuts *cuts) {
    thread_local LastCut kname, meisyou;
    row[0] = zokusei;
    row[1] = kname.Name16Of(a.KNAME, a.KNAME_CP932, cuts);
    row[3] = meisyou.Name16Of(a.MEISYOU, a.MEISYOU_CP932, cuts);
}

void FillEra(TScheduleRow &row, const EraParts &e, std::size_t at, bool withDay) {
    row[at] = e.era;
    row[at + 1] = e.year;
    row[at + 2] = e.month;
    if (withDay)
        row[at + 3] = e.day;
}

// The book-value block shared by the straight-line and declining rows, starting at 1000.
void FillBookValues(TScheduleRow &row, const TSisanRec &a, int kind, std::size_t at1000) {
    row[at1000] = Hash(a.MATUMISYOUKIN);
    row[at1000 + 3] = Hash(a.MATUMISYOUKIN);
    row[at1000 + 4] = Hash(a.SYOUKINKEI);
    row[at1000 + 6] =
        Hash(Checked(a, kind, at1000 + 6, [&] { return a.MATUMISYOUKIN + a.SYOUKINKEI; }));
}

// The old method's rate, ordinary, extra and total columns from 2000 (O) and 2400 (F).
// Returns the index of the column holding the depreciation of the year.
std::size_t FillOldVariant(TScheduleRow &row, const TSisanRec &a, bool fiveYear,
                           std::size_t at2000) {
    if (fiveYear) {
        row[at2000 + 6] = Zero(a.SYOUKINKEI);
        return at2000 + 6;
    }
    row[at2000] = Rate3(a.SYOURITU);
    row[at2000 + 1] = Hash(a.FUTUSYOUKIN);
    row[at2000 + 3] = Hash(a.WARISYOUKIN);
    row[at2000 + 4] = "(21)+(22)";
    row[at2000 + 5] = Zero(a.SYOUKINKEI);
    return at2000 + 5;
}

// Empties every cell of a reused row; the cells keep their buffers.
void ResetRow(TScheduleRow &row, std::size_t cells) {
    if (row.size() != cells) {
        row.assign(cells, std::string());
        return;
    }
    for (std::string &cell : row)
        cell.clear();
}

} // namespace

void TNameCuts::Add(std::string_view utf8, std::string_view cp932) {
    if (count_ == items_.size())
        items_.emplace_back();
    items_[count_].utf8.assign(utf8);
    items_[count_].cp932.assign(cp932);
    ++count_;
}

TScheduleContext ScheduleContextOf(const TACCINF &info) {
    return {info.KISHU, info.KIMATU, info.KaisiMonths, info.KimatuMonths, info.SDAI_HASUU1};
}

const std::vector<std::string> &RowElementNames(int kind) {
    static const std::array<const std::vector<std::string> *, 6> names = {
        &kTeigakuNames, &kTeirituNames,  &kLeaseNames,
        &kKintouNames,  &kShougakuNames, &kIkkatuNames};
    return *names.at(static_cast<std::size_t>(kind - 1));
}

const std::vector<std::string> &IkkatuTotalsNames() {
    return kIkkatuTotalsNames;
}

int MethodCodeOfKind(int kind) {
    static constexpr std::array<int, 6> codes = {1, 2, 6, 3, 5, 4};
    return codes.at(static_cast<std::size_t>(kind - 1));
}

int TeirituTableChoice(TDate acquired, TDate fiscalYearEnd, int teiritu250, int teiritu200) {
    if (fiscalYearEnd < kNewMethodStart || acquired < k200PercentStart) {
        if (fiscalYearEnd < kNewMethodStart || acquired < kNewMethodStart)
            return 0;
        return teiritu200 == 1 ? 2 : 1;
    }
    return teiritu250 == 1 && teiritu200 != 1 ? 1 : 2;
}

void FillTeigakuRow(TScheduleRow &row, const TSisanRec &a, const TScheduleContext &ctx,
                    TNameCuts *cuts) {
    ResetRow(row, kTeigakuNames.size());
    FillHead(row, a, "2", cuts);
    const EraParts era = AcquisitionEra(a);
    FillEra(row, era, 4, true);
    FillEra(row, era, 8, false);
    row[11] = PeriodMonths(a);
    row[12] = YearMonths(ctx);
    row[13] = Int(a.TAIYOUYY);
    row[14] = Hash(a.SYUTOKIN);
    row[16] = row[14];
    FillBookValues(row, a, skTeigaku, 17);
    std::size_t depreciation;
    if (a.SYUTODATE < kNewMethodStart) {
        const Currency t10 = Checked(
            a, skTeigaku, 24, [&] { return RoundYen(0, Multiply(a.SYUTOKIN, kTenPercent)); });
        row[24] = Hash(t10);
        row[25] = Hash(T5(a, skTeigaku, 25));
        const bool fiveYear = FiveYearTest(a, ctx, skTeigaku, 23, 25);
        if (!fiveYear)
            row[26] = Hash(Checked(a, skTeigaku, 26, [&] { return a.SYUTOKIN - t10; }));
        depreciation = FillOldVariant(row, a, fiveYear, 27);
    } else {
        row[34] = Hash(a.KISOKIN);
        row[35] = Rate3(a.SYOURITU);
        row[36] = Hash(a.FUTUSYOUKIN);
        row[38] = Hash(a.WARISYOUKIN);
        row[39] = Zero(a.SYOUKINKEI);
        depreciation = 39;
    }
    row[40] = row[depreciation];
    row[47] = row[depreciation];
    row[48] = row[depreciation];
}

TScheduleRow MakeTeigakuRow(const TSisanRec &a, const TScheduleContext &ctx, TNameCuts *cuts) {
    TScheduleRow row;
    FillTeigakuRow(row, a, ctx, cuts);
    return row;
}

void FillTeirituRow(TScheduleRow &row, const TSisanRec &a, const TScheduleContext &ctx,
                    TNameCuts *cuts) {
    ResetRow(row, kTeirituNames.size());
    FillHead(row, a, "2", cuts);
    const EraParts era = AcquisitionEra(a);
    FillEra(row, era, 4, true);
    row[8] = a.HasTeirituFlags ? Int(a.TEIRITU250) : "0";
    FillEra(row, era, 9, false);
    row[12] = PeriodMonths(a);
    row[13] = YearMonths(ctx);
    row[14] = Int(a.TAIYOUYY);
    row[15] = Hash(a.SYUTOKIN);
    row[17] = row[15];
    FillBookValues(row, a, skTeiritu, 19);
    row[27] = Hash(a.KISOKIN);
    std::size_t depreciation;
    if (a.SYUTODATE < kNewMethodStart) {
        row[28] = Hash(T5(a, skTeiritu, 28));
        depreciation = FillOldVariant(row, a, FiveYearTest(a, ctx, skTeiritu, 25, 28), 29);
    } else {
        const int choice = TeirituTableChoice(a.SYUTODATE, ctx.KIMATU, a.TEIRITU250, a.TEIRITU200);
        const bool uses200 = a.TEIRITU200 == 1;
        const Currency c =
            Checked(a, skTeiritu, 39, [&] { return Multiply(a.SYOURITU, a.KISOKIN); });
        if (uses200)
            row[18] =
                Hash(Checked(a, skTeiritu, 18, [&] { return a.SYUTOKIN - a.SYUTOKUKAGAKUCHOSEI; }));
        row[37] = Rate3(a.SYOURITU);
        row[39] = Hash(Checked(a, skTeiritu, 39, [&] { return RoundYen(0, c); }));
        // A useful life the tables do not cover leaves the columns that need them empty.
        if (const TRateEntry *e =
                FindRate(choice == 2 ? TRateTableKind::Teiritu200 : TRateTableKind::Teiritu250,
                         a.TAIYOUYY)) {
            const Currency g = Checked(a, skTeiritu, 41, [&] {
                return uses200 ? RoundYen(0, MulDiv(a.SYUTOKUKAGAKUCHOSEI, e->guarantee1e5, 100000))
                               : MulDiv(a.SYUTOKIN, e->guarantee1e5, 100000);
            });
            row[40] = FormatGuarantee(e->guarantee1e5);
            row[41] = Hash(Checked(a, skTeiritu, 41, [&] { return RoundYen(0, g); }));
            if (g > c) {
                row[42] = Hash(a.ISINPKAITEISYUTOKUKAGAKU == 1 ? a.KAITEISYUTOKUKAGAKU_INPUT
                                                               : a.KAITEISYUTOKUKAGAKU);
                row[43] = FormatMilli(e->revisedMilli);
                row[44] = Hash(a.FUTUSYOUKIN);
            }
        }
        row[46] = Hash(a.WARISYOUKIN);
        row[47] = Zero(a.SYOUKINKEI);
        depreciation = 47;
    }
    row[48] = row[depreciation];
    row[55] = row[depreciation];
    row[56] = row[depreciation];
}

TScheduleRow MakeTeirituRow(const TSisanRec &a, const TScheduleContext &ctx, TNameCuts *cuts) {
    TScheduleRow row;
    FillTeirituRow(row, a, ctx, cuts);
    return row;
}

void FillLeaseRow(TScheduleRow &row, const TSisanRec &a, TNameCuts *cuts) {
    ResetRow(row, kLeaseNames.size());
    FillHead(row, a, "1", cuts);
    const EraParts era = AcquisitionEra(a);
    FillEra(row, era, 4, true);
    FillEra(row, era, 8, false);
    row[29] = Hash(a.SYUTOKIN);
    row[30] = Hash(a.ZANKAHOSYOUGAKU);
    row[31] = Hash(Checked(a, skLease, 31, [&] { return a.SYUTOKIN - a.ZANKAHOSYOUGAKU; }));
    row[37] = Int(a.TAIYOUYY);
    row[38] = PeriodMonths(a);
    row[39] = Hash(a.FUTUSYOUKIN);
}

TScheduleRow MakeLeaseRow(const TSisanRec &a, TNameCuts *cuts) {
    TScheduleRow row;
    FillLeaseRow(row, a, cuts);
    return row;
}

void FillKintouRow(TScheduleRow &row, const TSisanRec &a, TNameCuts *cuts) {
    ResetRow(row, kKintouNames.size());
    FillHead(row, a, "1", cuts);
    FillEra(row, AcquisitionEra(a), 4, false);
    row[7] = Hash(a.KISOKIN);
    row[8] = Int(static_cast<long long>(a.TAIYOUYY) * 12);
    row[9] = PeriodMonths(a);
    row[10] = Hash(a.SYOUKINKEI);
    row[11] = row[10];
}

TScheduleRow MakeKintouRow(const TSisanRec &a, TNameCuts *cuts) {
    TScheduleRow row;
    FillKintouRow(row, a, cuts);
    return row;
}

void FillShougakuRow(TScheduleRow &row, const TSisanRec &a, TNameCuts *cuts) {
    ResetRow(row, kShougakuNames.size());
    // A name of more than 32 bytes keeps its first two pieces rather than losing the whole name.
    thread_local LastPieces kname, meisyou;
    const auto spread = [&row, cuts](LastPieces &last, const std::string &text,
                                     const std::string &raw, std::size_t at) {
        const std::vector<NameCut> &pieces = last.Of(text, raw);
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            row[at + i] = pieces[i].text;
            NoteCut(pieces[i], cuts);
        }
    };
    spread(kname, a.KNAME, a.KNAME_CP932, 0);
    spread(meisyou, a.MEISYOU, a.MEISYOU_CP932, 6);
    FillEra(row, AcquisitionEra(a), 9, false);
    row[12] = Hash(a.SYUTOKIN);
    row[14] = row[12];
}

TScheduleRow MakeShougakuRow(const TSisanRec &a, TNameCuts *cuts) {
    TScheduleRow row;
    FillShougakuRow(row, a, cuts);
    return row;
}

void FillIkkatuRow(TScheduleRow &row, const TSisanRec &a) {
    ResetRow(row, kIkkatuNames.size());
    row[6] = Hash(a.KISOKIN);
    row[7] = PeriodMonths(a);
    row[8] = Hash(a.SYOUKINKEI);
    row[9] = row[8];
}

TScheduleRow MakeIkkatuRow(const TSisanRec &a) {
    TScheduleRow row;
    FillIkkatuRow(row, a);
    return row;
}

void AddToIkkatuTotal(Currency &sum, const TSisanRec &a) {
    try {
        sum += a.KISOKIN;
    } catch (const ECurrencyRange &e) {
        throw AmountOutOfRange(a, kIkkatuTotalsNames[0], e);
    }
}

std::vector<std::string> MakeIkkatuTotals(Currency kisokinSum, int fractionRule) {
    std::vector<std::string> totals(kIkkatuTotalsNames.size());
    totals[0] = Hash(kisokinSum);
    totals[1] = "12";
    totals[2] = Hash(RoundYen(fractionRule, MulDiv(kisokinSum, 1, 3)));
    totals[3] = totals[2];
    return totals;
}

} // namespace vestra
