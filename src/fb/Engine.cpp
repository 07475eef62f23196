#include "fb/Engine.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vestra::fb {

namespace {

namespace fs = std::filesystem;

// The page cache of each process holds a data set of about 150,000 assets whole (32 MB of 8 KiB
// pages), instead of the 256 pages SuperClassic gives: the register's statements then read their
// pages once rather than once per statement (the export of 100,000 assets 12 % faster).
constexpr const char *kConf =
    "# The embedded engine of vestra: databases shared between processes.\n"
    "ServerMode = SuperClassic\n"
    "DefaultDbCachePages = 4096\n";

// What the root takes from the installed engine, linked; the character sets are copied, as the
// module is looked up beside the real file of its configuration.
constexpr const char *kLinked[] = {"plugins",      "UDF",          "lib",
                                   "firebird.msg", "plugins.conf", "databases.conf"};

std::mutex &RootMutex() {
    static std::mutex m;
    return m;
}
std::string &Root() {
    static std::string root;
    return root;
}

std::string ReadWhole(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A root another process made: ours (owner, no foreign writers, our configuration).
bool Usable(const fs::path &dir) {
    struct stat st {};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 022) == 0 && ReadWhole(dir / "firebird.conf") == kConf &&
           fs::exists(dir / "intl" / "libfbintl.so");
}

bool Populate(const fs::path &dir, const fs::path &home) {
    std::error_code ec;
    for (const char *item : kLinked)
        if (fs::exists(home / item, ec))
            fs::create_symlink(home / item, dir / item, ec);
    fs::create_directory(dir / "intl", ec);
    fs::copy_file(home / "intl" / "libfbintl.so", dir / "intl" / "libfbintl.so", ec);
    if (ec)
        return false;
    fs::copy_file(fs::canonical(home / "intl" / "fbintl.conf", ec), dir / "intl" / "fbintl.conf",
                  ec);
    if (ec)
        return false;
    std::ofstream(dir / "firebird.conf", std::ios::binary) << kConf;
    ::chmod(dir.c_str(), 0755);
    return ReadWhole(dir / "firebird.conf") == kConf;
}

// One root per user of the machine, made once and shared; made beside and renamed into place, so
// that a process never sees it half made. A folder there that is not ours leaves this process a
// root of its own, which shares the databases all the same through the common lock folder.
std::string MakeRoot(const fs::path &home) {
    const fs::path shared = "/tmp/vestra-firebird-" + std::to_string(::geteuid());
    if (Usable(shared))
        return shared;
    std::string pattern = shared.string() + ".XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return {};
    const fs::path made = pattern;
    std::error_code ec;
    if (!Populate(made, home)) {
        fs::remove_all(made, ec);
        return {};
    }
    struct stat st {};
    // An older root of ours with another configuration is replaced.
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
        !Usable(shared))
        fs::remove_all(shared, ec);
    if (::rename(made.c_str(), shared.c_str()) == 0)
        return shared;
    if (Usable(shared)) {
        fs::remove_all(made, ec);
        return shared;
    }
    return made;
}

} // namespace

void PrepareClientLibrary() {
    std::lock_guard lock(RootMutex());
    static bool done = false;
    if (done)
        return;
    done = true;
    const fs::path home = VESTRA_FIREBIRD_HOME;
    std::error_code ec;
    if (!fs::exists(home / "plugins" / "libEngine12.so", ec))
        return;
    const std::string root = MakeRoot(home);
    if (root.empty())
        return;
    ::setenv("FIREBIRD", root.c_str(), 1);
    ::unsetenv("FIREBIRD_LOCK");
    Root() = root;
}

std::string EngineRoot() {
    std::lock_guard lock(RootMutex());
    return Root();
}

} // namespace vestra::fb
