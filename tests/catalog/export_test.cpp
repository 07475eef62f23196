// vestra-export end to end on the sample environment: the logon, the checks after opening and
// the removal of the logon entry on every way out.
#include "SampleEnvironment.h"
#include "Schema.h"
#include "TempDir.h"
#include "fb/Fb.h"
#include "util/Cp932.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vestra::test {
namespace {

class ExportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = std::make_unique<TempDir>("vestra-export-logon");
        env_ = std::make_unique<sample::SampleEnvironment>(
            sample::BuildSampleEnvironment(root_->str()));
    }
    static void TearDownTestSuite() {
        env_.reset();
        root_.reset();
    }

    const std::string &Folder(int i) const { return env_->dataSets.at(i).folder; }
    std::string Out() const { return (out_ / "out.xml").string(); }

    struct Result {
        int status = -1;
        std::string err;
    };

    // Runs vestra-export detached from any terminal, standard input empty or `input`.
    pid_t Start(const std::vector<std::pair<std::string, std::string>> &env,
                const std::string &code, const std::string &folder, int *inputFd = nullptr) {
        int pipeFds[2] = {-1, -1};
        if (inputFd) {
            EXPECT_EQ(pipe(pipeFds), 0);
        }
        const std::string errPath = (out_ / "stderr.txt").string();
        WriteFileBytes(errPath, ""); // there before the child runs, for the readers below
        const pid_t pid = fork();
        if (pid == 0) {
            setsid(); // no controlling terminal: secrets are read from standard input
            const int in = inputFd ? pipeFds[0] : open("/dev/null", O_RDONLY);
            dup2(in, STDIN_FILENO);
            const int err = open(errPath.c_str(), O_WRONLY | O_TRUNC);
            dup2(err, STDERR_FILENO);
            dup2(open("/dev/null", O_WRONLY), STDOUT_FILENO);
            unsetenv("VESTRA_PASSWORD");
            unsetenv("VESTRA_DATA_PASSWORD");
            setenv("VESTRA_ROOT", root_->str().c_str(), 1);
            for (const auto &[k, v] : env)
                setenv(k.c_str(), v.c_str(), 1);
            const std::string out = Out();
            execl(VESTRA_EXPORT_PATH, VESTRA_EXPORT_PATH, "--operator", code.c_str(), "--data",
                  folder.c_str(), "--out", out.c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        if (inputFd) {
            close(pipeFds[0]);
            *inputFd = pipeFds[1];
        }
        return pid;
    }

    Result Finish(pid_t pid) const {
        int status = 0;
        waitpid(pid, &status, 0);
        Result r;
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.err = ReadFileBytes(out_ / "stderr.txt");
        return r;
    }

    Result Run(const std::vector<std::pair<std::string, std::string>> &env, const std::string &code,
               const std::string &folder) {
        return Finish(Start(env, code, folder));
    }

    int LogonEntries() const {
        fb::Attachment db;
        sample::AttachEmbedded(db, env_->layout.systemDatabase);
        fb::Transaction tx(db);
        tx.Start();
        fb::Statement s(db, tx);
        s.Prepare("SELECT COUNT(*) FROM LOGONUSERLIST");
        s.Execute();
        const int n = s.Fetch() ? s.FieldByIndex(0).AsInteger() : -1;
        s.Close();
        tx.Commit();
        return n;
    }

    static inline std::unique_ptr<TempDir> root_;
    static inline std::unique_ptr<sample::SampleEnvironment> env_;
    TempDir out_{"vestra-export-out"};
};

TEST_F(ExportTest, EachRefusalExitsTwoWithItsMessageAndWritesNothing) {
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, std::string>> env;
        int code;
        int dataSet;
        const char *message;
    } cases[] = {
        {"wrong operator password",
         {{"VESTRA_PASSWORD", "Sample"}},
         10,
         0,
         "コードまたはパスワードが違います。"},
        {"operator code 9",
         {{"VESTRA_PASSWORD", "sample"}},
         9,
         0,
         "コードまたはパスワードが違います。"},
        {"wrong data password",
         {{"VESTRA_PASSWORD", "sample"}, {"VESTRA_DATA_PASSWORD", "abc124"}},
         10,
         1,
         "このデータに設定されている「パスワード」と一致しませんでした。"},
        {"operator without rights",
         {{"VESTRA_PASSWORD", "sample2"}, {"VESTRA_DATA_PASSWORD", "abc123"}},
         20,
         1,
         "このデータを扱う権限がありません。"},
        {"data version 13.5.0",
         {{"VESTRA_PASSWORD", "sample"}},
         10,
         2,
         "このプログラムで処理できるデータバージョンに達していません。\nデータバージョン:14.0.0以降"
         "のデータを選択して下さい。"},
    };
    for (const Case &c : cases) {
        const Result r = Run(c.env, std::to_string(c.code), Folder(c.dataSet));
        EXPECT_EQ(r.status, 2) << c.name << "\n" << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_FALSE(std::filesystem::exists(Out())) << c.name;
        for (const auto &[k, v] : c.env)
            EXPECT_EQ(r.err.find(v), std::string::npos) << c.name << ": a secret was printed";
        EXPECT_EQ(LogonEntries(), 0) << c.name;
    }
}

TEST_F(ExportTest, EraNamesComeFromTheSystemDatabase) {
    const std::string &sysDb = env_->layout.systemDatabase;
    sample::RunStatements(sysDb, {"UPDATE GENGO SET GNAME='新令和' WHERE GSIGN='R'"});
    const Result r = Run({{"VESTRA_PASSWORD", "sample"}}, "10", Folder(0));
    sample::RunStatements(sysDb, {"UPDATE GENGO SET GNAME='令和' WHERE GSIGN='R'"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string xml = ReadFileBytes(Out());
    EXPECT_NE(xml.find(ToCp932("<TEIGAKU_MEISAI_19_0410>新令和</")), std::string::npos);
    EXPECT_EQ(xml.find(ToCp932(">令和<")), std::string::npos);
}

TEST_F(ExportTest, PasswordsFromStandardInputWhenTheEnvironmentHasNone) {
    int in = -1;
    const pid_t pid = Start({}, "10", Folder(1), &in);
    const std::string answers = "sample\nabc123\n";
    ASSERT_EQ(write(in, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
    close(in);
    const Result r = Finish(pid);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(std::filesystem::exists(Out()));
    EXPECT_EQ(r.err.find("abc123"), std::string::npos);
    EXPECT_EQ(LogonEntries(), 0);
}

TEST_F(ExportTest, SignalWhileAskingRemovesTheLogonEntry) {
    int in = -1;
    const pid_t pid = Start({{"VESTRA_PASSWORD", "sample"}}, "10", Folder(1), &in);
    // Logged on once the data password is asked; without the cleanup the entry would stay and the
    // next run be refused as already logged on.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (ReadFileBytes(out_ / "stderr.txt").find("パスワードを入力して下さい。") ==
               std::string::npos &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // (The embedded engine keeps the database to the running tool: nothing can look inside now.)
    kill(pid, SIGTERM);
    const Result r = Finish(pid);
    close(in);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(LogonEntries(), 0);
    EXPECT_FALSE(std::filesystem::exists(Out()));

    // The next run is not refused as already logged on.
    const Result next = Run({{"VESTRA_PASSWORD", "sample"}}, "10", Folder(0));
    EXPECT_EQ(next.status, 0) << next.err;
}

} // namespace
} // namespace vestra::test
