#pragma once
#include "fb/Fb.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vestra {

class TIBTransaction;
class TIBQuery;

// A database connection component: the database name and the parameter lines
// ("user_name=...", "password=...", "lc_ctype=...") in the source product's form, over one
// client attachment. Its transactions and statements register themselves with it.
class TIBDatabase {
public:
    TIBDatabase() = default;
    ~TIBDatabase();
    TIBDatabase(const TIBDatabase &) = delete;
    TIBDatabase &operator=(const TIBDatabase &) = delete;

    std::string DatabaseName;
    std::vector<std::string> Params;
    int SQLDialect = 3;
    TIBTransaction *DefaultTransaction = nullptr;

    // Connects with DatabaseName and Params. Throws fb::FbError.
    void Open();
    // Closes the statements, commits the active transactions (the components' default
    // action) and detaches. Throws fb::FbError.
    void Close();
    // Drops the connection without asking the server (a lost network); never throws.
    void ForceClose() noexcept;
    bool Connected() const noexcept { return attachment_.Connected(); }
    // Deletes the database file of the open connection. Throws fb::FbError.
    void DropDatabase();
    // The value of one parameter line ("user_name", "password", "lc_ctype"); empty when absent.
    std::string ParamValue(std::string_view key) const;

    fb::Attachment &Attachment() noexcept { return attachment_; }

private:
    friend class TIBTransaction;
    friend class TIBQuery;
    fb::Attachment attachment_;
    std::vector<TIBTransaction *> transactions_;
    std::vector<TIBQuery *> queries_;
};

// A transaction component bound to one database for its whole life.
class TIBTransaction {
public:
    TIBTransaction(TIBDatabase &database, fb::TransactionKind kind);
    ~TIBTransaction();
    TIBTransaction(const TIBTransaction &) = delete;
    TIBTransaction &operator=(const TIBTransaction &) = delete;

    // All throw fb::FbError.
    void StartTransaction();
    void Commit();
    void CommitRetaining();
    void Rollback();
    // Forgets a transaction whose connection is gone; never throws.
    void Forget() noexcept { transaction_.Forget(); }
    bool Active() const noexcept { return transaction_.Active(); }
    bool InTransaction() const noexcept { return Active(); }

    TIBDatabase &DefaultDatabase() const noexcept { return database_; }
    fb::Transaction &Transaction() noexcept { return transaction_; }

private:
    void CloseQueries() noexcept;

    TIBDatabase &database_;
    fb::Transaction transaction_;
};

// A query (or light statement) component: an SQL text with ":NAME" parameters run on one
// database inside one transaction. Setting the SQL closes; a new text unprepares. Rows are read
// front to back: Open, FieldByName ..., Next until Eof, Close. Database errors throw fb::FbError.
class TIBQuery {
public:
    TIBQuery(TIBDatabase &database, TIBTransaction &transaction);
    ~TIBQuery();
    TIBQuery(const TIBQuery &) = delete;
    TIBQuery &operator=(const TIBQuery &) = delete;

    void SetSQL(std::string sql);
    const std::string &SQL() const noexcept { return sql_; }
    // Prepares the SQL text; the transaction is not started for it.
    void Prepare();
    bool Prepared() const noexcept;
    void Unprepare() noexcept;

    // Prepares when needed.
    fb::Param ParamByName(std::string_view name);
    bool HasParam(std::string_view name);

    // Runs a SELECT (or a procedure with outputs) and stands on its first row.
    void Open();
    void ExecQuery() { Open(); }
    bool Eof() const noexcept { return eof_; }
    void Next();
    fb::Field &FieldByName(std::string_view name);
    fb::Field *FindField(std::string_view name);
    fb::Field &Fields(int index);
    int FieldCount();
    // Closes the result set; never throws.
    void Close() noexcept;
    bool Active() const noexcept { return active_; }

    // Runs a statement without a result set (INSERT, UPDATE, DELETE, DDL, procedures).
    void ExecSQL();
    std::int64_t RowsAffected();

    TIBDatabase &Database() const noexcept { return database_; }
    TIBTransaction &Transaction() const noexcept { return transaction_; }
    // The client statement (created on first use).
    fb::Statement &Statement();

private:
    friend class TIBDatabase;
    // Prepares when needed, starts the transaction when it is not active, and executes.
    void Execute();

