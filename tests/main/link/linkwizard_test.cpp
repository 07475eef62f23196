// The link wizard end to end on the sample environment: start-up, logon, the pages and their
// checks, the run, the result code.
#include "DamagedDatabase.h"
#include "DataModule/AccInfo.h"
#include "DataModule/AccessChecks.h"
#include "DataModule/DM.h"
#include "FakeDialogs.h"
#include "SampleEnvironment.h"
#include "Schema.h"
#include "TempDir.h"
#include "appinfo/SystemDef.h"
#include "catalog/DataInfomation.h"
#include "catalog/DataSentakuListCtl.h"
#include "catalog/Logon.h"
#include "catalog/Startup.h"
#include "catalog/qt/DataSentakuBox.h"
#include "catalog/qt/LogonBox.h"
#include "hj19/qt/SchedulePreviewDialog.h"
#include "main/link/CatalogLink.h"
#include "main/link/DataOpen.h"
#include "main/link/LinkProgram.h"
#include "main/link/Page2.h"
#include "main/link/Page4.h"
#include "main/link/Page5.h"
#include "main/link/TxWizard.h"
#include "platform/Machine.h"
#include "platform/NamedMutex.h"
#include "platform/Registry.h"
#include "platform/Termination.h"
#include "util/IniFile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace vestra::test {
namespace {

namespace fs = std::filesystem;

// The owner of a test's timers: they end with the test, never acting on the next one.
QObject *g_testScope = nullptr;

// Polls for a modal window until handle() takes it; survives the nested loops of exec().
void OnModal(std::function<bool(QWidget *)> handle) {
    auto *timer = new QTimer(g_testScope ? g_testScope : qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, handle = std::move(handle)] {
        if (QWidget *w = QApplication::activeModalWidget(); w && handle(w))
            timer->deleteLater();
    });
    timer->start(10);
}

// Logs the sample operator on as soon as the logon box shows.
void LogOnWhenAsked(const char *password = sample::SampleOperatorPassword) {
    OnModal([password](QWidget *w) {
        auto *box = qobject_cast<TLogonBox *>(w);
        if (!box)
            return false;
        box->CodeEdit()->setText(QString::number(sample::SampleOperatorCode));
        box->PasswordEdit()->setText(QString::fromUtf8(password));
        box->OkButton()->click();
        return true;
    });
}

void Screenshot(QWidget *w, const std::string &name) {
    fs::create_directories(VESTRA_SCREENSHOT_DIR);
    w->grab().save(
        QString::fromStdString(std::string(VESTRA_SCREENSHOT_DIR) + "/" + name + ".png"));
}

// A modal window that nothing handles (a logon refused, a box the test did not expect) would
// block the test in its nested event loop for ever: after a while it is reported and rejected.
class ModalWatchdog {
public:
    explicit ModalWatchdog(QObject *owner, int limitMs = 15000) : limitMs_(limitMs) {
        auto *timer = new QTimer(owner);
        QObject::connect(timer, &QTimer::timeout, [this] { Look(); });
        timer->start(200);
    }

private:
    void Look() {
        QWidget *w = QApplication::activeModalWidget();
        if (w != seen_) {
            seen_ = w;
            since_.restart();
            return;
        }
        if (!w || since_.elapsed() < limitMs_)
            return;
        ADD_FAILURE() << "a modal window stayed open: " << w->metaObject()->className() << " "
                      << w->windowTitle().toStdString();
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->done(QDialog::Rejected);
        else
            w->close();
        seen_ = nullptr;
    }

    int limitMs_;
    QPointer<QWidget> seen_;
    QElapsedTimer since_;
};

class LinkWizardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = std::make_unique<TempDir>("vestra-link");
        env_ = std::make_unique<sample::SampleEnvironment>(
            sample::BuildSampleEnvironment(root_->str()));
        // Two more data sets: one with an empty register, one whose assets cannot be exported.
        for (const char *name : {"empty", "broken", "cloud"})
            fs::copy(env_->dataSets.at(0).folder, *root_ / name);
        sample::RunStatements((*root_ / "empty" / "tlacc.fdb").string(), {"DELETE FROM KS_SISAN"});
        sample::RunStatements((*root_ / "broken" / "tlacc.fdb").string(),
                              {"UPDATE KS_SISAN SET SYUTODATE = NULL"});
        sample::RunStatements(
            (*root_ / "cloud" / "tlacc.fdb").string(),
            {"UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT) VALUES "
             "('通信設定', 'クラウド区分', '整数', '1') MATCHING (AGROUP, ACODE)"});
    }
    static void TearDownTestSuite() {
        env_.reset();
        root_.reset();
    }

    void SetUp() override {
        ::setenv("VESTRA_ROOT", root_->str().c_str(), 1);
        ::unsetenv("DISPLAY"); // the caller's window of these tests exists nowhere
        out_ = std::make_unique<TempDir>("vestra-link-out");
        scope_ = std::make_unique<QObject>();
        g_testScope = scope_.get();
        watchdog_ = std::make_unique<ModalWatchdog>(scope_.get());
    }
    void TearDown() override {
        program_.reset();
        ProcessLauncher = nullptr;
        watchdog_.reset();
        g_testScope = nullptr;
        scope_.reset();
        ::unsetenv("VESTRA_ROOT");
    }

    std::string Sample() const { return env_->dataSets.at(0).folder; }
    std::string Folder(const char *name) const { return (*root_ / name).string(); }
    std::string Out() const { return (*out_ / "減価償却.xml").string(); }

    // Starts the program; true when the wizard is ready.
    bool Start(std::vector<std::string> args = {}, std::string exe = ExeOfTests()) {
        program_ = std::make_unique<TLinkProgram>();
        startStatus_ = program_->Start(args, exe);
        return !startStatus_;
    }
    static std::string ExeOfTests() { return platform::ExeFileName(); }

    // The selection screen picks `folder` (empty: the user cancels); asked again (the opening
    // failed and the user chose to choose again), it is cancelled: a failing opening must not
    // ask for ever.
    void ChooseOnSelection(std::string folder) {
        ProcessLauncher = [this, folder, asked = 0](const std::string &name, int mode,
                                                    const std::string &params) mutable {
            launches_.push_back(name + "|" + std::to_string(mode) + "|" + params);
            if (folder.empty() || asked++ > 0)
                return 0;
            AppEnvironment.DataPath = folder;
            return 1;
        };
    }

    // Shows the wizard and logs on; page 1 is then current.
    TxWizard *ShowAndLogOn() {
        TxWizard *w = program_->Wizard();
        LogOnWhenAsked();
        w->show();
        EXPECT_TRUE(QTest::qWaitFor([w] { return w->LoggedOn(); }, 10000));
        QTest::qWait(20);
        return w;
    }

    void ChooseData(TxWizard *w, const std::string &folder) {
        ChooseOnSelection(folder);
        w->DataPage()->DataSentakuButton()->click();
    }

    // Clicks Finish and waits for the run to end.
    void Finish(TxWizard *w) {
        w->button(QWizard::FinishButton)->click();
        QTest::qWait(20);
    }

    static std::unique_ptr<TempDir> root_;
    static std::unique_ptr<sample::SampleEnvironment> env_;
    std::unique_ptr<TempDir> out_;
    std::unique_ptr<QObject> scope_;
    std::unique_ptr<ModalWatchdog> watchdog_;
    FakeDialogs dialogs_;
    std::unique_ptr<TLinkProgram> program_;
    std::optional<int> startStatus_;
    std::vector<std::string> launches_;
};

std::unique_ptr<TempDir> LinkWizardTest::root_;
std::unique_ptr<sample::SampleEnvironment> LinkWizardTest::env_;

