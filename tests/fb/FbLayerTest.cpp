#include "TempDir.h"
#include "fb/Fb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>

using namespace vestra;
using namespace vestra::fb;

namespace {

// A fresh embedded database with one table of every kind of column the program reads.
class FbDatabase : public ::testing::Test {
protected:
    void SetUp() override {
        params.database = (dir / "t.fdb").string();
        params.forcedWrites = false;
        db.Create(params);
        Transaction ddl(db);
        Statement s(db, ddl);
        s.ExecSql("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20), "
                  "AMT NUMERIC(18,4), AMT2 NUMERIC(18,2), AMT6 NUMERIC(18,6), BIG BIGINT, "
                  "D DATE, TS TIMESTAMP, C CHAR(4), BIN BLOB SUB_TYPE 0, TXT BLOB SUB_TYPE TEXT)");
        ddl.Commit();
    }

    void Insert(int id) {
        Transaction tr(db);
        Statement s(db, tr);
        s.Prepare("INSERT INTO T (ID) VALUES (:ID)");
        s.ParamByName("ID").SetInteger(id);
        s.Execute();
        tr.Commit();
    }

    test::TempDir dir{"vestra-fb"};
    ConnectParams params;
    Attachment db;
};

TEST(NamedParams, MapsMarkersAndLeavesLiteralsCommentsAndIdentifiers) {
    struct Case {
        const char *sql;
        const char *mapped;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"SELECT * FROM T WHERE A=:A AND B = :b_2",
         "SELECT * FROM T WHERE A=? AND B = ?",
         {"A", "B_2"}},
        {"SELECT ':X' FROM T WHERE A=:Y", "SELECT ':X' FROM T WHERE A=?", {"Y"}},
        {"SELECT 'it''s :X' FROM T WHERE A=:Y", "SELECT 'it''s :X' FROM T WHERE A=?", {"Y"}},
        {"SELECT \"A:B\" FROM T WHERE A=:Y", "SELECT \"A:B\" FROM T WHERE A=?", {"Y"}},
        {"SELECT 1 -- :X\nFROM T WHERE A=:Y", "SELECT 1 -- :X\nFROM T WHERE A=?", {"Y"}},
        {"SELECT /* :X */ 1 FROM T WHERE A=:Y", "SELECT /* :X */ 1 FROM T WHERE A=?", {"Y"}},
        {"SELECT q'{a:X'b}' FROM T WHERE A=:Y", "SELECT q'{a:X'b}' FROM T WHERE A=?", {"Y"}},
        {"WHERE A=:X OR B=:x", "WHERE A=? OR B=?", {"X", "X"}},
        {"SELECT '12:30:00' FROM T", "SELECT '12:30:00' FROM T", {}},
    };
    for (const auto &c : cases) {
        const ParsedSql parsed = MapNamedParams(c.sql);
        EXPECT_EQ(parsed.sql, c.mapped) << c.sql;
        EXPECT_EQ(parsed.names, c.names) << c.sql;
    }
}

TEST_F(FbDatabase, RepeatedParameterReceivesTheValueEverywhere) {
    Insert(1);
    Insert(2);
    Transaction tr(db);
    Statement s(db, tr);
    s.Prepare("SELECT COUNT(*) AS N FROM T WHERE ID = :X OR ID = :X + 1 AND ':X' <> ''");
    s.ParamByName("x").SetInteger(1);
    s.Execute();
    ASSERT_TRUE(s.Fetch());
    EXPECT_EQ(s.FieldByName("N").AsInteger(), 2);
    EXPECT_THROW(s.ParamByName("NOPE"), Exception);
}