    TIBDatabase &database_;
    TIBTransaction &transaction_;
    std::string sql_;
    std::unique_ptr<fb::Statement> statement_;
    bool active_ = false;
    bool eof_ = true;
};

// The transaction discipline of one operation: the transaction is started only when it is not
// active already, and only a transaction started here is ended here: Commit() on success;
// without it (an error left the operation) a reading operation commits and a writing one rolls
// back. A caller's transaction is left as it is.
class TransactionScope {
public:
    enum class Work { Reads, Writes };
    TransactionScope(TIBTransaction &transaction, Work work);
    ~TransactionScope();
    TransactionScope(const TransactionScope &) = delete;
    TransactionScope &operator=(const TransactionScope &) = delete;

    // Commits when the transaction was started here. Throws fb::FbError, and vestra::Exception
    // when the transaction was lost with its connection.
    void Commit();
    bool StartedHere() const noexcept { return startedHere_; }

private:
    TIBTransaction &transaction_;
    Work work_;
    bool startedHere_ = false;
    bool done_ = false;
};

// The source product calls its light statements TIBSQL; here both kinds are the same component.
using TIBSQL = TIBQuery;

// Catalog and status-file work that the data module triggers but the catalog layer does;
// the application installs an implementation in TDM::DataSetRecorder.
class IDataSetRecorder {
public:
    virtual ~IDataSetRecorder() = default;
    // fnAccDatConnected with recordUse 1, just after connecting: the data set's summary with
    // status 2 (in use), OperatorCode and the operator's name, written to its status file when
    // LocationKind is 0.
    virtual void RecordInUse(const std::string &dataFolder) = 0;
    // AccDatDisconnect with release or refreshCatalog set, still connected: status 1 (closed) to
    // the status file (release, LocationKind 0) and the refreshed catalog entry (refreshCatalog).
    virtual void RecordRelease(const std::string &dataFolder, bool release,
                               bool refreshCatalog) = 0;
    // A release after the connection was lost: nothing could be read from the data set, but its
    // status file must not keep saying it is in use by this operator.
    virtual void RecordLostRelease(const std::string & /*dataFolder*/) {}
};

// Framework hooks that the application registers at start-up and clears at exit.
// DataVerifyHook (host, data folder, quiet) → 1 sound, 0 damaged.
using DataVerifyHookFn =
    std::function<int(const std::string &host, const std::string &folder, bool quiet)>;
// ProcessLauncher (registered name, mode 1 modal / 0 modeless, parameter text) → result.
using ProcessLauncherFn =
    std::function<int(const std::string &name, int mode, const std::string &params)>;
extern DataVerifyHookFn DataVerifyHook;
extern ProcessLauncherFn ProcessLauncher;

// A timer of the module: the application's event loop calls the event while it is enabled.
struct TDMTimer {
    bool Enabled = false;
    int Interval = 100;
    std::intptr_t Tag = 0;
};

// The data module: every connection, transaction and shared statement of the process, and the
// operations that open, test, close and drop the databases. Texts are UTF-8; a host passed
// empty means AppEnvironment.HostName. Database errors are reported through ReportDbError
// (DbErrorReport.h) and end in the operation's failure value unless stated otherwise.
//
// Transaction discipline for every user of the components: remember whether the transaction is
// active; start it if not; run the statements; only a transaction the operation started itself
// is ended by it: commit on success; on failure commit when only reading, roll back after a
// write.
class TDM {
public:
    // Becomes the process's data module (DM()) until destroyed. Only one may exist.
    TDM();
    ~TDM();
    TDM(const TDM &) = delete;
    TDM &operator=(const TDM &) = delete;

    // Short names of the databases for CreateQuery/CreateSQL.
    static constexpr std::string_view kAccDef = "ACCDEF";
    static constexpr std::string_view kAccDat = "ACCDAT";
    static constexpr std::string_view kFileManFile = "tlfileman.fdb";

    // Components. Declaration order matters: databases before their transactions and statements.
    TIBDatabase IBDatabaseDEF;
    TIBTransaction IBTransactionDEF{IBDatabaseDEF, fb::TransactionKind::ReadCommitted};
    TIBDatabase IBDatabaseDAT;
    TIBTransaction IBTransactionDAT{IBDatabaseDAT, fb::TransactionKind::ReadCommitted};
    TIBTransaction IBTransactionDATSS{IBDatabaseDAT, fb::TransactionKind::Snapshot};
    TIBDatabase IBFileMan;
    TIBTransaction IBTransFileMan{IBFileMan, fb::TransactionKind::ReadCommitted};

