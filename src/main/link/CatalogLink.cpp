#include "main/link/CatalogLink.h"

#include "appinfo/SystemDef.h"
#include "catalog/DataListRec.h"
#include "catalog/DataSentakuListCtl.h"

namespace vestra {

TCatalogLink::TCatalogLink(TDM &dm) : dm_(dm) {}

TCatalogLink::~TCatalogLink() = default;

TDataSentakuListCtl &TCatalogLink::Ctl() {
    if (!ctl_)
        ctl_ = std::make_unique<TDataSentakuListCtl>(dm_);
    ctl_->PlaceKind = LocationKind;
    return *ctl_;
}

bool TCatalogLink::ConvLocalPathToSharePath(const std::string &localPath, std::string &sharedPath,
                                            bool &takenOut, bool &shared) {
    int out = 0;
    int isShared = 0;
    const bool found = Ctl().ConvLocalPathToSharePath(localPath, sharedPath, out, isShared);
    takenOut = out != 0;
    shared = isShared != 0;
    return found;
}

int TCatalogLink::Receive(const std::string &localPath) {
    TDataSentakuRec rec;
    if (Ctl().GetDataListRecordByPath(localPath, rec) != 1)
        return 0;
    return Ctl().ShareDownload(rec, true);
}

int TCatalogLink::Send(const std::string &localPath) {
    TDataSentakuRec rec;
    if (Ctl().GetDataListRecordByPath(localPath, rec) != 1)
        return 0;
    return Ctl().ShareUpload(rec, true);
}

std::vector<std::string> TCatalogLink::DataFolders(const std::string &localPath) {
    std::vector<std::string> folders{localPath};
    TDataSentakuRec rec;
    if (Ctl().GetDataListRecordByPath(localPath, rec) == 1)
        for (const TDataListRec &child : rec.Children)
            if (!child.LocalPath.empty())
                folders.push_back(child.LocalPath);
    return folders;
}

void TCatalogLink::MarkDamaged(const std::string &folder) {
    Ctl().MarkDamaged(folder);
}

} // namespace vestra