TEST_F(LinkWizardTest, WithoutArgumentTheWholeRoadWritesTheFile) {
    ASSERT_TRUE(Start());
    TxWizard *w = ShowAndLogOn();
    EXPECT_EQ(w->pageIds(),
              (QList<int>{TxWizard::Page1, TxWizard::Page2, TxWizard::Page4, TxWizard::Page5}));
    EXPECT_EQ(w->currentId(), TxWizard::Page1);
    Screenshot(w, "page1");
    w->next();
    ASSERT_EQ(w->currentId(), TxWizard::Page2);
    ChooseData(w, Sample());
    ASSERT_EQ(launches_.size(), 1u);
    EXPECT_EQ(
        launches_[0],
        "HvDataSenkaku|1|SyoriType=3\rJyokenSet=1\rDataType=-13\rCodeType=0\rDataVerMajor=14");
    QTableWidget *list = w->DataPage()->DataInfoList();
    ASSERT_EQ(list->rowCount(), 4) << (dialogs_.shown.empty() ? "" : dialogs_.shown[0].text);
    const char *rows[][2] = {{"データ区分", "法人"},
                             {"会社名", "㈱ヴェストラ・サンプル商事"},
                             {"会計年度", "15期"},
                             {"会計期間", "2024/04/01 ～ 2025/03/31"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list->item(i, 0)->text(), QString::fromUtf8(rows[i][0]));
        EXPECT_EQ(list->item(i, 1)->text(), QString::fromUtf8(rows[i][1]));
    }
    Screenshot(w, "page2");
    w->next();
    ASSERT_EQ(w->currentId(), TxWizard::Page4);
    w->FilePage()->FileEdit()->setText(QString::fromStdString(Out()));
    Screenshot(w, "page4");
    w->next();
    ASSERT_EQ(w->currentId(), TxWizard::Page5);
    Screenshot(w, "page5");
    EXPECT_EQ(w->ConfirmPage()->Summary()->toPlainText().toStdString(),
              "【連動元情報】\n"
              " 会社名        : ㈱ヴェストラ・サンプル商事\n"
              " 会計年度      : 15 期\n"
              " 会計期間      : 2024年4月1日 ～ 2025年3月31日\n"
              "\n"
              "【中間ファイル】\n"
              " " +
                  Out());
    // The preview shows the schedules of the open data set and writes nothing.
    int previewTabs = -1;
    OnModal([&previewTabs](QWidget *modal) {
        auto *preview = qobject_cast<TSchedulePreviewDialog *>(modal);
        if (!preview)
            return false;
        previewTabs = preview->Tabs()->count();
        preview->accept();
        return true;
    });
    w->ConfirmPage()->findChild<QPushButton *>("previewButton")->click();
    EXPECT_GT(previewTabs, 0);
    EXPECT_FALSE(fs::exists(Out()));
    EXPECT_TRUE(dialogs_.shown.empty());
    Finish(w);
    EXPECT_FALSE(w->isVisible());
    for (const auto &shown : dialogs_.shown)
        SCOPED_TRACE(shown.text);
    ASSERT_EQ(dialogs_.shown.size(), 1u) << dialogs_.shown.front().text;
    EXPECT_EQ(dialogs_.shown[0].text, "中間ファイルが作成されました。\r");
    EXPECT_TRUE(fs::file_size(Out()) > 1000);
    EXPECT_EQ(platform::TerminationExitStatus(), 0);
    platform::SetTerminationExitStatus(2);
    EXPECT_EQ(program_->Finish(), 0);
}

// Page 2's button opens the registered selection dialog; the data set chosen there fills the page.
TEST_F(LinkWizardTest, TheSelectionDialogChoosesTheDataSet) {
    ASSERT_TRUE(Start());
    TxWizard *w = ShowAndLogOn();
    w->next();
    bool seen = false;
    OnModal([&](QWidget *m) {
        auto *box = qobject_cast<TDataSentakuBox *>(m);
        if (!box)
            return false;
        seen = true;
        const int row = box->Model().FindByLocalPath(Sample());
        EXPECT_GE(row, 0);
        box->Grid()->selectRow(row);
        Screenshot(box, "page2-selection");
        QTest::keyClick(box->Grid(), Qt::Key_Return);
        return true;
    });
    w->DataPage()->DataSentakuButton()->click();
    EXPECT_TRUE(seen);
    EXPECT_EQ(AppEnvironment.DataPath, Sample());
    EXPECT_EQ(w->DataPage()->DataInfoList()->rowCount(), 4);
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.shown.front().text;
    w->next();
    EXPECT_EQ(w->currentId(), TxWizard::Page4);
}

TEST_F(LinkWizardTest, ACallerNamesTheFileAndGetsOnlyTheCode) {
    ASSERT_TRUE(Start({"1234,32769,5," + Out()}));
    TLinkContext &c = program_->Context();
    EXPECT_EQ(c.Caller.Window, 1234u);
    EXPECT_EQ(c.Caller.Message, 32769u);
    EXPECT_EQ(c.Caller.FunctionId, 5);
    TxWizard *w = ShowAndLogOn();
    EXPECT_EQ(w->pageIds(), (QList<int>{TxWizard::Page1, TxWizard::Page2, TxWizard::Page5}));
    EXPECT_EQ(w->FilePage(), nullptr);
    w->next();
    ChooseData(w, Sample());
    w->next();
    ASSERT_EQ(w->currentId(), TxWizard::Page5);
    Screenshot(w, "page5-caller");
    EXPECT_EQ(w->ConfirmPage()->Summary()->toPlainText().toStdString(),
              "【連動元情報】\n"
              " 会社名        : ㈱ヴェストラ・サンプル商事\n"
              " 会計年度      : 15 期\n"
              " 会計期間      : 2024年4月1日 ～ 2025年3月31日");
    Finish(w);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(dialogs_.shown.empty()); // the caller is told by the code alone
    EXPECT_TRUE(fs::exists(Out()));
    EXPECT_EQ(program_->Finish(), 0);
}

