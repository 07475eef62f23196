#pragma once
#include "catalog/DataKensaku.h"
#include "catalog/DataListRec.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vestra {

// Columns of the selection grid. From kColLock on they hold values for the program, not for the
// eye, and have no width.
enum DataSentakuColumn : int {
    kColNo = 0,
    kColCode = 1,
    kColCloudIcon = 2,
    kColName = 3,
    kColNendo = 4,
    kColPeriod = 5,
    kColFolder = 6,
    kColVersion = 7,
    kColLockIcon = 8,
    kColShareIcon = 9,
    kColLock = 10,
    kColShare = 11,
    kColVersionNumbers = 12,
    kColUpdateLock = 13,
    kColGassan = 14,
    kColParentIndex = 15,
    kColChildIndex = 16,
    kColStatus = 17,
    kColCloud = 18,
    kColReadOnly = 19,
    kDataSentakuColumnCount = 20,
};

enum class GridIcon { None, Cloud, Lock, Shared };
enum class RowShade { Background, Alternate, Damaged, Grey };

// The data list as the selection dialog shows it: the loaded rows, the filter of the search
// conditions, the order of the sorted column and the rows of the grid (parents, each followed by
// its children). Sorting and filtering work on the rows in memory; the list is loaded once.
class DataSentakuModel {
public:
    // Place of the data (0 this computer, 1 a database server) and the data root that the folder
    // column shows as "~".
    void SetEnvironment(std::uint8_t locationKind, std::string dataRootDir);
    // Takes the loaded list (any order) and rebuilds the grid rows.
    void Load(TDataSentakuRecArray rows);
    void SetConditions(const TDataKensakuRec &conditions);
    const TDataKensakuRec &Conditions() const noexcept { return conditions_; }

    // Column -1: no sorted column (the list in REC order, no mark in a title).
    void SetSort(int column, bool descending);
    int SortColumn() const noexcept { return sortColumn_; }
    bool Descending() const noexcept { return descending_; }
    // A header click: a sortable column becomes the sorted one, the same one again toggles the
    // direction, a new one starts ascending. False (nothing changes) for other columns.
    bool ClickHeader(int column);
    static bool IsSortable(int column);
    // The list controller's sort kind (1..7) of a grid column.
    static int SortKindOf(int column);

    int RowCount() const noexcept { return static_cast<int>(rows_.size()); }
    static std::string BaseTitle(int column);
    // The title with "▲" (ascending) or "▼" (descending) on the sorted column.
    std::string HeaderTitle(int column) const;
    static int ColumnWidth(int column, std::uint8_t locationKind);
    std::string Text(int row, int column) const;
    GridIcon Icon(int row, int column) const;
    RowShade Shade(int row) const;

    const TDataListRec &Record(int row) const;
    TDataListRec &Record(int row);
    bool IsChild(int row) const;
    // The loaded parent of a grid row (itself for a parent row).
    TDataSentakuRec &Parent(int row);
    bool IsEmptySlot(int row) const;
    // A shared row kept in the shared area (shared, not taken out).
    bool IsKeptShared(int row) const;
    // Marks a row damaged in memory (DATA_STATUS 1): it turns red and can no longer be chosen.
    void MarkDamaged(int row);

    // Incremental search: from the row after `current` to the last, then from the first to
    // `current`, the first row whose code starts with `prefix` (ASCII letters in any case);
    // -1 when none does.
    int FindByCode(int current, std::string_view prefix) const;
    // The row whose local path equals `path` ignoring letter case; -1 when none does.
    int FindByLocalPath(std::string_view path) const;

    // Does a loaded parent pass the search conditions?
    bool Passes(const TDataListRec &rec) const;
    // Loaded-list indexes of the parents that pass, in the sorted order.
    const TDataSentakuRecDispArray &DispArray() const noexcept { return disp_; }

    // Removes a child row from its parent (its data set is gone).
    void RemoveChild(int row);
    // The grid rows again after a parent's children were replaced; the order stays.
    void ChildrenChanged();
    // Re-applies order and filter after records of the loaded list changed.
    void RowsChanged();

private:
    void Rebuild();

    struct GridRow {
        int parent = 0; // index in the loaded list
        int child = -1; // index in its children, -1 for the parent row
    };
    // Sort keys of a loaded row, computed once per load.
    struct Keys {
        std::string name, code, pathUpper;
    };

    void ComputeKeys();
    bool Before(int a, int b) const;
    void Order();
    void Fill();
    int ShareState(const TDataListRec &rec) const;

    std::uint8_t locationKind_ = 0;
    std::string dataRootDir_;
    TDataSentakuRecArray items_;
    std::vector<Keys> keys_;
    std::vector<int> order_;
    TDataSentakuRecDispArray disp_;
    std::vector<GridRow> rows_;
    TDataKensakuRec conditions_;
    std::string nameCondition_; // folded once per condition change
    int sortColumn_ = -1;
    bool descending_ = false;
};

} // namespace vestra