TEST_F(FbDatabase, CompanyMarkAndCircledDigitSurviveTheSjisColumn) {
    const std::string name = "㈱テスト①";
    Transaction tr(db);
    Statement ins(db, tr);
    ins.Prepare("INSERT INTO T (ID, NAME, C, TXT) VALUES (1, :N, :N2, :N)");
    ins.ParamByName("N").SetString(name);
    ins.ParamByName("N2").SetString("ab");
    ins.Execute();
    Statement sel(db, tr);
    sel.ExecSql("SELECT NAME, OCTET_LENGTH(NAME) AS LEN, C, TXT FROM T");
    ASSERT_TRUE(sel.Fetch());
    EXPECT_EQ(sel.FieldByName("NAME").AsString(), name);
    EXPECT_EQ(sel.FieldByName("LEN").AsInteger(), 10);
    EXPECT_EQ(sel.FieldByName("NAME").AsBlob(), "\x87\x8A\x83\x65\x83\x58\x83\x67\x87\x40");
    EXPECT_EQ(sel.FieldByName("NAME").RawText(), sel.FieldByName("NAME").AsBlob());
    // A CHAR comes without its padding. (A CHAR column holding ① cannot be read back at all:
    // Firebird pads it through Unicode. The schema uses VARCHAR for names.)
    EXPECT_EQ(sel.FieldByName("C").AsString(), "ab");
    EXPECT_EQ(sel.FieldByName("C").RawText(), "ab");
    EXPECT_EQ(sel.FieldByName("LEN").RawText(), "") << "no text column";
    EXPECT_EQ(sel.FieldByName("TXT").AsBlobText(), name);
    EXPECT_FALSE(sel.Fetch());
}

TEST_F(FbDatabase, CurrencyIsExactToTheInt64Edge) {
    const std::int64_t raws[] = {0,
                                 1,
                                 -1,
                                 123456789012345678,
                                 std::numeric_limits<std::int64_t>::max(),
                                 std::numeric_limits<std::int64_t>::min()};
    Transaction tr(db);
    Statement ins(db, tr);
    ins.Prepare("INSERT INTO T (ID, AMT) VALUES (:ID, :AMT)");
    int id = 0;
    for (std::int64_t raw : raws) {
        ins.ParamByName("ID").SetInteger(++id);
        ins.ParamByName("AMT").SetCurrency(Currency::FromRaw(raw));
        ins.Execute();
    }
    Statement sel(db, tr);
    sel.ExecSql("SELECT AMT FROM T ORDER BY ID");
    Field &amt = sel.FieldByName("AMT");
    for (std::int64_t raw : raws) {
        ASSERT_TRUE(sel.Fetch());
        EXPECT_EQ(amt.AsCurrency().raw, raw);
    }
}

TEST_F(FbDatabase, OtherScalesAreRescaledExactly) {
    Transaction tr(db);
    Statement s(db, tr);
    s.ExecSql("INSERT INTO T (ID, AMT2, AMT6, BIG, NAME) VALUES "
              "(1, 12.34, 1.23456789, 5, '-7.25')");
    s.ExecSql("INSERT INTO T (ID, AMT6, BIG) VALUES (2, -1.00005, 922337203685477580)");
    s.ExecSql("SELECT AMT2, AMT6, BIG, NAME FROM T ORDER BY ID");
    ASSERT_TRUE(s.Fetch());
    EXPECT_EQ(s.FieldByName("AMT2").AsCurrency().raw, 123400);
    EXPECT_EQ(s.FieldByName("AMT6").AsCurrency().raw, 12346); // 1.234568 → 1.2346
    EXPECT_EQ(s.FieldByName("BIG").AsCurrency().raw, 50000);
    EXPECT_EQ(s.FieldByName("NAME").AsCurrency().raw, -72500);
    EXPECT_EQ(s.FieldByName("AMT2").AsString(), "12.34");
    EXPECT_EQ(s.FieldByName("AMT2").AsInt64(), 12);
    ASSERT_TRUE(s.Fetch());
    // Ties go to the even neighbour, as every amount of the program rounds.
    EXPECT_EQ(s.FieldByName("AMT6").AsCurrency().raw, -10000);
    EXPECT_THROW(s.FieldByName("BIG").AsCurrency(), Exception); // beyond the int64 range
}

