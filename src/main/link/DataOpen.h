#pragma once
// Opening the data set the user chooses on the data page: the selection screen, the trial
// connection, the receive of a shared or cloud-linked copy, the checks, and the release of the
// data set when another is chosen or the wizard closes. No window here: messages go through
// Dialogs(), the selection screen through the ProcessLauncher hook.
#include "DataModule/DataSetScope.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vestra {

class TDM;
class IDataPasswordPrompt;
class TComDataExport;

// The shared area of the data catalog, as the opening needs it.
class ISharedArea {
public:
    virtual ~ISharedArea() = default;
    // The shared path of a local data folder; false when the lookup fails.
    virtual bool ConvLocalPathToSharePath(const std::string &localPath, std::string &sharedPath,
                                          bool &takenOut, bool &shared) = 0;
    // Receive into / send from this computer; 1 done, 0 nothing could be done, other values as
    // the catalog reports them. Errors are exceptions with the text to show.
    virtual int Receive(const std::string &localPath) = 0;
    virtual int Send(const std::string &localPath) = 0;
    // The data set's folder and those of its children (combined and distributed data), each
    // checked before a send.
    virtual std::vector<std::string> DataFolders(const std::string &localPath) {
        return {localPath};
    }
};

// A machine without a shared area: no data set is shared, so nothing is ever received or sent.
class NoSharedArea : public ISharedArea {
public:
    bool ConvLocalPathToSharePath(const std::string &, std::string &sharedPath, bool &takenOut,
                                  bool &shared) override {
        sharedPath.clear();
        takenOut = shared = false;
        return true;
    }
    int Receive(const std::string &) override { return 1; }
    int Send(const std::string &) override { return 1; }
};

// The message of the cloud step: this build has no data-communication component.
extern const char *const kCloudNotSupported;

class TDataOpener {
public:
    TDataOpener(TDM &dm, IDataPasswordPrompt &prompt, ISharedArea &shared,
                const TComDataExport &exporter);

    // Chooses and opens a data set (processing type 3 for this tool). True when one is open and
    // passed the checks: AppEnvironment.DataPath names it and AccInf describes it.
    bool OpenData(int syoriType);
    // Receive the shared-area copy, then the cloud copy → positive on success.
    int Prepare();
    // Send the cloud copy, then the shared-area copy → positive on success.
    int Release();
    // The wizard is closing: release the data set in use, if any.
    void CloseTimeRelease();
    // The data page gave up the data set (its list is empty again): release it if connected.
    void ReleaseConnected();

    bool Connected() const { return connected_; }
    // The parameter text of the selection screen.
    std::string SelectionParams(int syoriType) const;

private:
    enum class Checks { Passed, AskedAgain, GaveUp };
    // Connects DataPath with its use recorded and loads its basic information.
    bool ConnectInUse();
    Checks ConnectAndCheck();
    bool AskAgain(const std::string &failure);
    bool Refused(const std::string &failure);
    void ReleaseUse();
    int SharedReceive();
    int SharedSend();
    int CloudStep(bool receive);

    TDM &dm_;
    IDataPasswordPrompt &prompt_;
    ISharedArea &shared_;
    const TComDataExport &exporter_;
    // The data set in use: released (and recorded so) on every way out, this object's end too.
    std::optional<TDataSetScope> use_;
    bool connected_ = false;
    bool openedOnce_ = false;
    std::string previousDataPath_;
};

// The data verification hook: validates the data set's database; a damaged one is reported
// (unless quiet) and remembered in AppEnvironment.DataDamaged. markDamaged records the damage in
// the catalog and the status file; its errors are ignored. → 1 sound, 0 damaged.
int VerifyDataSet(TDM &dm, const std::string &host, const std::string &folder, bool quiet,
                  const std::function<void(const std::string &folder)> &markDamaged = {});

} // namespace vestra
