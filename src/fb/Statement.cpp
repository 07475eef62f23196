#include "fb/Statement.h"

#include "fb/Attachment.h"
#include "fb/FbError.h"
#include "fb/Transaction.h"
#include "fb/detail/Status.h"
#include "util/Cp932.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

namespace vestra::fb {

using detail::StatusVector;

namespace {

// ISC_DATE counts days from 1858-11-17; the program's day number from 1899-12-30.
constexpr std::int32_t IscDateOffset = 15018;
constexpr std::int64_t TicksPerDay = std::int64_t{86400} * ISC_TIME_SECONDS_PRECISION;
constexpr int CharsetNone = 0;
constexpr int CharsetOctets = 1;
constexpr ISC_STATUS SegmentStatus = isc_segment;
// The longest text a parameter (XSQLVAR) can carry.
constexpr std::size_t kMaxTextBytes = 32767;

// Holds an XSQLDA of any size with the alignment the client expects.
class Sqlda {
public:
    Sqlda() { Resize(1); }
    void Resize(int vars) {
        const std::size_t bytes = XSQLDA_LENGTH(vars);
        mem_.assign((bytes + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t),
                    std::max_align_t{});
        da_ = reinterpret_cast<XSQLDA *>(mem_.data());
        da_->version = SQLDA_VERSION1;
        da_->sqln = static_cast<ISC_SHORT>(vars);
    }
    XSQLDA *get() noexcept { return da_; }
    XSQLDA *operator->() noexcept { return da_; }
    XSQLVAR &operator[](int i) noexcept { return da_->sqlvar[i]; }

private:
    std::vector<std::max_align_t> mem_;
    XSQLDA *da_ = nullptr;
};

std::int64_t Pow10(int n) {
    std::int64_t p = 1;
    for (int k = 0; k < n; ++k) {
        p *= 10;
    }
    return p;
}

// The day number of a Firebird date and back; a day outside ISC_DATE's range cannot be sent.
TDate DayOf(ISC_DATE date) {
    return static_cast<TDate>(std::int64_t{date} - IscDateOffset);
}

ISC_DATE IscDateOf(TDate day) {
    const std::int64_t date = std::int64_t{day} + IscDateOffset;
    if (date > INT32_MAX || date < INT32_MIN) {
        throw Exception("date out of range: " + std::to_string(day));
    }
    return static_cast<ISC_DATE>(date);
}

std::string FormatTime(ISC_TIME ticks) {
    const unsigned seconds = ticks / ISC_TIME_SECONDS_PRECISION;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%02u", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return buf;
}

std::string FormatScaled(std::int64_t value, int scale) {
    if (scale >= 0) {
        return std::to_string(ScaledToInteger(value, -scale));
    }
    const std::int64_t p = Pow10(-scale);
    const bool negative = value < 0;
    // Work on the unsigned magnitude so that INT64_MIN formats too.
    const std::uint64_t mag =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string frac = std::to_string(mag % static_cast<std::uint64_t>(p));
    frac.insert(0, static_cast<std::size_t>(-scale) - frac.size(), '0');
    while (!frac.empty() && frac.back() == '0') {
        frac.pop_back();
    }
    std::string out = negative ? "-" : "";
    out += std::to_string(mag / static_cast<std::uint64_t>(p));
    if (!frac.empty()) {
        out += '.' + frac;
    }
    return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z') {
            x = static_cast<char>(x - 'a' + 'A');
        }
        if (y >= 'a' && y <= 'z') {
            y = static_cast<char>(y - 'a' + 'A');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

bool IsTextType(int type) {
    return type == SQL_TEXT || type == SQL_VARYING;
}

// Points a nullable input variable at a fixed-size value of the given type.
void BindNumber(XSQLVAR &v, int type, void *data, std::size_t size, int scale) {
    v.sqltype = static_cast<ISC_SHORT>(type | 1);
    v.sqldata = static_cast<char *>(data);
    v.sqllen = static_cast<ISC_SHORT>(size);
    v.sqlscale = static_cast<ISC_SHORT>(scale);
    v.sqlsubtype = 0;
}

// One input value, kept until the next execute; the XSQLVAR points into it.
struct Slot {
    enum class Kind { Null, Text, Bytes, Int32, Int64, Double, Date, Timestamp, Blob };
    Kind kind = Kind::Null;
    std::string bytes;
    ISC_LONG i32 = 0;
    ISC_INT64 i64 = 0;
    short scale = 0;
    double dbl = 0;
    ISC_DATE date = 0;
    ISC_TIMESTAMP ts{};
    ISC_QUAD blobId{};
    short ind = 0;
    std::vector<char> scratch;
};

} // namespace

// A statement's columns as its row buffer holds them, shared by the rows copied out of it.
struct RowLayout {
    struct Column {
        ISC_SHORT type, scale, subtype, length;
        std::size_t offset; // of the value in the row buffer
    };
    std::vector<Column> columns;
    std::vector<std::string> names;
};

struct Statement::Impl {
    Impl(Statement &self, Attachment &db, Transaction &tr) : self(self), db(db), tr(tr) {}

