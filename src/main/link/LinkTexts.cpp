#include "main/link/LinkTexts.h"

#include "ComDataExp/ComDataExport.h"
#include "DataModule/AccInfo.h"
#include "appinfo/EraDisplay.h"
#include "util/DateTime.h"

namespace vestra {

namespace {

// "yyyy年m月d日": the month and day without padding.
std::string LongDate(TDate date) {
    const Ymd d = DecodeDate(date);
    return std::to_string(d.year) + "年" + std::to_string(d.month) + "月" + std::to_string(d.day) +
           "日";
}

std::string FolderPart(const std::string &path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FilePart(const std::string &path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::vector<std::pair<std::string, std::string>> DataInfoRows(const TACCINF &info) {
    std::vector<std::pair<std::string, std::string>> rows;
    rows.emplace_back("データ区分", info.CodeTypeName.empty()
                                        ? info.DataTypeName
                                        : info.DataTypeName + "／" + info.CodeTypeName);
    rows.emplace_back(info.DATATYPE == 1 || info.DATATYPE == 3 ? "会社名" : "データ名",
                      info.SHOUGOU);
    rows.emplace_back("会計年度", std::to_string(info.NENDO) + "期");
    rows.emplace_back("会計期間", DateRangeText(info.KISHU, info.KIMATU));
    return rows;
}

std::string ExportFileProblem(const std::string &typed) {
    if (FilePart(typed).empty())
        return "中間ﾌｧｲﾙが指定されていません。\r指定してから[次へ]をｸﾘｯｸしてください。\r";
    if (FolderPart(typed) == "/")
        return "ｼｽﾃﾑﾄﾞﾗｲﾌﾞ(/)直下にﾌｧｲﾙは指定できません。\r"
               "別のﾄﾞﾗｲﾌﾞまたはﾌｫﾙﾀﾞを指定してから[次へ]をｸﾘｯｸしてください。\r";
    return {};
}

std::string ExportFileTarget(const std::string &typed, const std::string &defaultFolder) {
    return FolderPart(typed).empty() ? defaultFolder + "/" + typed : typed;
}

std::vector<std::string> SummaryLines(const TComDataExport &exporter, bool callerPresent) {
    std::vector<std::string> lines{
        "【連動元情報】",
        " 会社名        : " + exporter.KomonsakiName,
        " 会計年度      : " +
            (exporter.FiscalTermNo > 0 ? std::to_string(exporter.FiscalTermNo) : "-") + " 期",
        " 会計期間      : " + LongDate(exporter.FiscalYearFrom) + " ～ " +
            LongDate(exporter.FiscalYearTo),
    };
    if (!callerPresent) {
        lines.emplace_back();
        lines.emplace_back("【中間ファイル】");
        lines.emplace_back(" " + exporter.ExportFile);
    }
    return lines;
}

std::string IntroText(const TComDataExport &exporter, bool callerPresent) {
    const std::string from =
        "『" + exporter.ProgramName + "』から『" + exporter.TargetName + "』へ";
    return callerPresent ? from + "データの連動を行います。"
                         : from + "データを連動させるための中間ファイルを作成します。";
}

std::vector<std::string> IntroLines(const TComDataExport &exporter) {
    return {"『" + exporter.ProgramName + "』が起動している場合は終了してください。",
            "",
            "",
            "",
            "",
            "",
            "作成を始めるには[次へ]をクリックしてください。"};
}

} // namespace vestra