// Refusals before the window: the message, the exit status 2, and no window.
TEST_F(LinkWizardTest, StartRefusals) {
    TempDir exeDir("vestra-link-exe");
    const std::string exe = (exeDir / "vestra-link").string();
    const auto registry = platform::Machine().RegistryFile();
    const std::string registryBefore = ReadFileBytes(registry);
    const struct {
        const char *name;
        std::vector<std::string> args;
        std::function<void()> arrange;
        std::string exe;
        const char *message;
    } cases[] = {
        {"two arguments",
         {"1,2,3,a.xml", "b"},
         nullptr,
         ExeOfTests(),
         "不正な引数が渡されました。\r\rアプリケーションを強制終了します。"},
        {"a window that is not a number",
         {"abc,2,3,a.xml"},
         nullptr,
         ExeOfTests(),
         "不正な引数が渡されました。\r\rアプリケーションを強制終了します。"},
        {"AppInfo.ini missing",
         {},
         nullptr,
         exe,
         "アプリケーションの設定ファイル(AppInfo.ini)が見つかりませんでした。\r"
         "アプリケーションを強制終了します。"},
        {"AppInfo.ini without OEM",
         {},
         [&] { WriteFileBytes(exeDir / "AppInfo.ini", "[Application]\r\nSince=2009\r\n"); },
         exe,
         "アプリケーションの設定ファイル(AppInfo.ini)の値を参照できませんでした。\r"
         "アプリケーションを強制終了します。"},
        {"installed product too old",
         {},
         [&] {
             platform::TRegistryFile::WriteString(registry, "SOFTWARE\\Halvoret\\TolvaneZaimu14",
                                                  "Version", "13.9.9");
         },
         ExeOfTests(),
         "このアプリケーションはインストールされている「トルヴェイン財務」のバージョンに"
         "対応していません。\rバージョン:14.0.0以降をインストールしてください。\r\r"
         "アプリケーションを強制終了します。"},
    };
    for (const auto &c : cases) {
        FakeDialogs dialogs;
        if (c.arrange)
            c.arrange();
        EXPECT_FALSE(Start(c.args, c.exe)) << c.name;
        EXPECT_EQ(startStatus_, 2) << c.name;
        EXPECT_EQ(program_->Wizard(), nullptr) << c.name;
        ASSERT_EQ(dialogs.shown.size(), 1u) << c.name;
        EXPECT_EQ(dialogs.shown[0].kind, MsgKind::Error) << c.name;
        EXPECT_EQ(dialogs.shown[0].text, c.message) << c.name;
        program_.reset();
        WriteFileBytes(registry, registryBefore);
    }
}

// The single-instance rule: this tool beside the source product, its tools or itself.
TEST_F(LinkWizardTest, AnotherInstanceHoldingItsNameRefusesTheStart) {
    const struct {
        const char *held, *message;
    } cases[] = {
        {"CORVALO000", "トルヴェイン財務が起動しています。同時に起動することは出来ません。"},
        {"CORVALO_TOOLS",
         "トルヴェイン財務ツールが起動しています。同時に起動することは出来ません。"},
        {"VESTRA_RENDO", "アプリケーションは既に起動しています。"},
    };
    for (const auto &c : cases) {
        FakeDialogs dialogs;
        platform::NamedMutex other(c.held);
        EXPECT_FALSE(Start()) << c.held;
        EXPECT_EQ(startStatus_, 2);
        ASSERT_EQ(dialogs.shown.size(), 1u) << c.held;
        EXPECT_EQ(dialogs.shown[0].kind, MsgKind::Information);
        EXPECT_EQ(dialogs.shown[0].text, c.message);
        program_.reset();
    }
    // The first copy holds the name for its whole life.
    ASSERT_TRUE(Start());
    EXPECT_TRUE(platform::NamedMutex::IsHeld("VESTRA_RENDO"));
    program_->Finish();
    EXPECT_FALSE(platform::NamedMutex::IsHeld("VESTRA_RENDO"));
}

