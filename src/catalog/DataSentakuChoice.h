#pragma once
#include "catalog/StatusBox.h"

#include <cstdint>
#include <string>

namespace vestra {

class TDM;
class TDataInfomation;
class TDataSentakuListCtl;
class DataSentakuModel;
struct TDataInfomationRec;

// How the check of a chosen data folder ended.
enum class DataUse {
    Usable,
    NotUsable,
    Damaged, // the data check found the data set damaged: its row is to be marked
};

// The check of the selection dialog before it hands a data folder to its caller: a folder
// without its data file gets "このフォルダには財務データがありません。\r"; a data set whose status
// forbids the use gets the status box (in use, locked, being saved …); statuses 0 and 10 pass
// silently as not usable. When reading the status fails, the data check decides between damaged
// and not usable. Usable statuses: 1, and on a database server (locationKind 1) also 2.
DataUse CheckDataForUse(TDM &dm, TDataInfomation &info, std::uint8_t locationKind,
                        const std::string &localPath);

// The status box of a data set that cannot be used: its folder, the operator holding it and
// "このデータは%sのため処理が行えません。" (with the recovery hint for status 2).
StatusBoxContent SelectedDataStatusBox(const std::string &localPath, const TDataInfomationRec &rec,
                                       int groupId);

// One grid row brought up to date with its folder: a present data set's summary is read, written
// to its status file and to its row; a vanished one turns the row into an empty slot. A damaged
// row stays as it is. Answers how many grid rows from `row` on are now done: 0 when a vanished
// child row went away (the rows after it move up), 1 for the row itself, and 1 + its children
// when a consolidated parent on this computer got its child rows anew from its sub-folders.
int RefreshListRow(TDM &dm, TDataSentakuListCtl &ctl, TDataInfomation &info,
                   std::uint8_t locationKind, DataSentakuModel &model, int row);

// The data check of a folder (not quiet): false when it finds the data set damaged.
bool DataSetSound(TDM &dm, const std::string &folder, bool force);

// The process's data module, nullptr when none exists.
TDM *DataModuleOrNull();

extern const char *const kNoDataInFolder;

} // namespace vestra
