// The data information the schedules take from an opened data set: fiscal year counts and slots,
// and the data password that guards the set.
#include "DataModule/AccInfo.h"
#include "ScheduleDb.h"
#include "hj19/HojinZeiGenka19DataMake.h"
#include "util/DateTime.h"

#include <ostream>

namespace vestra::test {
namespace {

class AccInfoTest : public ScheduleDb {};

struct FiscalYearCase {
    const char *name;
    const char *kishu, *kimatu, *kaisi;
    int sime, kaisino;
    int startSlot, endSlot, kaisiMonths, kimatuMonths;
    const char *yearMonths; // the straight-line row's 0550
};

void PrintTo(const FiscalYearCase &c, std::ostream *os) {
    *os << c.name;
}

class FiscalYearCounts : public AccInfoTest,
                         public ::testing::WithParamInterface<FiscalYearCase> {};

TEST_P(FiscalYearCounts, SlotsMonthsAndTheRowsMonthsOfTheYear) {
    const FiscalYearCase &c = GetParam();
    MakeDataSet();
    Exec({"UPDATE ACCDEF1 SET KISHU='" + std::string(c.kishu) + "', KIMATU='" + c.kimatu +
          "', KAISI='" + c.kaisi + "', SIME=" + std::to_string(c.sime) +
          ", KAISINO=" + std::to_string(c.kaisino)});
    AddAsset(1, "T1", "101", 1, "2020-05-01");
    Open();
    EXPECT_EQ(AccInf.StartSlot, c.startSlot);
    EXPECT_EQ(AccInf.EndSlot, c.endSlot);
    EXPECT_EQ(AccInf.KaisiMonths, c.kaisiMonths);
    EXPECT_EQ(AccInf.KimatuMonths, c.kimatuMonths);

    std::unique_ptr<TIBQuery> query = dm_->CreateQuery(TDM::kAccDat, true);
    THojinZeiGenka19DataMake builder(*query, dm_->IBTransactionDATSS, ScheduleContextOf(AccInf));
    dm_->IBTransactionDATSS.StartTransaction();
    builder.MakeTeigaku();
    dm_->IBTransactionDATSS.Commit();
    ASSERT_EQ(builder.Rows(skTeigaku).size(), 1u);
    EXPECT_EQ(builder.Rows(skTeigaku)[0][12], c.yearMonths);
}

INSTANTIATE_TEST_SUITE_P(
    Years, FiscalYearCounts,
    ::testing::Values(FiscalYearCase{"AprilToMarch", "2024-04-01", "2025-03-31", "2024-04-01", 99,
                                     1, 0, 15, 0, 11, "12"},
                      // Bookkeeping that starts in the seventh month counts the months from there.
                      FiscalYearCase{"BookkeepingFromOctober", "2024-04-01", "2025-03-31",
                                     "2024-10-01", 99, 7, 8, 15, 6, 11, "6"},
                      // Closing on the 20th: 21 March falls into the accounting month of April.
                      FiscalYearCase{"ClosingOnThe20th", "2024-03-21", "2025-03-20", "2024-06-21",
                                     20, 4, 4, 15, 3, 11, "9"},
                      FiscalYearCase{"ShortFirstYear", "2024-07-01", "2025-03-31", "2024-07-01", 99,
                                     1, 0, 11, 0, 8, "9"}),
    [](const auto &info) { return std::string(info.param.name); });

struct PasswordCase {
    const char *name;
    int major;
    const char *key;
    std::string stored;
    const char *password;
};

void PrintTo(const PasswordCase &c, std::ostream *os) {
    *os << c.name;
}

class DataPassword : public AccInfoTest, public ::testing::WithParamInterface<PasswordCase> {};

// Stored texts of the V2 form worked out by hand from the alphabet and the key word.
TEST(DataPasswordV2, FixedStoredTextsUnscramble) {
    const struct {
        const char *stored;
        const char *plain;
        bool readable;
    } cases[] = {
        {"wO9muG", "abc123", true},
        {"lc6k1MSO", "Zz9Zz9Zz", true},
        {"lc6k1MSOwO9", "Zz9Zz9Zz", true}, // eight characters at most
        {"wO9-muG", "abc", true},          // ends at the first character outside the alphabet
        {"", "", true},
        {"-wO9muG", "", false}, // a password is stored, nothing of it can be read
        {"全wO9", "", false},
    };
    for (const auto &c : cases) {
        std::string plain = "left over";
        EXPECT_EQ(UnscrambleDataPasswordV2(c.stored, plain), c.readable) << c.stored;
        EXPECT_EQ(plain, c.plain) << c.stored;
    }
    EXPECT_EQ(ScrambleDataPasswordV2("abc123"), "wO9muG");
}

// A stored form that is not quite what the source product writes must never open the data set
// without asking: what can be read of it is the password.
TEST_P(DataPassword, FromTheStoredFormOfTheDataVersion) {
    const PasswordCase &c = GetParam();
    MakeDataSet();
    Exec({"UPDATE ACCVERSION SET MAJOR=" + std::to_string(c.major),
          "INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES ('基本設定', '" +
              std::string(c.key) + "', '文字', '" + c.stored + "')"});
    Open();
    EXPECT_EQ(AccInf.DataPassword, c.password);
    EXPECT_EQ(AccInf.DataPasswordUnreadable, std::string(c.password).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Forms, DataPassword,
    ::testing::Values(PasswordCase{"PlainUpToVersion6", 6, "データパスワード", "　pw12 ", "pw12"},
                      PasswordCase{"ScrambledFromVersion7", 7, "データパスワードV2",
                                   ScrambleDataPasswordV2("Pass7"), "Pass7"},
                      // Only the first eight characters are read.
                      PasswordCase{"LongerThanEight", 14, "データパスワードV2",
                                   ScrambleDataPasswordV2("ABCDEFGH") + "XY", "ABCDEFGH"},
                      // The text ends at the first character outside the alphabet.
                      PasswordCase{"EndsOutsideTheAlphabet", 14, "データパスワードV2",
                                   ScrambleDataPasswordV2("Ab1") + "全Z", "Ab1"},
                      PasswordCase{"StartsOutsideTheAlphabet", 14, "データパスワードV2",
                                   "?" + ScrambleDataPasswordV2("Ab1"), ""}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
} // namespace vestra::test