TEST_F(LinkWizardTest, AMissingServerSettingsFileIsWrittenWithTheDefaults) {
    const std::string ini = env_->layout.serverIniPath;
    const std::string before = ReadFileBytes(ini);
    fs::remove(ini);
    EXPECT_TRUE(Start());
    EXPECT_TRUE(dialogs_.shown.empty());
    ASSERT_TRUE(fs::exists(ini));
    const TIniFile written(ini);
    EXPECT_EQ(written.ReadString("APPLICATION", "WIDTH", ""), "1024");
    EXPECT_EQ(written.ReadString("APPLICATION", "HEIGHT", ""), "738");
    EXPECT_EQ(written.ReadString("LOCAL", "GOGLOBAL", ""), "NO");
    EXPECT_EQ(written.ReadString("SERVER", "GOGLOBAL", ""), "NO");
    EXPECT_EQ(AppEnvironment.HostName, "");
    program_.reset();
    WriteFileBytes(ini, before);
}

TEST_F(LinkWizardTest, PageChecksKeepTheUserOnThePage) {
    ASSERT_TRUE(Start());
    TxWizard *w = ShowAndLogOn();
    w->next();
    // No data chosen; then a choice that is cancelled leaves nothing chosen either.
    w->next();
    EXPECT_EQ(w->currentId(), TxWizard::Page2);
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].kind, MsgKind::Warning);
    EXPECT_EQ(dialogs_.shown[0].text, "会計データの選択が行われていません。\r"
                                      "「データ選択を開く」ボタンを押して選択して下さい。");
    EXPECT_EQ(w->focusWidget(), w->DataPage()->DataSentakuButton());
    ChooseData(w, "");
    w->next();
    EXPECT_EQ(w->currentId(), TxWizard::Page2);
    EXPECT_EQ(dialogs_.shown.size(), 2u);

    ChooseData(w, Sample());
    w->next();
    ASSERT_EQ(w->currentId(), TxWizard::Page4);
    const std::string fifo = (*out_ / "pipe.xml").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string database = Sample() + "/tlacc.fdb";
    const std::string another = "\r別のﾌｧｲﾙを指定してから[次へ]をｸﾘｯｸしてください。\r";
    const struct {
        std::string typed, message;
    } cases[] = {
        {"", "中間ﾌｧｲﾙが指定されていません。\r指定してから[次へ]をｸﾘｯｸしてください。\r"},
        {"/work/", "中間ﾌｧｲﾙが指定されていません。\r指定してから[次へ]をｸﾘｯｸしてください。\r"},
        {"/a.xml", "ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(/)直下にﾌｧｲﾙは指定できません。\r"
                   "別のﾄﾞﾗｲﾌﾞまたはﾌｫﾙﾀﾞを指定してから[次へ]をｸﾘｯｸしてください。\r"},
        // What the file's final rename would destroy.
        {fifo, "出力先が通常のファイルではありません(FIFO、デバイスなど): " + fifo + another},
        {database, "出力先はデータベースファイルです。上書きできません: " + database + another},
        {out_->str(), "出力先はフォルダーです: " + out_->str() + another},
    };
    for (const auto &c : cases) {
        dialogs_.shown.clear();
        w->FilePage()->FileEdit()->setText(QString::fromStdString(c.typed));
        w->next();
        EXPECT_EQ(w->currentId(), TxWizard::Page4) << c.typed;
        ASSERT_EQ(dialogs_.shown.size(), 1u) << c.typed;
        EXPECT_EQ(dialogs_.shown[0].kind, MsgKind::Warning);
        EXPECT_EQ(dialogs_.shown[0].text, c.message);
    }
    // A bare name goes to the documents folder, and the summary says so; back and again
    // rebuilds the summary instead of adding to it.
    w->FilePage()->FileEdit()->setText("a.xml");
    w->next();
    ASSERT_EQ(w->currentId(), TxWizard::Page5);
    const std::string target = platform::DocumentsFolder() + "/a.xml";
    const QString summary = w->ConfirmPage()->Summary()->toPlainText();
    EXPECT_TRUE(summary.endsWith(QString::fromStdString("【中間ファイル】\n " + target)));
    w->back();
    w->next();
    EXPECT_EQ(w->ConfirmPage()->Summary()->toPlainText(), summary);
}

TEST_F(LinkWizardTest, TheSaveDialogOffersTheDocumentsFolderAndXml) {
    ASSERT_TRUE(Start());
    TxWizard *w = program_->Wizard();
    const auto dialog = w->FilePage()->SaveDialog();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("中間ﾌｧｲﾙの指定"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("xml"));
    EXPECT_EQ(dialog->nameFilters().size(), 2);
    EXPECT_EQ(dialog->directory().absolutePath().toStdString(), platform::DocumentsFolder());
}