// Every kind of column gives the same value as the program's own conversions of it.
TEST_F(FbDatabase, NumbersOfEveryColumnKindRoundAsTheProgramDoes) {
    Transaction tr(db);
    Statement s(db, tr);
    s.ExecSql("INSERT INTO T (ID, NAME, AMT2, AMT6) VALUES (1, '2.5', 2.5, 1.00015)");
    s.ExecSql("INSERT INTO T (ID, NAME, AMT2, AMT6) VALUES (2, '3.5', -3.5, 2.00025)");
    s.ExecSql("SELECT NAME, AMT2, AMT6, CAST(AMT2 AS DOUBLE PRECISION) AS DBL FROM T ORDER BY ID");
    const struct {
        std::int64_t integer; // of NAME, AMT2 and DBL
        std::int64_t amt6Raw;
    } rows[] = {{2, 10002}, {4, 20002}};
    for (const auto &r : rows) {
        ASSERT_TRUE(s.Fetch());
        EXPECT_EQ(s.FieldByName("NAME").AsInt64(), r.integer);
        EXPECT_EQ(std::abs(s.FieldByName("AMT2").AsInt64()), r.integer);
        EXPECT_EQ(std::abs(s.FieldByName("DBL").AsInt64()), r.integer);
        EXPECT_EQ(s.FieldByName("AMT6").AsCurrency().raw, r.amt6Raw);
    }
}

TEST_F(FbDatabase, TimestampsKeepThePlatformsMomentAndCarryIntoTheNextDay) {
    Transaction tr(db);
    Statement ins(db, tr);
    ins.Prepare("INSERT INTO T (ID, TS, NAME) VALUES (:ID, :TS, :L)");
    const struct {
        TDateTime value;
        const char *literal;
        TDateTime readBack;
    } cases[] = {
        {45383.5, "2024-04-01 12:00:00", 45383.5},
        // A time that rounds up to a whole day is the next midnight, never 24:00.
        {45383 + 0.99999999999, "2024-04-02 00:00:00", 45384},
        // Before 1899-12-30 the time counts forward from the integer part.
        {-1.25, "1899-12-29 06:00:00", -1.25},
    };
    int id = 0;
    for (const auto &c : cases) {
        ins.ParamByName("ID").SetInteger(++id);
        ins.ParamByName("TS").SetTimestamp(c.value);
        ins.ParamByName("L").SetString(c.literal);
        ins.Execute();
    }
    Statement sel(db, tr);
    sel.ExecSql("SELECT TS, CAST(NAME AS TIMESTAMP) - TS AS DIFF FROM T ORDER BY ID");
    for (const auto &c : cases) {
        ASSERT_TRUE(sel.Fetch());
        EXPECT_EQ(sel.FieldByName("DIFF").AsDouble(), 0) << c.literal;
        EXPECT_DOUBLE_EQ(sel.FieldByName("TS").AsTimestamp(), c.readBack) << c.literal;
    }
}

TEST_F(FbDatabase, TextLongerThanAParameterHoldsIsRefused) {
    Transaction tr(db);
    Statement s(db, tr);
    s.Prepare("SELECT COUNT(*) FROM T WHERE NAME = :N");
    s.ParamByName("N").SetString(std::string(40000, 'x'));
    try {
        s.Execute();
        ADD_FAILURE() << "no error";
    } catch (const FbError &e) {
        ADD_FAILURE() << "sent to the server: " << e.what();
    } catch (const Exception &e) {
        EXPECT_NE(std::string(e.what()).find("32767"), std::string::npos) << e.what();
    }
}

