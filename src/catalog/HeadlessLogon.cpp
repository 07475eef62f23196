#include "catalog/HeadlessLogon.h"

#include "DataModule/DM.h"
#include "DataModule/DbErrorReport.h"
#include "appinfo/SystemDef.h"
#include "catalog/Logon.h"
#include "catalog/ServerSettings.h"
#include "util/IniFile.h"

#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace vestra {

namespace {

// What the signal watcher needs to remove the logon entry on its own attachment: copied when the
// operator logs on, so the watcher never reads state the main thread is changing.
struct CleanupTarget {
    std::mutex mutex;
    bool armed = false;
    fb::ConnectParams params;
    int operatorKey = 0;
    // The terminal while a secret is read with echo off.
    int ttyFd = -1;
    termios savedTty{};
};

CleanupTarget &Target() {
    static CleanupTarget target;
    return target;
}

void RestoreTerminal(CleanupTarget &t) {
    if (t.ttyFd >= 0) {
        tcsetattr(t.ttyFd, TCSANOW, &t.savedTty);
        t.ttyFd = -1;
    }
}

void DeleteEntryOnOwnAttachment(const fb::ConnectParams &params, int key) noexcept {
    try {
        fb::Attachment a(params);
        fb::Transaction tx(a);
        tx.Start();
        fb::Statement s(a, tx);
        s.Prepare("DELETE FROM LOGONUSERLIST WHERE OPCODE=:OPCODE");
        s.ParamByName("OPCODE").SetInteger(key);
        s.Execute();
        tx.Commit();
    } catch (...) {
        // Nothing more can be done on the way out.
    }
}

[[noreturn]] void CleanupAndExit() {
    CleanupTarget &t = Target();
    {
        std::lock_guard lock(t.mutex);
        RestoreTerminal(t);
        if (t.armed)
            DeleteEntryOnOwnAttachment(t.params, t.operatorKey);
        t.armed = false;
    }
    std::_Exit(2);
}

void Arm(const TDM &dm) {
    CleanupTarget &t = Target();
    std::lock_guard lock(t.mutex);
    t.params.database = TDM::DatabaseNameFor(LocationKind, AppEnvironment.HostName,
                                             AppEnvironment.SystemDataDir, dm.DataDefFile);
    t.params.user = AppEnvironment.DbUser;
    t.params.password = AppEnvironment.DbPassword;
    t.operatorKey = AppEnvironment.OperatorCode;
    t.armed = true;
}

void Disarm() {
    CleanupTarget &t = Target();
    std::lock_guard lock(t.mutex);
    t.armed = false;
    t.params.password.clear();
}

} // namespace

bool ReadSecret(const std::string &prompt, std::string &secret) {
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
    const int in = tty >= 0 ? tty : STDIN_FILENO;
    const int out = tty >= 0 ? tty : STDERR_FILENO;
    [[maybe_unused]] auto w = write(out, prompt.data(), prompt.size());
    CleanupTarget &t = Target();
    termios quiet{};
    if (isatty(in) && tcgetattr(in, &quiet) == 0) {
        std::lock_guard lock(t.mutex);
        t.savedTty = quiet;
        t.ttyFd = in;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(in, TCSANOW, &quiet);
    }
    secret.clear();
    char c = 0;
    ssize_t n = 0;
    while ((n = read(in, &c, 1)) == 1 && c != '\n')
        secret += c;
    if (!secret.empty() && secret.back() == '\r')
        secret.pop_back();
    {
        std::lock_guard lock(t.mutex);
        RestoreTerminal(t);
    }
    w = write(out, "\n", 1);
    if (tty >= 0)
        close(tty);
    return n == 1 || !secret.empty();
}

bool SecretFromEnvOrTerminal(const char *variable, const std::string &prompt, std::string &secret) {
    if (const char *v = std::getenv(variable)) {
        secret = v;
        return true;
    }
    return ReadSecret(prompt, secret);
}

bool HeadlessDataPasswordPrompt::Ask(const DataPasswordAsk &ask, std::string &entered) {
    if (const char *v = std::getenv("VESTRA_DATA_PASSWORD")) {
        if (envUsed_)
            return false;
        envUsed_ = true;
        entered = v;
        return true;
    }
    return ReadSecret(ask.message + " ", entered);
}

void HeadlessLogon::InstallSignalCleanup() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int sig = 0;
        sigwait(&set, &sig);
        CleanupAndExit();
    }).detach();
}

HeadlessLogon::HeadlessLogon(TDM &dm) : dm_(dm) {}

HeadlessLogon::~HeadlessLogon() {
    try {
        LogOff();
    } catch (const std::exception &) {
        // Reported by DeleteLogonInfo; a destructor must not throw.
    }
}

bool HeadlessLogon::LogOn(const std::string &operatorCode) {
    std::string password;
    if (!SecretFromEnvOrTerminal("VESTRA_PASSWORD", "パスワード: ", password))
        password.clear();
    const bool ok = LogOn(operatorCode, password);
    password.assign(password.size(), '\0');
    return ok;
}

bool HeadlessLogon::LogOn(const std::string &operatorCode, const std::string &password) {
    const std::uint8_t kind = ReadConnectKind(TIniFile(AppEnvironment.ServerIniPath));
    const LogonOutcome outcome = RunLogon(kind, operatorCode, password);
    if (outcome == LogonOutcome::Unanswered)
        Dialogs().MessageBox(MsgKind::Error, "ログイン",
                             "ログイン処理に失敗しました。\r" + AppEnvironment.AppTitle +
                                 "を終了します。");
    if (outcome != LogonOutcome::LoggedOn)
        return false;
    loggedOn_ = true;
    Arm(dm_);
    SetTerminateRequest([] { CleanupAndExit(); });
    return true;
}

void HeadlessLogon::LogOff() {
    if (!loggedOn_)
        return;
    loggedOn_ = false;
    // The watcher stays armed until the entry is gone: a signal meanwhile still removes it.
    if (dm_.IBDatabaseDEF.Connected() || dm_.fnAccDefConnected(AppEnvironment.HostName, 1))
        DeleteLogonInfo(dm_);
    Disarm();
}

} // namespace vestra