    Statement &self;
    Attachment &db;
    Transaction &tr;
    FB_API_HANDLE stmt = 0;
    std::uint64_t generation = 0;
    std::string sql;
    bool named = true;
    int stmtType = 0;
    bool open = false;
    bool pendingRow = false;
    std::vector<std::string> paramNames;
    std::vector<Slot> slots;
    Sqlda in;
    Sqlda out;
    // The input as described at prepare; each execute starts again from it.
    std::vector<XSQLVAR> described;
    std::vector<std::max_align_t> rowBuf;
    std::vector<short> indicators;
    std::vector<Field> fields;
    std::shared_ptr<const RowLayout> layout;

    unsigned short Dialect() const { return static_cast<unsigned short>(db.Params().dialect); }
    bool HandleValid() const {
        return stmt != 0 && generation == db.Generation() && db.Connected();
    }

    void EnsureTransaction() {
        if (!tr.Active()) {
            tr.Start();
        }
    }

    void Free() noexcept {
        if (HandleValid()) {
            StatusVector status;
            isc_dsql_free_statement(&status, &stmt, DSQL_drop);
        }
        stmt = 0;
        open = false;
        pendingRow = false;
    }

    void PrepareHandle(const std::string &text) {
        Free();
        // Firebird prepares inside a transaction; preparing must not start the caller's, or an
        // operation that starts "its own" transaction afterwards would find one already active.
        std::optional<Transaction> own;
        if (!tr.Active()) {
            own.emplace(db, TransactionKind::ReadOnly);
            own->Start();
        }
        Transaction &prepareTr = own ? *own : tr;
        StatusVector status;
        isc_dsql_allocate_statement(&status, db.Handle(), &stmt);
        status.Check();
        generation = db.Generation();
        const std::string wire = ToCp932(text);
        out.Resize(1);
        // Length 0 lets the client measure texts too long for the 16-bit length.
        const auto length = static_cast<unsigned short>(wire.size() > 65535 ? 0 : wire.size());
        isc_dsql_prepare(&status, prepareTr.Handle(), &stmt, length, wire.c_str(), Dialect(),
                         out.get());
        if (status.Failed()) {
            StatusVector ignored;
            isc_dsql_free_statement(&ignored, &stmt, DSQL_drop);
            stmt = 0;
            status.Check();
        }
        if (out->sqld > out->sqln) {
            out.Resize(out->sqld);
            isc_dsql_describe(&status, &stmt, Dialect(), out.get());
            status.Check();
        }
        in.Resize(1);
        isc_dsql_describe_bind(&status, &stmt, Dialect(), in.get());
        status.Check();
        if (in->sqld > in->sqln) {
            in.Resize(in->sqld);
            isc_dsql_describe_bind(&status, &stmt, Dialect(), in.get());
            status.Check();
        }
        stmtType = QueryType();
        described.assign(in->sqlvar, in->sqlvar + in->sqld);
        if (own) {
            own->Commit();
        }
    }

    int QueryType() {
        const char items[] = {isc_info_sql_stmt_type, isc_info_end};
        char buffer[16] = {};
        StatusVector status;
        isc_dsql_sql_info(&status, &stmt, sizeof items, items, sizeof buffer, buffer);
        status.Check();
        if (buffer[0] != isc_info_sql_stmt_type) {
            return 0;
        }
        const short len = static_cast<short>(isc_vax_integer(buffer + 1, 2));
        return static_cast<int>(isc_vax_integer(buffer + 3, len));
    }