TEST_F(FbDatabase, NullsReadAsZeroEmptyAndNoDate) {
    Transaction tr(db);
    Statement s(db, tr);
    s.Prepare("INSERT INTO T (ID, NAME, AMT, D, TXT) VALUES (1, :N, :A, :D, :T)");
    s.ParamByName("N").SetString("x");
    s.ParamByName("N").SetNull(); // the last value given wins
    s.ParamByName("A").SetNull();
    s.Execute(); // D and T never given: NULL
    s.ExecSql("SELECT * FROM T");
    ASSERT_TRUE(s.Fetch());
    for (const char *name : {"NAME", "AMT", "D", "TS", "C", "BIN", "TXT"}) {
        EXPECT_TRUE(s.FieldByName(name).IsNull()) << name;
        EXPECT_EQ(s.FieldByName(name).AsString(), "") << name;
        EXPECT_EQ(s.FieldByName(name).RawText(), "") << name;
    }
    EXPECT_EQ(s.FieldByName("AMT").AsCurrency().raw, 0);
    EXPECT_EQ(s.FieldByName("AMT").AsInteger(), 0);
    EXPECT_EQ(s.FieldByName("D").AsDate(), 0);
    EXPECT_EQ(s.FieldByName("BIN").AsBlob(), "");
}

// A copied row reads as the statement's fields read the row it was copied from, after the
// statement fetched on and was prepared again; a blob cannot be read from it.
TEST_F(FbDatabase, CopiedRowsReadAsTheirFieldsDid) {
    Transaction tr(db);
    Statement s(db, tr);
    s.ExecSql("INSERT INTO T (ID, NAME, AMT, AMT2, BIG, D, C, TXT) VALUES "
              "(1, '㈱テスト①', 12.3456, -0.05, 9000000000, '2024-04-01', 'ab', 'x')");
    s.ExecSql("INSERT INTO T (ID) VALUES (2)");
    s.ExecSql("SELECT * FROM T ORDER BY ID");
    const char *const columns[] = {"ID", "NAME", "AMT", "AMT2", "BIG", "D", "C"};
    struct Read {
        bool null;
        std::string raw, text;
        std::int64_t number;
        std::int64_t amount;
        TDate date;
    };
    // The same reads of a field and of a copied column.
    const auto read = [](const auto &c, const std::string &name) {
        const bool text = name == "NAME" || name == "C", date = name == "D";
        return Read{c.IsNull(),
                    std::string(c.RawText()),
                    c.AsString(),
                    text ? 0 : c.AsInt64(),
                    text || date ? 0 : c.AsCurrency().raw,
                    date ? c.AsDate() : 0};
    };
    std::vector<RowCopy> rows(2);
    std::vector<std::vector<Read>> expected(2);
    for (std::size_t r = 0; r < 2; ++r) {
        ASSERT_TRUE(s.Fetch());
        s.CopyRow(rows[r]);
        for (const char *name : columns)
            expected[r].push_back(read(s.FieldByName(name), name));
    }
    const std::vector<int> index = [&] {
        std::vector<int> at;
        for (const char *name : columns)
            at.push_back(s.FieldByName(name).Index());
        return at;
    }();
    const int txt = s.FieldByName("TXT").Index();
    s.ExecSql("SELECT 1 AS ONE FROM RDB$DATABASE"); // another statement in the same object
    ASSERT_TRUE(s.Fetch());
    for (std::size_t r = 0; r < 2; ++r)
        for (std::size_t c = 0; c < std::size(columns); ++c) {
            const Read got = read(rows[r].At(index[c]), columns[c]);
            const Read &want = expected[r][c];
            EXPECT_EQ(got.null, want.null) << r << columns[c];
            EXPECT_EQ(got.raw, want.raw) << r << columns[c];
            EXPECT_EQ(got.text, want.text) << r << columns[c];
            EXPECT_EQ(got.number, want.number) << r << columns[c];
            EXPECT_EQ(got.amount, want.amount) << r << columns[c];
            EXPECT_EQ(got.date, want.date) << r << columns[c];
        }
    EXPECT_EQ(expected[0][1].text, "㈱テスト①");
    EXPECT_THROW(rows[0].At(txt).AsString(), Exception);
    EXPECT_THROW(rows[0].At(index[1]).AsInteger(), Exception) << "text is no number";
}

