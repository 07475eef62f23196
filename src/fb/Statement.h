#pragma once
#include "util/Currency.h"
#include "util/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vestra::fb {

class Attachment;
class Transaction;
class Statement;
struct RowLayout;

// One column of the current row. Stays valid (same object) while the statement keeps its
// prepared SQL, so it may be looked up once and read for every row.
// A NULL reads as 0, "" and date 0, as the platform's field reader gives.
class Field {
public:
    const std::string &Name() const noexcept { return name_; }
    // The column's place in the row (see RowCopy).
    int Index() const noexcept;
    bool IsNull() const noexcept;
    // Text in UTF-8 (a CHAR without its trailing padding). Numbers and dates are formatted:
    // "12.34", "2024/04/01", "2024/04/01 12:00:00".
    std::string AsString() const;
    std::int32_t AsInteger() const;
    // Scaled numbers are truncated toward zero.
    std::int64_t AsInt64() const;
    // Exact: the stored value rescaled to four decimals (half away from zero beyond four).
    Currency AsCurrency() const;
    // The day number (days since 1899-12-30); the date part of a timestamp.
    TDate AsDate() const;
    TDateTime AsTimestamp() const;
    // A text column's bytes as the database holds them (a CHAR without its trailing padding),
    // unconverted and uncopied; valid until the next fetch. Empty for NULL and other types.
    std::string_view RawText() const noexcept;
    // Blob contents (or a text column's bytes), unconverted.
    std::string AsBlob() const;
    // A text blob (or any text) as UTF-8.
    std::string AsBlobText() const;
    double AsDouble() const;

private:
    friend class Statement;
    Field(Statement &owner, int index, std::string name)
        : owner_(&owner), index_(index), name_(std::move(name)) {}
    Statement *owner_;
    int index_;
    std::string name_;
};

// A fetched row copied out of its statement, to be read after the next fetch, on another thread,
// even after the statement was prepared again. Its columns read as the statement's fields do;
// blobs cannot be read from a copy. Copying into the same object again reuses its buffers.
class RowCopy {
public:
    class Column {
    public:
        bool IsNull() const noexcept;
        std::string_view RawText() const noexcept;
        std::string AsString() const;
        std::int32_t AsInteger() const;
        std::int64_t AsInt64() const;
        Currency AsCurrency() const;
        TDate AsDate() const;

    private:
        friend class RowCopy;
        Column(const RowCopy &row, int index) : row_(&row), index_(index) {}
        template <typename Conversion> auto Read(Conversion convert) const;
        const RowCopy *row_;
        int index_;
    };

    // The column at the index of a field (Field::Index) of the statement it was copied from.
    Column At(int index) const { return Column(*this, index); }

private:
    friend class Statement;
    std::shared_ptr<const RowLayout> layout_;
    std::vector<std::max_align_t> data_;
    std::vector<short> ind_;
};

// The setters of one named parameter; every occurrence of the name receives the value.
class Param {
public:
    Param &SetString(std::string_view utf8);
    // Bytes passed unconverted (OCTETS columns, blobs of binary data).
    Param &SetBytes(std::string_view bytes);
    Param &SetInteger(std::int32_t value);
    Param &SetInt64(std::int64_t value);
    Param &SetCurrency(Currency value);
    Param &SetDate(TDate value);
    Param &SetTimestamp(TDateTime value);
    Param &SetDouble(double value);
    Param &SetBlob(std::string_view bytes);
    Param &SetNull();
    Param &SetBool(bool value) { return SetInteger(value ? 1 : 0); }

private:
    friend class Statement;
    Param(Statement &owner, std::vector<int> positions)
        : owner_(&owner), slots_(std::move(positions)) {}
    Statement *owner_;
    std::vector<int> slots_;
};

// A prepared SQL statement with named parameters (":NAME", case-insensitive, a name may occur
// more than once). ":" inside string literals, quoted identifiers and comments is left alone.
// Throws FbError for database errors, vestra::Exception for an unknown parameter or field.
class Statement {
public:
    Statement(Attachment &attachment, Transaction &transaction);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Prepares the text (UTF-8); leaves the transaction as it is (a private one serves when it
    // is not active). namedParams=false leaves ":" untouched (PSQL bodies, EXECUTE BLOCK).
    void Prepare(std::string_view sql, bool namedParams = true);
    bool Prepared() const noexcept;
    const std::string &Sql() const noexcept;
    void Unprepare() noexcept;

    Param ParamByName(std::string_view name);
    bool HasParam(std::string_view name) const;
    std::vector<std::string> ParamNames() const;
    void ClearParams();

    // Runs the statement, starting the transaction when it is not active (as the platform's
    // statement objects do). A SELECT opens its cursor (read rows with Fetch); EXECUTE PROCEDURE
    // with outputs yields its one row through Fetch. Re-prepares after a re-attach.
    void Execute();
    // Moves to the next row; false at the end of the data (the cursor is then closed).
    bool Fetch();
    // Closes an open cursor; never throws.
    void Close() noexcept;
    bool IsOpen() const noexcept;
    bool IsSelect() const noexcept;
    // Rows changed by the last INSERT, UPDATE or DELETE.
    std::int64_t RowsAffected();

    int FieldCount() const noexcept;
    // Copies the current row into into (see RowCopy).
    void CopyRow(RowCopy &into) const;
    Field &FieldByName(std::string_view name);
    Field *FindField(std::string_view name) noexcept;
    Field &FieldByIndex(int index);

    Transaction &Tx() const noexcept;
    Attachment &Database() const noexcept;

    // Convenience: prepare (when the text changed), bind nothing, execute.
    void ExecSql(std::string_view sql, bool namedParams = true);

    struct Impl;

private:
    friend class Field;
    friend class Param;
    std::unique_ptr<Impl> impl_;
};

// Maps ":NAME" markers to "?" and lists each marker's name in order (upper-cased), skipping
// string literals, quoted identifiers and comments. Exposed for tests.
struct ParsedSql {
    std::string sql;
    std::vector<std::string> names;
};
ParsedSql MapNamedParams(std::string_view sql);

} // namespace vestra::fb