    // Output buffers: one block for all columns, so a row costs no allocation.
    void SetupOutput() {
        std::size_t total = 0;
        std::vector<std::size_t> offsets(out->sqld);
        for (int i = 0; i < out->sqld; ++i) {
            XSQLVAR &v = out[i];
            std::size_t size = v.sqllen;
            if ((v.sqltype & ~1) == SQL_VARYING) {
                size += sizeof(short);
            }
            offsets[i] = total;
            total += (size + 7) / 8 * 8;
        }
        rowBuf.assign(total / sizeof(std::max_align_t) + 1, std::max_align_t{});
        indicators.assign(out->sqld, 0);
        auto *base = reinterpret_cast<char *>(rowBuf.data());
        fields.clear();
        fields.reserve(out->sqld);
        auto shape = std::make_shared<RowLayout>();
        for (int i = 0; i < out->sqld; ++i) {
            XSQLVAR &v = out[i];
            v.sqldata = base + offsets[i];
            v.sqlind = &indicators[i];
            v.sqltype = static_cast<ISC_SHORT>(v.sqltype | 1);
            fields.push_back(
                Field(self, i, FromCp932Lossy(std::string_view(v.aliasname, v.aliasname_length))));
            shape->columns.push_back({v.sqltype, v.sqlscale, v.sqlsubtype, v.sqllen,
                                      offsets[static_cast<std::size_t>(i)]});
            shape->names.push_back(fields.back().Name());
        }
        layout = std::move(shape);
    }

    void Prepare(std::string_view text, bool namedParams) {
        sql = std::string(text);
        named = namedParams;
        std::string wire;
        if (namedParams) {
            ParsedSql parsed = MapNamedParams(text);
            paramNames = std::move(parsed.names);
            wire = std::move(parsed.sql);
        } else {
            paramNames.clear();
            wire = sql;
        }
        fields.clear();
        PrepareHandle(wire);
        SetupOutput();
        slots.assign(static_cast<std::size_t>(in->sqld), Slot{});
    }

    void EnsurePrepared() {
        if (sql.empty()) {
            throw Exception("no SQL to execute");
        }
        if (HandleValid()) {
            return;
        }
        // The attachment was re-made: prepare again, keeping the values already given.
        std::vector<Slot> kept = std::move(slots);
        Prepare(std::string(sql), named);
        if (kept.size() == slots.size()) {
            slots = std::move(kept);
        }
    }

    void WriteBlob(Slot &slot) {
        FB_API_HANDLE blob = 0;
        StatusVector status;
        slot.blobId = {};
        isc_create_blob2(&status, db.Handle(), tr.Handle(), &blob, &slot.blobId, 0, nullptr);
        status.Check();
        constexpr std::size_t Chunk = 32768;
        for (std::size_t pos = 0; pos < slot.bytes.size(); pos += Chunk) {
            const std::size_t n = std::min(Chunk, slot.bytes.size() - pos);
            isc_put_segment(&status, &blob, static_cast<unsigned short>(n),
                            slot.bytes.data() + pos);
            if (status.Failed()) {
                StatusVector ignored;
                isc_cancel_blob(&ignored, &blob);
                status.Check();
            }
        }
        isc_close_blob(&status, &blob);
        status.Check();
    }

    void BindSlot(XSQLVAR &v, Slot &slot) {
        const int described = v.sqltype & ~1;
        slot.ind = 0;
        v.sqlind = &slot.ind;
        if (described == SQL_BLOB &&
            (slot.kind == Slot::Kind::Text || slot.kind == Slot::Kind::Bytes ||
             slot.kind == Slot::Kind::Blob)) {
            WriteBlob(slot);
            v.sqltype = SQL_BLOB | 1;
            v.sqldata = reinterpret_cast<char *>(&slot.blobId);
            v.sqllen = sizeof(ISC_QUAD);
            return;
        }
        switch (slot.kind) {
        case Slot::Kind::Null:
            slot.scratch.assign(static_cast<std::size_t>(v.sqllen) + sizeof(short), 0);
            v.sqldata = slot.scratch.data();
            v.sqltype = static_cast<ISC_SHORT>(v.sqltype | 1);
            slot.ind = -1;
            break;
        case Slot::Kind::Text:
        case Slot::Kind::Bytes:
        case Slot::Kind::Blob:
            if (slot.bytes.size() > kMaxTextBytes) {
                throw Exception("a text parameter is longer than " + std::to_string(kMaxTextBytes) +
                                " bytes");
            }
            v.sqltype = SQL_TEXT | 1;
            v.sqldata = slot.bytes.data();
            v.sqllen = static_cast<ISC_SHORT>(slot.bytes.size());
            // Keep the column's character set: the bytes already are in the connection's.
            if (!IsTextType(described)) {
                v.sqlsubtype = slot.kind == Slot::Kind::Text ? CharsetNone : CharsetOctets;
            }
            v.sqlscale = 0;
            break;
        case Slot::Kind::Int32:
            BindNumber(v, SQL_LONG, &slot.i32, sizeof(ISC_LONG), 0);
            break;
        case Slot::Kind::Int64:
            BindNumber(v, SQL_INT64, &slot.i64, sizeof(ISC_INT64), slot.scale);
            break;
        case Slot::Kind::Double:
            BindNumber(v, SQL_DOUBLE, &slot.dbl, sizeof(double), 0);
            break;
        case Slot::Kind::Date:
            BindNumber(v, SQL_TYPE_DATE, &slot.date, sizeof(ISC_DATE), 0);
            break;
        case Slot::Kind::Timestamp:
            BindNumber(v, SQL_TIMESTAMP, &slot.ts, sizeof(ISC_TIMESTAMP), 0);
            break;
        }
    }

