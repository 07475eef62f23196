#pragma once
#include <string>

namespace vestra {

class TDM;

// File operations where the accounting data lie: location kind 0 works on this machine, kinds 1
// and 2 ask the database server through the procedures of the system database (paths as the
// server sees them). Any other kind returns false without doing anything.
bool DExist(TDM &dm, int locationKind, const std::string &path);
bool MkDir(TDM &dm, int locationKind, const std::string &path);
bool RmDir(TDM &dm, int locationKind, const std::string &path, bool recycle);
bool FExist(TDM &dm, int locationKind, const std::string &path);
bool FDel(TDM &dm, int locationKind, const std::string &path, bool recycle);
// On the server: copy, then delete the source only when the copy succeeded.
bool FMove(TDM &dm, int locationKind, const std::string &source, const std::string &destination);
bool FCopy(TDM &dm, int locationKind, const std::string &source, const std::string &destination);

// One server operation: mode "FEXIST", "FCOPY", "FDEL", "DEXIST", "MKDIR" or "RMDIR" (any case).
// Connects the system database for the call when it is not connected. Errors are reported and
// give false; an unknown mode or a blank path returns false before the server is asked.
bool ServerFileOperation(TDM &dm, const std::string &mode, const std::string &path1,
                         const std::string &path2 = {});
// The short form of a path on the server; empty for a blank path or an error (reported).
std::string ServerLongToShortFileName(TDM &dm, const std::string &path);

// Location kind 0: the local short name, or the path itself when it has none; 1 and 2: the
// server's; any other kind: empty.
std::string ShortNameByLocation(TDM &dm, int locationKind, const std::string &path);

// Points dm.FileExistsAtDataLocation at FExist for the current LocationKind.
void InstallDataLocationFileExists(TDM &dm);

} // namespace vestra