TEST_F(FbDatabase, DatesAreDayNumbersBothWays) {
    struct Case {
        const char *literal;
        TDate day;
    };
    const Case cases[] = {{"1899-12-30", 0},     {"1858-11-17", -15018}, {"2024-04-01", 45383},
                          {"2025-03-31", 45747}, {"2024-02-29", 45351},  {"1900-03-01", 61}};
    Transaction tr(db);
    Statement ins(db, tr);
    ins.Prepare("INSERT INTO T (ID, D, NAME) VALUES (:ID, :D, :L)");
    int id = 0;
    for (const auto &c : cases) {
        ins.ParamByName("ID").SetInteger(++id);
        ins.ParamByName("D").SetDate(c.day);
        ins.ParamByName("L").SetString(c.literal);
        ins.Execute();
    }
    Statement sel(db, tr);
    sel.ExecSql(
        "SELECT D, CAST(NAME AS DATE) AS LD, D - CAST(NAME AS DATE) AS DIFF FROM T ORDER BY ID");
    for (const auto &c : cases) {
        ASSERT_TRUE(sel.Fetch());
        EXPECT_EQ(sel.FieldByName("LD").AsDate(), c.day) << c.literal;
        EXPECT_EQ(sel.FieldByName("DIFF").AsInteger(), 0) << c.literal;
    }
    sel.ExecSql("SELECT CAST('2024-04-01 12:00:00' AS TIMESTAMP) AS TS, "
                "CAST('2024-04-01' AS DATE) AS D FROM RDB$DATABASE");
    ASSERT_TRUE(sel.Fetch());
    EXPECT_DOUBLE_EQ(sel.FieldByName("TS").AsTimestamp(), 45383.5);
    EXPECT_EQ(sel.FieldByName("TS").AsDate(), 45383);
    EXPECT_EQ(sel.FieldByName("D").AsString(), "2024/04/01");
}

TEST_F(FbDatabase, BinaryBlobRoundTrip) {
    std::string bytes;
    for (int i = 0; i < 100000; ++i) {
        bytes.push_back(static_cast<char>(i * 7));
    }
    Transaction tr(db);
    Statement s(db, tr);
    s.Prepare("INSERT INTO T (ID, BIN) VALUES (1, :B)");
    s.ParamByName("B").SetBlob(bytes);
    s.Execute();
    s.ExecSql("SELECT BIN FROM T");
    ASSERT_TRUE(s.Fetch());
    EXPECT_EQ(s.FieldByName("BIN").AsBlob(), bytes);
}

// Operations start "their own" transaction only when it is not active: preparing or binding
// must not start it behind their back; executing starts it as the platform's statements do.
TEST_F(FbDatabase, PrepareLeavesTheTransactionAloneExecuteStartsIt) {
    Transaction tr(db);
    Statement s(db, tr);
    s.Prepare("SELECT COUNT(*) FROM T WHERE ID = :ID");
    s.ParamByName("ID").SetInteger(1);
    EXPECT_FALSE(tr.Active());
    s.Execute();
    EXPECT_TRUE(tr.Active());
    ASSERT_TRUE(s.Fetch());
    EXPECT_EQ(s.FieldByIndex(0).AsInteger(), 0);
}

TEST_F(FbDatabase, TransactionRollsBackOnDestruction) {
    {
        Transaction tr(db);
        Statement s(db, tr);
        s.ExecSql("INSERT INTO T (ID) VALUES (1)");
        EXPECT_EQ(s.RowsAffected(), 1);
        EXPECT_TRUE(tr.Active());
    }
    Transaction check(db);
    Statement s(db, check);
    s.ExecSql("SELECT COUNT(*) FROM T");
    ASSERT_TRUE(s.Fetch());
    EXPECT_EQ(s.FieldByIndex(0).AsInteger(), 0);
}