    void BindInput() {
        // An earlier execute replaced the described types with the values' own.
        for (int i = 0; i < in->sqld; ++i) {
            in[i] = described[static_cast<std::size_t>(i)];
            BindSlot(in[i], slots[static_cast<std::size_t>(i)]);
        }
    }

    void Execute() {
        EnsurePrepared();
        Close();
        EnsureTransaction();
        BindInput();
        StatusVector status;
        XSQLDA *input = in->sqld > 0 ? in.get() : nullptr;
        if (stmtType == isc_info_sql_stmt_select || stmtType == isc_info_sql_stmt_select_for_upd) {
            isc_dsql_execute(&status, tr.Handle(), &stmt, Dialect(), input);
            status.Check();
            open = true;
        } else if (stmtType == isc_info_sql_stmt_exec_procedure && out->sqld > 0) {
            isc_dsql_execute2(&status, tr.Handle(), &stmt, Dialect(), input, out.get());
            status.Check();
            pendingRow = true;
        } else {
            isc_dsql_execute(&status, tr.Handle(), &stmt, Dialect(), input);
            status.Check();
        }
    }

    bool Fetch() {
        if (pendingRow) {
            pendingRow = false;
            return true;
        }
        if (!open) {
            return false;
        }
        StatusVector status;
        const ISC_STATUS rc = isc_dsql_fetch(&status, &stmt, Dialect(), out.get());
        if (rc == 100) {
            Close();
            return false;
        }
        if (rc != 0) {
            Close();
            status.Check();
        }
        return true;
    }

    void Close() noexcept {
        pendingRow = false;
        if (!open) {
            return;
        }
        open = false;
        if (HandleValid()) {
            StatusVector status;
            isc_dsql_free_statement(&status, &stmt, DSQL_close);
        }
    }