TEST_F(LinkWizardTest, ANoticeKeepsTheWizardOpenAndCancelGivesOne) {
    ASSERT_TRUE(Start());
    TxWizard *w = ShowAndLogOn();
    w->next();
    ChooseData(w, Folder("empty"));
    w->next();
    w->FilePage()->FileEdit()->setText(QString::fromStdString(Out()));
    w->next();
    Finish(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->currentId(), TxWizard::Page5);
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].kind, MsgKind::Information);
    EXPECT_EQ(dialogs_.shown[0].text, "対象の減価償却資産が登録されていません。\r\r");
    EXPECT_FALSE(fs::exists(Out()));
    EXPECT_EQ(program_->Context().ResultCode, 1);
    // Cancel asks first; No keeps the wizard, Yes closes it.
    dialogs_.answers = {MsgResult::No, MsgResult::Yes};
    w->button(QWizard::CancelButton)->click();
    EXPECT_TRUE(w->isVisible());
    w->button(QWizard::CancelButton)->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(dialogs_.shown.back().text,
              "[キャンセル]ボタンが押されました。\r"
              "連動データの作成ウィザードを終了してもよろしいですか？\r");
    EXPECT_EQ(program_->Finish(), 1);
}

TEST_F(LinkWizardTest, AFailedRunClosesWithTwo) {
    ASSERT_TRUE(Start());
    TxWizard *w = ShowAndLogOn();
    w->next();
    ChooseData(w, Folder("broken"));
    w->next();
    w->FilePage()->FileEdit()->setText(QString::fromStdString(Out()));
    w->next();
    Finish(w);
    EXPECT_FALSE(w->isVisible());
    ASSERT_FALSE(dialogs_.shown.empty());
    EXPECT_EQ(dialogs_.shown.back().kind, MsgKind::Error);
    EXPECT_EQ(dialogs_.shown.back().text, "中間ファイルの作成に失敗しました。\r");
    EXPECT_FALSE(fs::exists(Out()));
    EXPECT_EQ(program_->Finish(), 2);
}

// A file whose folder is missing is not an export error: shown, and the user may correct it.
TEST_F(LinkWizardTest, AnErrorOutsideTheExportKeepsTheWizardAndTheResult) {
    ASSERT_TRUE(Start());
    TxWizard *w = ShowAndLogOn();
    w->next();
    ChooseData(w, Sample());
    w->next();
    w->FilePage()->FileEdit()->setText(QString::fromStdString((*out_ / "missing/a.xml").string()));
    w->next();
    Finish(w);
    EXPECT_TRUE(w->isVisible());
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].kind, MsgKind::Error);
    EXPECT_EQ(program_->Context().ResultCode, 2);
    // The close box: cancelled, without a question.
    w->close();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(program_->Finish(), 1);
}

TEST_F(LinkWizardTest, ACancelledLogonEndsWithTwo) {
    ASSERT_TRUE(Start());
    TxWizard *w = program_->Wizard();
    bool failed = false;
    QObject::connect(w, &TxWizard::StartFailed, [&] { failed = true; });
    OnModal([](QWidget *m) {
        auto *box = qobject_cast<TLogonBox *>(m);
        if (box)
            box->CancelButton()->click();
        return box != nullptr;
    });
    w->show();
    EXPECT_TRUE(QTest::qWaitFor([&] { return failed; }, 10000));
    EXPECT_FALSE(w->LoggedOn());
    EXPECT_EQ(program_->Finish(), 2);
}

// The opening of data without the window: the program's start-up and logon, a prompt that
// answers from a list, the selection screen faked at the launcher.
class DataOpenTest : public LinkWizardTest {
protected:
    struct ListPrompt : IDataPasswordPrompt {
        std::deque<std::string> answers;
        int asked = 0;
        bool Ask(const DataPasswordAsk &, std::string &entered) override {
            ++asked;
            if (answers.empty())
                return false;
            entered = answers.front();
            answers.pop_front();
            return true;
        }
    };