// Firebird reports a nowait update conflict as "deadlock" + "update conflicts with concurrent
// update"; the reporter keys its explanation on the first code.
TEST_F(FbDatabase, NowaitUpdateConflictFailsAtOnce) {
    Insert(1);
    Attachment other(params);
    Transaction t1(db);
    Transaction t2(other);
    Statement u1(db, t1);
    Statement u2(other, t2);
    u1.ExecSql("UPDATE T SET NAME = 'a' WHERE ID = 1");
    try {
        u2.ExecSql("UPDATE T SET NAME = 'b' WHERE ID = 1");
        FAIL() << "no lock conflict";
    } catch (const FbError &e) {
        EXPECT_EQ(e.Status(), status::Deadlock);
        EXPECT_TRUE(e.Has(status::UpdateConflict));
        EXPECT_NE(std::string(e.what()).find("concurrent update"), std::string::npos) << e.what();
    }
}

// Closing by force after an abandoned transaction leaves the file free for others.
TEST_F(FbDatabase, ForceCloseWithAnOpenTransactionReleasesTheFile) {
    Transaction tr(db);
    Statement s(db, tr);
    s.ExecSql("INSERT INTO T (ID) VALUES (1)");
    tr.Forget();
    db.ForceClose();
    EXPECT_FALSE(db.Connected());
    EXPECT_FALSE(tr.Active());
    EXPECT_TRUE(AttachedDatabases({}).empty());
    db.Attach(params);
    Transaction check(db);
    Statement c(db, check);
    c.ExecSql("SELECT COUNT(*) FROM T");
    ASSERT_TRUE(c.Fetch());
    EXPECT_EQ(c.FieldByIndex(0).AsInteger(), 0);
}

TEST_F(FbDatabase, StatementReprepareAfterReattach) {
    Insert(7);
    Transaction tr(db);
    Statement s(db, tr);
    s.Prepare("SELECT ID FROM T WHERE ID = :ID");
    s.ParamByName("ID").SetInteger(7);
    tr.Commit();
    db.Detach();
    db.Attach(params);
    EXPECT_FALSE(tr.Active());
    s.Execute(); // prepares again on the new attachment and starts the transaction
    ASSERT_TRUE(s.Fetch());
    EXPECT_EQ(s.FieldByName("ID").AsInteger(), 7);
}

TEST(FbErrors, CarryStatusCodeForBadFiles) {
    test::TempDir dir("vestra-fb");
    test::WriteFileBytes(dir / "junk.fdb", std::string(20000, 'x'));
    struct Case {
        std::string path;
        std::int64_t status;
    };
    const Case cases[] = {{(dir / "missing.fdb").string(), status::IoError},
                          {(dir / "junk.fdb").string(), status::NotADatabase}};
    for (const auto &c : cases) {
        Attachment db;
        ConnectParams p;
        p.database = c.path;
        try {
            db.Attach(p);
            ADD_FAILURE() << "attached " << c.path;
        } catch (const FbError &e) {
            EXPECT_EQ(e.Status(), c.status) << e.what();
            EXPECT_NE(e.SqlCode(), 0);
            EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        }
        EXPECT_FALSE(db.Connected());
    }
}

TEST_F(FbDatabase, SqlErrorNamesTheProblem) {
    Transaction tr(db);
    Statement s(db, tr);
    try {
        s.Prepare("SELECT NOPE FROM T");
        FAIL();
    } catch (const FbError &e) {
        EXPECT_EQ(e.SqlCode(), -206);
        EXPECT_NE(std::string(e.what()).find("NOPE"), std::string::npos) << e.what();
    }
}

TEST_F(FbDatabase, ServicesValidateAndListAttachments) {
    Insert(1);
    const auto names = AttachedDatabases({});
    EXPECT_NE(std::find(names.begin(), names.end(), params.database), names.end());
    // Full validation needs the file to itself.
    db.Detach();
    EXPECT_TRUE(ValidateDatabase({}, params.database).empty());
    EXPECT_TRUE(AttachedDatabases({}).empty());
    // A file that is no database is an error of the service, not a clean result.
    test::WriteFileBytes(dir / "junk.fdb", std::string(20000, 'x'));
    EXPECT_THROW(ValidateDatabase({}, (dir / "junk.fdb").string()), FbError);
    EXPECT_THROW(ValidateDatabase({}, (dir / "missing.fdb").string()), FbError);
}

} // namespace