    std::string ReadBlob(const ISC_QUAD &id) {
        FB_API_HANDLE blob = 0;
        StatusVector status;
        ISC_QUAD copy = id;
        isc_open_blob2(&status, db.Handle(), tr.Handle(), &blob, &copy, 0, nullptr);
        status.Check();
        std::string data;
        char buffer[32768];
        for (;;) {
            unsigned short got = 0;
            const ISC_STATUS rc = isc_get_segment(&status, &blob, &got, sizeof buffer, buffer);
            if (rc == 0 || rc == SegmentStatus) {
                data.append(buffer, got);
                continue;
            }
            if (rc == isc_segstr_eof) {
                break;
            }
            StatusVector ignored;
            isc_close_blob(&ignored, &blob);
            status.Check();
        }
        isc_close_blob(&status, &blob);
        status.Check();
        return data;
    }
};

// ---- Statement ----

Statement::Statement(Attachment &attachment, Transaction &transaction)
    : impl_(std::make_unique<Impl>(*this, attachment, transaction)) {}

Statement::~Statement() {
    impl_->Free();
}

void Statement::Prepare(std::string_view sql, bool namedParams) {
    impl_->Prepare(sql, namedParams);
}

bool Statement::Prepared() const noexcept {
    return impl_->HandleValid();
}

const std::string &Statement::Sql() const noexcept {
    return impl_->sql;
}

void Statement::Unprepare() noexcept {
    impl_->Free();
    impl_->fields.clear();
    impl_->sql.clear();
}

Param Statement::ParamByName(std::string_view name) {
    std::vector<int> slots;
    for (std::size_t i = 0; i < impl_->paramNames.size(); ++i) {
        if (EqualsIgnoreCase(impl_->paramNames[i], name)) {
            slots.push_back(static_cast<int>(i));
        }
    }
    if (slots.empty()) {
        throw Exception("parameter " + std::string(name) + " not found");
    }
    return Param(*this, std::move(slots));
}

bool Statement::HasParam(std::string_view name) const {
    for (const auto &n : impl_->paramNames) {
        if (EqualsIgnoreCase(n, name)) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> Statement::ParamNames() const {
    return impl_->paramNames;
}

void Statement::ClearParams() {
    for (auto &slot : impl_->slots) {
        slot = Slot{};
    }
}

void Statement::Execute() {
    impl_->Execute();
}

bool Statement::Fetch() {
    return impl_->Fetch();
}

void Statement::Close() noexcept {
    impl_->Close();
}

bool Statement::IsOpen() const noexcept {
    return impl_->open || impl_->pendingRow;
}

bool Statement::IsSelect() const noexcept {
    return impl_->stmtType == isc_info_sql_stmt_select ||
           impl_->stmtType == isc_info_sql_stmt_select_for_upd;
}

std::int64_t Statement::RowsAffected() {
    if (!impl_->HandleValid()) {
        return 0;
    }
    const char items[] = {isc_info_sql_records, isc_info_end};
    char buffer[64] = {};
    StatusVector status;
    isc_dsql_sql_info(&status, &impl_->stmt, sizeof items, items, sizeof buffer, buffer);
    status.Check();
    if (buffer[0] != isc_info_sql_records) {
        return 0;
    }
    std::int64_t total = 0;
    const char *p = buffer + 3;
    while (*p != isc_info_end && p < buffer + sizeof buffer - 3) {
        const char item = *p++;
        const short len = static_cast<short>(isc_vax_integer(p, 2));
        p += 2;
        const auto value = isc_vax_integer(p, len);
        p += len;
        if (item == isc_info_req_insert_count || item == isc_info_req_update_count ||
            item == isc_info_req_delete_count) {
            total += value;
        }
    }
    return total;
}

int Statement::FieldCount() const noexcept {
    return static_cast<int>(impl_->fields.size());
}

Field *Statement::FindField(std::string_view name) noexcept {
    for (auto &f : impl_->fields) {
        if (EqualsIgnoreCase(f.Name(), name)) {
            return &f;
        }
    }
    return nullptr;
}

Field &Statement::FieldByName(std::string_view name) {
    if (Field *f = FindField(name)) {
        return *f;
    }
    throw Exception("field " + std::string(name) + " not found");
}

Field &Statement::FieldByIndex(int index) {
    if (index < 0 || index >= FieldCount()) {
        throw Exception("field index " + std::to_string(index) + " out of range");
    }
    return impl_->fields[static_cast<std::size_t>(index)];
}

Transaction &Statement::Tx() const noexcept {
    return impl_->tr;
}

Attachment &Statement::Database() const noexcept {
    return impl_->db;
}

void Statement::ExecSql(std::string_view sql, bool namedParams) {
    if (impl_->sql != sql || !impl_->HandleValid()) {
        Prepare(sql, namedParams);
    }
    Execute();
}

// ---- Param ----

namespace {

template <typename Fn> void ForSlots(Statement::Impl &impl, const std::vector<int> &ids, Fn fn) {
    for (int i : ids) {
        Slot &slot = impl.slots[static_cast<std::size_t>(i)];
        slot = Slot{};
        fn(slot);
    }
}

} // namespace

#define VESTRA_PARAM_SET(body) ForSlots(*owner_->impl_, slots_, [&](Slot & s) body)

Param &Param::SetString(std::string_view utf8) {
    const std::string wire = ToCp932(utf8);
    VESTRA_PARAM_SET({
        s.kind = Slot::Kind::Text;
        s.bytes = wire;
    });
    return *this;
}

Param &Param::SetBytes(std::string_view bytes) {
    VESTRA_PARAM_SET({
        s.kind = Slot::Kind::Bytes;
        s.bytes = std::string(bytes);
    });
    return *this;
}

Param &Param::SetInteger(std::int32_t value) {
    VESTRA_PARAM_SET({
        s.kind = Slot::Kind::Int32;
        s.i32 = value;
    });
    return *this;
}

Param &Param::SetInt64(std::int64_t value) {
    VESTRA_PARAM_SET({
        s.kind = Slot::Kind::Int64;
        s.i64 = value;
    });
    return *this;
}

Param &Param::SetCurrency(Currency value) {
    VESTRA_PARAM_SET({
        s.kind = Slot::Kind::Int64;
        s.i64 = value.raw;
        s.scale = -4;
    });
    return *this;
}

Param &Param::SetDate(TDate value) {
    const ISC_DATE date = IscDateOf(value);
    VESTRA_PARAM_SET({
        s.kind = Slot::Kind::Date;
        s.date = date;
    });
    return *this;
}

Param &Param::SetTimestamp(TDateTime value) {
    const DayAndTime t = SplitDateTime(value, TicksPerDay);
    const ISC_DATE date = IscDateOf(t.day);
    VESTRA_PARAM_SET({
        s.kind = Slot::Kind::Timestamp;
        s.ts.timestamp_date = date;
        s.ts.timestamp_time = static_cast<ISC_TIME>(t.units);
    });
    return *this;
}

Param &Param::SetDouble(double value) {
    VESTRA_PARAM_SET({
        s.kind = Slot::Kind::Double;
        s.dbl = value;
    });
    return *this;
}

Param &Param::SetBlob(std::string_view bytes) {
    VESTRA_PARAM_SET({
        s.kind = Slot::Kind::Blob;
        s.bytes = std::string(bytes);
    });
    return *this;
}

Param &Param::SetNull() {
    VESTRA_PARAM_SET({ s.kind = Slot::Kind::Null; });
    return *this;
}

#undef VESTRA_PARAM_SET

// ---- Field ----

namespace {

const XSQLVAR &VarOf(Statement::Impl &impl, int index) {
    return impl.out[index];
}

std::string_view TextOf(const XSQLVAR &v) {
    if ((v.sqltype & ~1) == SQL_VARYING) {
        short len = 0;
        std::memcpy(&len, v.sqldata, sizeof len);
        return {v.sqldata + sizeof(short), static_cast<std::size_t>(len)};
    }
    return {v.sqldata, static_cast<std::size_t>(v.sqllen)};
}

template <typename T> T Load(const XSQLVAR &v) {
    T value;
    std::memcpy(&value, v.sqldata, sizeof value);
    return value;
}

// An exact integer column: its raw value and scale.
bool ExactOf(const XSQLVAR &v, std::int64_t &raw) {
    switch (v.sqltype & ~1) {
    case SQL_SHORT:
        raw = Load<ISC_SHORT>(v);
        return true;
    case SQL_LONG:
        raw = Load<ISC_LONG>(v);
        return true;
    case SQL_INT64:
        raw = Load<ISC_INT64>(v);
        return true;
    case SQL_BOOLEAN:
        raw = Load<FB_BOOLEAN>(v) ? 1 : 0;
        return true;
    default:
        return false;
    }
}

bool FloatOf(const XSQLVAR &v, double &value) {
    switch (v.sqltype & ~1) {
    case SQL_FLOAT:
        value = Load<float>(v);
        return true;
    case SQL_DOUBLE:
    case SQL_D_FLOAT:
        value = Load<double>(v);
        return true;
    default:
        return false;
    }
}

// The conversions of a column's value, for the statement's own row and for copies of it: v's
// sqldata and sqlind point at the value.
bool NullOf(const XSQLVAR &v) noexcept {
    return v.sqlind != nullptr && *v.sqlind == -1;
}

std::string_view RawTextOf(const XSQLVAR &v) noexcept {
    if (NullOf(v) || !IsTextType(v.sqltype & ~1)) {
        return {};
    }
    std::string_view text = TextOf(v);
    if ((v.sqltype & ~1) == SQL_TEXT) {
        // A CHAR is padded to its byte width (two per character in SJIS_0208), which says
        // nothing about the value.
        while (!text.empty() && text.back() == ' ') {
            text.remove_suffix(1);
        }
    }
    return text;
}

TDate DateOf(const XSQLVAR &v, const std::string &name) {
    if (NullOf(v)) {
        return 0;
    }
    switch (v.sqltype & ~1) {
    case SQL_TYPE_DATE:
        return DayOf(Load<ISC_DATE>(v));
    case SQL_TIMESTAMP:
        return DayOf(Load<ISC_TIMESTAMP>(v).timestamp_date);
    default:
        throw Exception("field " + name + " is not a date");
    }
}

TDateTime TimestampOf(const XSQLVAR &v, const std::string &name) {
    if (NullOf(v)) {
        return 0;
    }
    switch (v.sqltype & ~1) {
    case SQL_TYPE_DATE:
        return DateOf(v, name);
    case SQL_TYPE_TIME:
        return static_cast<double>(Load<ISC_TIME>(v)) / TicksPerDay;
    case SQL_TIMESTAMP: {
        const auto ts = Load<ISC_TIMESTAMP>(v);
        return ComposeDateTime(DayOf(ts.timestamp_date),
                               static_cast<double>(ts.timestamp_time) / TicksPerDay);
    }
    default:
        throw Exception("field " + name + " is not a timestamp");
    }
}

std::int64_t Int64Of(const XSQLVAR &v, const std::string &name) {
    if (NullOf(v)) {
        return 0;
    }
    std::int64_t raw = 0;
    double dbl = 0;
    try {
        if (ExactOf(v, raw)) {
            return ScaledToInteger(raw, -v.sqlscale);
        }
        if (FloatOf(v, dbl)) {
            return DoubleToInteger(dbl);
        }
        if (IsTextType(v.sqltype & ~1)) {
            if (const auto amount = ParseCurrency(TextOf(v))) {
                return ScaledToInteger(amount->raw, 4);
            }
        }
    } catch (const Exception &) {
        throw Exception("numeric overflow reading " + name);
    }
    if ((v.sqltype & ~1) == SQL_TYPE_DATE) {
        return DateOf(v, name);
    }
    throw Exception("field " + name + " is not a number");
}

std::int32_t IntegerOf(const XSQLVAR &v, const std::string &name) {
    const std::int64_t value = Int64Of(v, name);
    if (value < INT32_MIN || value > INT32_MAX) {
        throw Exception("field " + name + " does not fit a 32-bit integer");
    }
    return static_cast<std::int32_t>(value);
}

Currency CurrencyOf(const XSQLVAR &v, const std::string &name) {
    if (NullOf(v)) {
        return {};
    }
    std::int64_t raw = 0;
    double dbl = 0;
    try {
        if (ExactOf(v, raw)) {
            return Currency::FromScaled(raw, -v.sqlscale);
        }
        if (FloatOf(v, dbl)) {
            return DoubleToCurrency(dbl);
        }
    } catch (const Exception &) {
        throw Exception("numeric overflow reading " + name);
    }
    if (IsTextType(v.sqltype & ~1)) {
        if (const auto amount = ParseCurrency(TextOf(v))) {
            return *amount;
        }
    }
    throw Exception("field " + name + " is not an amount");
}

// Text of every type; a blob's through blobText (none: it cannot be read here).
std::string StringOf(const XSQLVAR &v, const std::string &name,
                     const std::function<std::string()> &blobText) {
    if (NullOf(v)) {
        return {};
    }
    std::int64_t raw = 0;
    double dbl = 0;
    switch (v.sqltype & ~1) {
    case SQL_TEXT:
    case SQL_VARYING: {
        const std::string_view text = RawTextOf(v);
        return (v.sqlsubtype & 0xFF) == CharsetOctets ? std::string(text) : FromCp932Lossy(text);
    }
    case SQL_TYPE_DATE:
        return DateToStr(DateOf(v, name));
    case SQL_TYPE_TIME:
        return FormatTime(Load<ISC_TIME>(v));
    case SQL_TIMESTAMP: {
        const auto ts = Load<ISC_TIMESTAMP>(v);
        return DateToStr(DayOf(ts.timestamp_date)) + " " + FormatTime(ts.timestamp_time);
    }
    case SQL_BLOB:
        if (!blobText) {
            throw Exception("field " + name + ": a blob cannot be read from a copied row");
        }
        return blobText();
    case SQL_BOOLEAN:
        return Load<FB_BOOLEAN>(v) ? "True" : "False";
    default:
        break;
    }
    if (ExactOf(v, raw)) {
        return FormatScaled(raw, v.sqlscale);
    }
    if (FloatOf(v, dbl)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.15g", dbl);
        return buf;
    }
    throw Exception("field " + name + " cannot be read as text");
}

} // namespace

bool Field::IsNull() const noexcept {
    return NullOf(VarOf(*owner_->impl_, index_));
}

std::string_view Field::RawText() const noexcept {
    return RawTextOf(VarOf(*owner_->impl_, index_));
}

std::string Field::AsString() const {
    return StringOf(VarOf(*owner_->impl_, index_), name_, [this] { return AsBlobText(); });
}

std::int32_t Field::AsInteger() const {
    return IntegerOf(VarOf(*owner_->impl_, index_), name_);
}

std::int64_t Field::AsInt64() const {
    return Int64Of(VarOf(*owner_->impl_, index_), name_);
}

Currency Field::AsCurrency() const {
    return CurrencyOf(VarOf(*owner_->impl_, index_), name_);
}

TDate Field::AsDate() const {
    return DateOf(VarOf(*owner_->impl_, index_), name_);
}

TDateTime Field::AsTimestamp() const {
    return TimestampOf(VarOf(*owner_->impl_, index_), name_);
}

std::string Field::AsBlob() const {
    if (IsNull()) {
        return {};
    }
    const XSQLVAR &v = VarOf(*owner_->impl_, index_);
    const int type = v.sqltype & ~1;
    if (type == SQL_BLOB) {
        return owner_->impl_->ReadBlob(Load<ISC_QUAD>(v));
    }
    if (IsTextType(type)) {
        return std::string(TextOf(v));
    }
    throw Exception("field " + name_ + " is not a blob");
}

std::string Field::AsBlobText() const {
    const XSQLVAR &v = VarOf(*owner_->impl_, index_);
    if (IsTextType(v.sqltype & ~1)) {
        return AsString();
    }
    return FromCp932Lossy(AsBlob());
}

double Field::AsDouble() const {
    if (IsNull()) {
        return 0;
    }
    const XSQLVAR &v = VarOf(*owner_->impl_, index_);
    std::int64_t raw = 0;
    double dbl = 0;
    if (FloatOf(v, dbl)) {
        return dbl;
    }
    if (ExactOf(v, raw)) {
        return static_cast<double>(raw) * std::pow(10.0, v.sqlscale);
    }
    if (IsTextType(v.sqltype & ~1)) {
        return std::strtod(std::string(TextOf(v)).c_str(), nullptr);
    }
    return AsTimestamp();
}

// ---- RowCopy ----

void Statement::CopyRow(RowCopy &into) const {
    const Impl &impl = *impl_;
    into.layout_ = impl.layout;
    into.data_.assign(impl.rowBuf.begin(), impl.rowBuf.end());
    into.ind_.assign(impl.indicators.begin(), impl.indicators.end());
}

int Field::Index() const noexcept {
    return index_;
}

namespace {
XSQLVAR VarIn(const RowLayout &layout, const std::vector<std::max_align_t> &data,
              const std::vector<short> &ind, int index) {
    // Only what the conversions read; the names stay out of the way.
    const auto i = static_cast<std::size_t>(index);
    const RowLayout::Column &c = layout.columns[i];
    XSQLVAR v;
    v.sqltype = c.type;
    v.sqlscale = c.scale;
    v.sqlsubtype = c.subtype;
    v.sqllen = c.length;
    v.sqldata = const_cast<char *>(reinterpret_cast<const char *>(data.data())) + c.offset;
    v.sqlind = const_cast<short *>(&ind[i]);
    return v;
}
} // namespace

template <typename Conversion> auto RowCopy::Column::Read(Conversion convert) const {
    return convert(VarIn(*row_->layout_, row_->data_, row_->ind_, index_),
                   row_->layout_->names[static_cast<std::size_t>(index_)]);
}

bool RowCopy::Column::IsNull() const noexcept {
    return NullOf(VarIn(*row_->layout_, row_->data_, row_->ind_, index_));
}

std::string_view RowCopy::Column::RawText() const noexcept {
    return RawTextOf(VarIn(*row_->layout_, row_->data_, row_->ind_, index_));
}

std::string RowCopy::Column::AsString() const {
    return Read([](const XSQLVAR &v, const std::string &name) { return StringOf(v, name, {}); });
}

std::int32_t RowCopy::Column::AsInteger() const {
    return Read(IntegerOf);
}

std::int64_t RowCopy::Column::AsInt64() const {
    return Read(Int64Of);
}

Currency RowCopy::Column::AsCurrency() const {
    return Read(CurrencyOf);
}

TDate RowCopy::Column::AsDate() const {
    return Read(DateOf);
}

} // namespace vestra::fb
