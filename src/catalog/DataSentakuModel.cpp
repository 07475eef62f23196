#include "catalog/DataSentakuModel.h"

#include "util/Cp932.h"
#include "util/FileUtils.h"
#include "util/TextUtils.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace vestra {

namespace {

struct ColumnSpec {
    const char *title;
    int width;
};

// Widths of the visible columns; the lock column shows on a database server, the share column
// on this computer, every other column from kColLock on holds values only.
constexpr ColumnSpec kColumns[kDataSentakuColumnCount] = {
    {"No", 40},
    {"コード", 70},
    {"ｸﾗｳﾄﾞ", 0},
    {"データ名  ", 248},
    {"会計年度", 80},
    {"会計期間", 180},
    {"データフォルダ", 200},
    {"バージョン", 90},
    {"鍵", 32},
    {"共有", 32},
    {"鍵", 0},
    {"共有", 0},
    {"バージョン", 0},
    {"データ更新", 0},
    {"合算区分", 0},
    {"", 0},
    {"", 0},
    {"データステータス", 0},
    {"ｸﾗｳﾄﾞ", 0},
    {"", 0},
};

// The database compares the texts by their Shift-JIS bytes with trailing blanks ignored; the
// sort keys are those bytes.
std::string SortBytes(std::string_view utf8) {
    std::string bytes;
    try {
        bytes = ToCp932(utf8);
    } catch (const Cp932Error &) {
        bytes = std::string(utf8);
    }
    while (!bytes.empty() && bytes.back() == ' ')
        bytes.pop_back();
    return bytes;
}

int Compare(const std::string &a, const std::string &b) {
    const int c = a.compare(b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

template <class T> int Compare(T a, T b) {
    return a < b ? -1 : a > b ? 1 : 0;
}

std::string Folded(std::string_view text) {
    return FullWidthUpper(ToFullWidth(text));
}

// Replaces the first occurrence of `what` (ASCII letters in any case) by `with`.
std::string ReplaceFirstIgnoringCase(const std::string &text, const std::string &what,
                                     const std::string &with) {
    if (what.empty())
        return text;
    const std::string upper = AsciiUpper(text);
    const auto at = upper.find(AsciiUpper(what));
    if (at == std::string::npos)
        return text;
    return text.substr(0, at) + with + text.substr(at + what.size());
}

int IntOr0(std::string_view text) {
    return StrToIntPlatform(text).value_or(0);
}

} // namespace

void DataSentakuModel::SetEnvironment(std::uint8_t locationKind, std::string dataRootDir) {
    locationKind_ = locationKind;
    dataRootDir_ = std::move(dataRootDir);
}

void DataSentakuModel::Load(TDataSentakuRecArray rows) {
    items_ = std::move(rows);
    ComputeKeys();
    Rebuild();
}

void DataSentakuModel::RowsChanged() {
    ComputeKeys();
    Rebuild();
}

void DataSentakuModel::RemoveChild(int row) {
    const GridRow g = rows_.at(row);
    if (g.child < 0)
        return;
    TDataSentakuRec &parent = items_[g.parent];
    parent.Children.erase(parent.Children.begin() + g.child);
    parent.ChildCount = static_cast<std::int32_t>(parent.Children.size());
    Fill();
}

void DataSentakuModel::ChildrenChanged() {
    Fill();
}

void DataSentakuModel::ComputeKeys() {
    keys_.clear();
    keys_.reserve(items_.size());
    for (const TDataSentakuRec &r : items_) {
        keys_.push_back(
            {SortBytes(r.ENTTEXT), SortBytes(r.DATACODE), SortBytes(AsciiUpper(r.PASNAME))});
    }
}

void DataSentakuModel::SetConditions(const TDataKensakuRec &conditions) {
    conditions_ = conditions;
    nameCondition_ = Folded(conditions.DATANAME);
    Rebuild();
}

void DataSentakuModel::SetSort(int column, bool descending) {
    sortColumn_ = column;
    descending_ = descending;
    Rebuild();
}

bool DataSentakuModel::IsSortable(int column) {
    switch (column) {
    case kColNo:
    case kColCode:
    case kColName:
    case kColNendo:
    case kColPeriod:
    case kColFolder:
    case kColVersion:
        return true;
    default:
        return false;
    }
}

bool DataSentakuModel::ClickHeader(int column) {
    if (!IsSortable(column))
        return false;
    SetSort(column, column == sortColumn_ ? !descending_ : false);
    return true;
}

int DataSentakuModel::SortKindOf(int column) {
    switch (column) {
    case kColCode:
        return 7;
    case kColName:
        return 2;
    case kColNendo:
        return 3;
    case kColPeriod:
        return 4;
    case kColFolder:
        return 5;
    case kColVersion:
        return 6;
    default:
        return 1;
    }
}

// The order of the list controller's queries: REC alone for kind 1; for the other kinds the
// named rows by the column (ties by REC), then the unnamed ones by REC (by path for kind 5).
bool DataSentakuModel::Before(int a, int b) const {
    const TDataSentakuRec &x = items_[a];
    const TDataSentakuRec &y = items_[b];
    const Keys &kx = keys_[a];
    const Keys &ky = keys_[b];
    const int kind = SortKindOf(sortColumn_);
    const int dir = descending_ ? -1 : 1;
    const int byRec = dir * Compare(x.REC, y.REC);
    if (kind == 1)
        return byRec < 0;
    const bool namedX = !x.ENTTEXT.empty();
    const bool namedY = !y.ENTTEXT.empty();
    if (namedX != namedY)
        return namedX;
    int c = 0;
    if (!namedX) {
        c = kind == 5 ? dir * Compare(SortBytes(x.PASNAME), SortBytes(y.PASNAME)) : 0;
        return (c != 0 ? c : byRec) < 0;
    }
    switch (kind) {
    case 2:
        c = dir * Compare(kx.name, ky.name);
        if (c == 0)
            c = -Compare(x.NENDO, y.NENDO);
        break;
    case 3:
        c = dir * Compare(x.NENDO, y.NENDO);
        break;
    case 4:
        c = dir * Compare(x.KISHU, y.KISHU);
        break;
    case 5:
        c = dir * Compare(kx.pathUpper, ky.pathUpper);
        break;
    case 6:
        c = dir * Compare(VersionKey(x.VER_MAJOR, x.VER_MINOR1, x.VER_MINOR2),
                          VersionKey(y.VER_MAJOR, y.VER_MINOR1, y.VER_MINOR2));
        break;
    case 7:
        c = dir * Compare(kx.code, ky.code);
        if (c == 0)
            c = -Compare(x.NENDO, y.NENDO);
        break;
    }
    return (c != 0 ? c : byRec) < 0;
}

void DataSentakuModel::Order() {
    order_.resize(items_.size());
    for (std::size_t i = 0; i < order_.size(); ++i)
        order_[i] = static_cast<int>(i);
    std::stable_sort(order_.begin(), order_.end(), [this](int a, int b) { return Before(a, b); });
}

bool DataSentakuModel::Passes(const TDataListRec &rec) const {
    const TDataKensakuRec &c = conditions_;
    if (c.DATATYPE > 0 && c.CODETYPE != 0) {
        if (std::to_string(c.DATATYPE) + std::to_string(c.CODETYPE) !=
            std::to_string(rec.DATATYPE) + std::to_string(rec.CODETYPE))
            return false;
    } else if (c.DATATYPE > 0) {
        if (rec.DATATYPE != c.DATATYPE)
            return false;
    } else if (c.DATATYPE == -13) {
        if (rec.DATATYPE != 1 && rec.DATATYPE != 3)
            return false;
    }
    if (!nameCondition_.empty() && Folded(rec.ENTTEXT).find(nameCondition_) == std::string::npos)
        return false;
    if (c.TANTO != 0 && rec.TANTOU != c.TANTO)
        return false;
    if (!c.DATAVER.empty()) {
        const auto dot = c.DATAVER.find('.');
        const int major = IntOr0(c.DATAVER.substr(0, dot));
        const int minor = dot == std::string::npos ? 0 : IntOr0(c.DATAVER.substr(dot + 1));
        switch (c.VerMatch) {
        case kVerSameMajor:
            if (rec.VER_MAJOR != major)
                return false;
            break;
        case kVerOrLater:
            if (rec.VER_MAJOR < major || (rec.VER_MAJOR == major && rec.VER_MINOR1 < minor))
                return false;
            break;
        default:
            if (std::to_string(rec.VER_MAJOR) + "." + std::to_string(rec.VER_MINOR1) != c.DATAVER)
                return false;
        }
    }
    const std::string code(PlatformTrim(c.DATACODE));
    if (!code.empty()) {
        std::string head;
        try {
            head = LeftB(rec.DATACODE, static_cast<int>(Cp932Length(code)));
        } catch (const Cp932Error &) {
            return false;
        }
        if (AsciiUpper(head) != AsciiUpper(code))
            return false;
    }
    return true;
}

void DataSentakuModel::Fill() {
    rows_.clear();
    for (const int index : disp_) {
        const TDataSentakuRec &parent = items_[index];
        if (!IsParentGassan(parent.GASSAN))
            continue;
        rows_.push_back({index, -1});
        for (int child = 0; child < static_cast<int>(parent.Children.size()); ++child)
            rows_.push_back({index, child});
    }
}

void DataSentakuModel::Rebuild() {
    Order();
    disp_.clear();
    for (const int index : order_) {
        if (Passes(items_[index]))
            disp_.push_back(index);
    }
    Fill();
}

std::string DataSentakuModel::BaseTitle(int column) {
    return column >= 0 && column < kDataSentakuColumnCount ? kColumns[column].title : "";
}

std::string DataSentakuModel::HeaderTitle(int column) const {
    std::string title = BaseTitle(column);
    if (column == sortColumn_)
        title += descending_ ? "▼" : "▲";
    return title;
}

int DataSentakuModel::ColumnWidth(int column, std::uint8_t locationKind) {
    if (column == kColLockIcon)
        return locationKind == 1 ? kColumns[column].width : 0;
    if (column == kColShareIcon)
        return locationKind == 0 ? kColumns[column].width : 0;
    return column >= 0 && column < kDataSentakuColumnCount ? kColumns[column].width : 0;
}

const TDataListRec &DataSentakuModel::Record(int row) const {
    const GridRow &g = rows_.at(row);
    const TDataSentakuRec &parent = items_[g.parent];
    return g.child < 0 ? parent : parent.Children[g.child];
}

TDataListRec &DataSentakuModel::Record(int row) {
    const GridRow &g = rows_.at(row);
    TDataSentakuRec &parent = items_[g.parent];
    return g.child < 0 ? parent : parent.Children[g.child];
}

bool DataSentakuModel::IsChild(int row) const {
    return rows_.at(row).child >= 0;
}

TDataSentakuRec &DataSentakuModel::Parent(int row) {
    return items_[rows_.at(row).parent];
}

bool DataSentakuModel::IsEmptySlot(int row) const {
    const std::string &name = Record(row).DisplayName;
    return name.empty() || IsEmptySlotName(name);
}

int DataSentakuModel::ShareState(const TDataListRec &rec) const {
    if (rec.NETDRIVE != 1)
        return -1;
    return rec.KYOYULOCK == 0 ? 0 : 1;
}

bool DataSentakuModel::IsKeptShared(int row) const {
    return ShareState(Record(row)) == 0;
}

void DataSentakuModel::MarkDamaged(int row) {
    Record(row).DATA_STATUS = 1;
}

std::string DataSentakuModel::Text(int row, int column) const {
    const TDataListRec &r = Record(row);
    const GridRow &g = rows_.at(row);
    switch (column) {
    case kColNo:
        return g.child < 0 ? std::to_string(r.REC) : std::string();
    case kColCode:
        return r.DATACODE;
    case kColName:
        return r.DisplayName;
    case kColNendo:
        return IsEmptySlot(row) ? std::string() : std::to_string(r.NENDO) + " 期";
    case kColPeriod:
        return IsEmptySlot(row) ? std::string("～") : r.PeriodText;
    case kColFolder:
        return dataRootDir_.empty() ? r.PASNAME
                                    : ReplaceFirstIgnoringCase(r.PASNAME, dataRootDir_, "~");
    case kColVersion:
        return r.VER_TEXT;
    case kColLock:
        return std::to_string(r.DATALOCK);
    case kColShare: {
        const int state = ShareState(r);
        return state < 0 ? std::string() : std::to_string(state);
    }
    case kColVersionNumbers:
        return std::to_string(r.VER_MAJOR) + "." + std::to_string(r.VER_MINOR1) + "." +
               std::to_string(r.VER_MINOR2);
    case kColUpdateLock:
        return std::to_string(r.UPDATE_LOCK);
    case kColGassan:
        return std::to_string(r.GASSAN);
    case kColParentIndex:
        return std::to_string(g.parent);
    case kColChildIndex:
        return std::to_string(g.child + 1);
    case kColStatus:
        return std::to_string(r.DATA_STATUS);
    case kColCloud:
        return std::to_string(r.CLOUD);
    case kColReadOnly:
        return std::to_string(r.READ_ONLY);
    default:
        return {};
    }
}

GridIcon DataSentakuModel::Icon(int row, int column) const {
    const TDataListRec &r = Record(row);
    switch (column) {
    case kColCloudIcon:
        return r.CLOUD != 0 ? GridIcon::Cloud : GridIcon::None;
    case kColLockIcon:
        return r.DATALOCK != 0 ? GridIcon::Lock : GridIcon::None;
    case kColShareIcon:
        return ShareState(r) == 0 ? GridIcon::Shared : GridIcon::None;
    default:
        return GridIcon::None;
    }
}

RowShade DataSentakuModel::Shade(int row) const {
    if (Record(row).DATA_STATUS == 1)
        return RowShade::Damaged;
    return row % 2 == 1 ? RowShade::Alternate : RowShade::Background;
}

int DataSentakuModel::FindByCode(int current, std::string_view prefix) const {
    const int count = RowCount();
    if (count == 0 || prefix.empty())
        return -1;
    const std::string wanted = AsciiUpper(std::string(prefix));
    const int start = std::clamp(current, -1, count - 1);
    for (int step = 1; step <= count; ++step) {
        const int row = (start + step) % count;
        const std::string code = AsciiUpper(Record(row).DATACODE);
        if (code.starts_with(wanted))
            return row;
    }
    return -1;
}

int DataSentakuModel::FindByLocalPath(std::string_view path) const {
    const std::string wanted = AsciiUpper(ExcludeTrailingBackslash(std::string(path)));
    if (wanted.empty())
        return -1;
    for (int row = 0; row < RowCount(); ++row)
        if (AsciiUpper(ExcludeTrailingBackslash(Record(row).LocalPath)) == wanted)
            return row;
    return -1;
}

} // namespace vestra
