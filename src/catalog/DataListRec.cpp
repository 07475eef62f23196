#include "catalog/DataListRec.h"

#include "util/FileUtils.h"
#include "util/TextUtils.h"

#include <charconv>
#include <cstdio>

namespace vestra {

bool IsEmptySlotName(std::string_view name) {
    return name == kEmptySlotName || name == kNewSlotName;
}

std::string StatusName(int status) {
    static const char *const names[] = {"－",     "－",         "使用中",   "データロック中",
                                        "保存中", "復元中",     "コピー中", "貼り付け中",
                                        "削除中", "新規作成中", "破損"};
    if (status < 0 || status > 10)
        return "状態不明";
    return names[status];
}

std::string RecFolderName(int rec) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%.4d", rec);
    return buf;
}

std::string NormalizeRegisteredPath(std::string_view path) {
    std::string out(path);
    for (char &c : out)
        if (c == '\\')
            c = '/';
    return out;
}

std::string LastComponent(const std::string &path) {
    const std::string p = ExcludeTrailingBackslash(path);
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string ResolveLocalPath(const TDataListRec &rec, const std::string &dataRoot) {
    const std::string pas = ExcludeTrailingBackslash(rec.PASNAME);
    if (rec.NETDRIVE != 1 || pas.empty())
        return pas;
    const std::string root = ExcludeTrailingBackslash(dataRoot) + "/" + RecFolderName(rec.REC);
    if (IsParentGassan(rec.GASSAN))
        return root;
    return root + "/" + LastComponent(pas);
}

void RecomputeLocalPath(TDataListRec &rec, const std::string &dataRoot, bool loaded) {
    rec.LocalPath = ResolveLocalPath(rec, dataRoot);
    if (loaded && rec.PASNAME == rec.LocalPath)
        rec.NETDRIVE = 0;
}

namespace {

std::vector<std::string> Components(const std::string &path) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string::npos ? path.size() : slash;
        if (end > start)
            parts.push_back(path.substr(start, end - start));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return parts;
}

int FolderNumber(const std::string &text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0)
        return 0;
    return value;
}

TDataFolderParts PartsAfter(const std::vector<std::string> &parts, std::size_t i) {
    TDataFolderParts out;
    if (i < parts.size())
        out.rec = FolderNumber(parts[i]);
    if (i + 1 < parts.size())
        out.subFolder = parts[i + 1];
    return out;
}

} // namespace

TDataFolderParts SplitDataFolder(const std::string &path, const std::string &dataRoot) {
    const std::vector<std::string> parts = Components(path);
    // A data root anywhere on this machine may itself contain a "data" component higher up:
    // the folder under the configured root decides first.
    const std::vector<std::string> root = Components(dataRoot);
    if (!root.empty() && !path.empty() && path.front() == '/' && parts.size() > root.size() &&
        std::equal(root.begin(), root.end(), parts.begin()))
        return PartsAfter(parts, root.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::string upper = AsciiUpper(parts[i]);
        if (upper == "DATA" || upper == "CB_DATA")
            return PartsAfter(parts, i + 1);
    }
    return {};
}

} // namespace vestra