    void SetUp() override {
        LinkWizardTest::SetUp();
        ASSERT_TRUE(Start());
        ASSERT_EQ(
            RunLogon(0, std::to_string(sample::SampleOperatorCode), sample::SampleOperatorPassword),
            LogonOutcome::LoggedOn);
        ASSERT_TRUE(LoadOperatorEnvironment(*program_->Context().Dm));
        catalog_ = std::make_unique<TCatalogLink>(*program_->Context().Dm);
        opener_ = std::make_unique<TDataOpener>(*program_->Context().Dm, prompt_, *catalog_,
                                                *program_->Context().Exporter);
    }
    void TearDown() override {
        opener_->CloseTimeRelease();
        opener_.reset();
        catalog_.reset();
        DeleteLogonInfo(*program_->Context().Dm);
        LinkWizardTest::TearDown();
    }

    // The selection screen answers each launch with the next folder ("" cancels).
    void Choices(std::deque<std::string> folders) {
        ProcessLauncher = [this, folders](const std::string &, int, const std::string &) mutable {
            launches_.push_back("");
            if (folders.empty() || folders.front().empty()) {
                if (!folders.empty())
                    folders.pop_front();
                return 0;
            }
            AppEnvironment.DataPath = folders.front();
            folders.pop_front();
            return 1;
        };
    }
    std::string Question(const std::string &failure) const {
        return failure + "\rデータ選択画面を開き、別のデータを選択しますか？";
    }

    // The catalog's shared area as of the selection screen's folder.
    bool TakenOut(const std::string &folder) {
        std::string sharedPath;
        bool takenOut = false, shared = false;
        EXPECT_TRUE(catalog_->ConvLocalPathToSharePath(folder, sharedPath, takenOut, shared));
        EXPECT_TRUE(shared);
        return takenOut;
    }

    ListPrompt prompt_;
    std::unique_ptr<TCatalogLink> catalog_;
    std::unique_ptr<TDataOpener> opener_;
};

TEST_F(DataOpenTest, CancelledBeforeAnythingWasOpened) {
    Choices({""});
    EXPECT_FALSE(opener_->OpenData(3));
    EXPECT_EQ(AppEnvironment.DataPath, "");
    EXPECT_FALSE(opener_->Connected());
    EXPECT_TRUE(dialogs_.shown.empty());
}

TEST_F(DataOpenTest, ACancelledSecondChoiceReopensThePreviousDataSet) {
    Choices({Sample(), ""});
    ASSERT_TRUE(opener_->OpenData(3));
    EXPECT_TRUE(opener_->Connected());
    EXPECT_EQ(AppEnvironment.DataVersion, "14.0.0");
    ASSERT_TRUE(opener_->OpenData(3));
    EXPECT_EQ(launches_.size(), 2u);
    EXPECT_EQ(AppEnvironment.DataPath, Sample());
    EXPECT_TRUE(opener_->Connected());
    EXPECT_TRUE(dialogs_.shown.empty());
}

// Each refusal asks whether to choose again: Cancel gives up with nothing connected, OK opens
// the selection screen again.
TEST_F(DataOpenTest, RefusedDataSetsAskToChooseAgain) {
    const std::string old = env_->dataSets.at(2).folder;          // data version 13.5.0
    const std::string protectedSet = env_->dataSets.at(1).folder; // data password
    const std::string version =
        Question("このプログラムで処理できるデータバージョンに達していません。\r"
                 "データバージョン:14.0.0以降のデータを選択して下さい。");
    const std::string password =
        Question("このデータに設定されている「パスワード」と一致しませんでした。");

    Choices({old});
    dialogs_.answers = {MsgResult::Cancel};
    EXPECT_FALSE(opener_->OpenData(3));
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].kind, MsgKind::Confirmation);
    EXPECT_EQ(dialogs_.shown[0].text, version);
    EXPECT_FALSE(opener_->Connected());

    // Three wrong passwords, then OK: the next choice is the sample, which opens.
    dialogs_.shown.clear();
    launches_.clear();
    Choices({protectedSet, Sample()});
    prompt_.answers = {"x", "y", "z"};
    dialogs_.answers = {MsgResult::Ok};
    EXPECT_TRUE(opener_->OpenData(3));
    EXPECT_EQ(prompt_.asked, 3);
    ASSERT_EQ(dialogs_.shown.size(), 1u);
    EXPECT_EQ(dialogs_.shown[0].text, password);
    EXPECT_EQ(launches_.size(), 2u);
    EXPECT_EQ(AppEnvironment.DataPath, Sample());

    // The right password opens it.
    Choices({protectedSet});
    prompt_.answers = {sample::SampleDataPassword};
    EXPECT_TRUE(opener_->OpenData(3));
    EXPECT_EQ(AppEnvironment.DataPath, protectedSet);
}

