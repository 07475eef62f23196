#pragma once
// What the wizard asks of the data catalog: the shared area of a data set (its lookup, the
// automatic take-out and put-back) and the record of a damaged data set. One catalog controller,
// made on first use (after the logon, whose system database version decides its columns).
#include "main/link/DataOpen.h"

#include <memory>
#include <string>
#include <vector>

namespace vestra {

class TDM;
class TDataSentakuListCtl;

class TCatalogLink : public ISharedArea {
public:
    explicit TCatalogLink(TDM &dm);
    ~TCatalogLink() override;

    bool ConvLocalPathToSharePath(const std::string &localPath, std::string &sharedPath,
                                  bool &takenOut, bool &shared) override;
    int Receive(const std::string &localPath) override;
    int Send(const std::string &localPath) override;
    std::vector<std::string> DataFolders(const std::string &localPath) override;

    // DATA_STATUS 1 in the data set's row and status 10 in its status file.
    void MarkDamaged(const std::string &folder);

private:
    // The controller with the location kind of the current logon.
    TDataSentakuListCtl &Ctl();

    TDM &dm_;
    std::unique_ptr<TDataSentakuListCtl> ctl_;
};

} // namespace vestra