    TIBQuery IBQSysDefGet{IBDatabaseDEF, IBTransactionDEF};
    TIBQuery IBQSysDefPut{IBDatabaseDEF, IBTransactionDEF};
    TIBQuery QueryDef{IBDatabaseDEF, IBTransactionDEF};
    TIBSQL IBSQLDEF{IBDatabaseDEF, IBTransactionDEF};
    TIBQuery IBQACC1{IBDatabaseDAT, IBTransactionDAT};
    TIBQuery IBQueryFileMan{IBFileMan, IBTransFileMan};
    TIBSQL IBSQLFileMan{IBFileMan, IBTransFileMan};

    TDMTimer TimerFormClose;
    TDMTimer TimerSyoriKidou;
    std::string PendingProcessName;
    std::int32_t PendingProcessMode = 0;
    std::string PendingProcessParams;

    // File names of the system and data databases: the product constants' at creation; a
    // start-up that reads the constants later copies them again.
    std::string DataDefFile;
    std::string DataFile;
    // The data-damage-check setting (read from SYSREG by the settings stores); 1 runs the data
    // check after a failed data connection.
    int DataDamageCheck = 0;
    // Catalog and status-file work (not owned); nothing is recorded while it is null.
    IDataSetRecorder *DataSetRecorder = nullptr;
    // Does a file exist at the data location (asks the database server for LocationKind 1/2)?
    // Installed by the file helpers; the default looks at the local file system.
    std::function<bool(const std::string &path)> FileExistsAtDataLocation;
    // Posts a close request to a window (TimerFormCloseTimer); installed by the program.
    std::function<void(std::intptr_t window)> CloseWindow;

    // The database name of file `file` in folder `folder`: "host:folder/file" when LocationKind
    // is not 0 and the host is not exactly "127.0.0.1", else "folder/file".
    static std::string DatabaseNameFor(std::uint8_t locationKind, const std::string &host,
                                       const std::string &folder, const std::string &file);
    // The three connection lines from AppEnvironment (services get the first two).
    static std::vector<std::string> ConnectionParams();

    // reportErrors 1: errors are reported and end in false; otherwise they propagate.
    bool fnAccDefConnected(const std::string &host, int reportErrors = 1);
    bool fnFileManConnected(const std::string &host);
    bool fnAccDatConnected(const std::string &host, const std::string &dataFolder,
                           int recordUse = 0);
    bool AccDatDisconnect(const std::string &dataFolder, int release = 0, int refreshCatalog = 0);
    // kind 0 system database, 1 data database.
    bool AccDatInConnection(int kind, const std::string &host, bool keepOwn,
                            const std::string &folder);
    bool AccDatDropDatabase(const std::string &host, const std::string &folder);
    // protocol 0 TCP, 3 local.
    static constexpr int kProtocolTcp = 0;
    static constexpr int kProtocolLocal = 3;
    bool ValidateDatabase(int protocol, const std::string &host, const std::string &path);
    int RunDataCheck(const std::string &host, const std::string &folder, int quiet, int force);
    std::string fnGetDataBaseVer();
    bool fnExistence_Table(const std::string &tableName);
    bool fnExistence_Field(const std::string &tableName, const std::string &fieldName);
    // A new statement on "ACCDEF" (exactly that text) or else the data database; the snapshot
    // flag selects IBTransactionDATSS. nullptr when it cannot be created.
    std::unique_ptr<TIBQuery> CreateQuery(std::string_view name, bool snapshot = false);
    std::unique_ptr<TIBSQL> CreateSQL(std::string_view name, bool snapshot = false);

    void TimerFormCloseTimer();
    void TimerSyoriKidouTimer();

private:
    void Connect(TIBDatabase &database, const std::string &host, const std::string &folder,
                 const std::string &file);
    bool ExistenceCount(const std::string &sql,
                        const std::vector<std::pair<std::string, std::string>> &params,
                        const char *operation, const char *message);
};

// The process's data module. Throws vestra::Exception when none exists.
TDM &DM();
// The process's data module or nullptr.
TDM *CurrentDM() noexcept;

} // namespace vestra