// This build has no data-communication component: a cloud-linked data set is refused instead of
// being used without its cloud copy.
TEST_F(DataOpenTest, ACloudLinkedDataSetIsRefused) {
    Choices({Folder("cloud"), ""});
    EXPECT_FALSE(opener_->OpenData(3));
    ASSERT_FALSE(dialogs_.shown.empty());
    EXPECT_EQ(dialogs_.shown[0].text, kCloudNotSupported);
    EXPECT_FALSE(opener_->Connected());
    EXPECT_EQ(AppEnvironment.DataPath, "");
    // The trial connection recorded its use; the refusal gave it back.
    TDataInfomation info(*program_->Context().Dm);
    TDataInfomationRec status;
    ASSERT_TRUE(info.ReadStatus(Folder("cloud"), status));
    EXPECT_EQ(status.STATUS, dsUsable);
}

// A data set kept in the shared area is taken out to this computer only when the operator's
// setting asks for it, and put back when the wizard gives it up.
TEST_F(DataOpenTest, SharedDataIsTakenOutAndPutBackWhenTheSettingAsks) {
    const sample::SampleDataSet &kept = env_->catalogSets.at(1);
    ASSERT_TRUE(kept.shared && !kept.takenOut);
    const std::string file = kept.folder + "/tlacc.fdb";
    const std::uint8_t setting = AppEnvironment.AutoShareMode;

    AppEnvironment.AutoShareMode = 0;
    Choices({kept.folder, ""});
    EXPECT_FALSE(opener_->OpenData(3));
    ASSERT_EQ(dialogs_.shown.size(), 1u) << dialogs_.shown.back().text;
    EXPECT_EQ(dialogs_.shown[0].text,
              "このデータは共有取得が行われていません。データ選択画面を開きます。");
    EXPECT_EQ(launches_.size(), 2u);
    EXPECT_FALSE(fs::exists(file));

    dialogs_.shown.clear();
    AppEnvironment.AutoShareMode = 1;
    Choices({kept.folder});
    ASSERT_TRUE(opener_->OpenData(3));
    EXPECT_TRUE(dialogs_.shown.empty()) << dialogs_.shown.front().text;
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(TakenOut(kept.folder));
    EXPECT_EQ(AccInf.SHOUGOU, "共有保管中工業㈱");

    opener_->CloseTimeRelease();
    EXPECT_FALSE(TakenOut(kept.folder));
    EXPECT_TRUE(dialogs_.shown.empty());
    AppEnvironment.AutoShareMode = setting;
}

// The verification hook the program installs: a damaged data set is marked in the catalog row
// and in its status file; quiet or not, the answer is the same.
TEST_F(DataOpenTest, AFailedValidationMarksTheDataSetDamaged) {
    const sample::SampleDataSet *older = nullptr;
    for (const auto &set : env_->catalogSets)
        if (set.rec == 8)
            older = &set;
    ASSERT_NE(older, nullptr);
    int pages = 0;
    WriteFileBytes(older->database, DamageUserDataPages(ReadFileBytes(older->database), &pages));
    ASSERT_GT(pages, 0);
    ASSERT_TRUE(DataVerifyHook);
    for (const bool quiet : {true, false}) {
        dialogs_.shown.clear();
        EXPECT_EQ(DataVerifyHook("", older->folder, quiet), 0);
        EXPECT_TRUE(AppEnvironment.DataDamaged);
        EXPECT_EQ(dialogs_.shown.size(), quiet ? 0u : 1u);
    }
    TDataSentakuListCtl ctl(*program_->Context().Dm);
    TDataSentakuRec rec;
    ASSERT_EQ(ctl.GetDataListRecordByPath(older->folder, rec), 1);
    EXPECT_EQ(rec.DATA_STATUS, 1);
    TDataInfomation info(*program_->Context().Dm);
    TDataInfomationRec status;
    ASSERT_TRUE(info.ReadStatus(older->folder, status));
    EXPECT_EQ(status.STATUS, dsDamaged);
}

TEST_F(DataOpenTest, VerificationOfASoundDataSet) {
    bool marked = false;
    EXPECT_EQ(VerifyDataSet(*program_->Context().Dm, "", Sample(), false,
                            [&](const std::string &) { marked = true; }),
              1);
    EXPECT_FALSE(AppEnvironment.DataDamaged);
    EXPECT_FALSE(marked);
    EXPECT_TRUE(dialogs_.shown.empty());
}

} // namespace
} // namespace vestra::test
