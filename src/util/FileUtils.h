#pragma once
#include "ui/Dialogs.h"

#include <string>
#include <vector>

namespace vestra {

// File and folder helpers of this machine. Paths are UTF-8 with "/" as delimiter and are
// never case-folded. The two trailing-delimiter helpers keep the source product's names.

// The path without one trailing "/" ("/" itself stays "/").
std::string ExcludeTrailingBackslash(const std::string &path);
// The path with exactly one trailing "/" added when missing (the empty path stays empty).
std::string IncludeTrailingBackslash(const std::string &path);

// True when the folder exists; otherwise creates it with all missing parents and returns
// whether that worked. The root alone (the drive of this platform) gives false. Never throws.
bool EnsureFolder(const std::string &path);

// The subfolders of a folder, sorted by name: names only, or the folder with "/" and the name.
// An empty or missing folder gives an empty list.
std::vector<std::string> ListSubfolders(const std::string &folder, bool namesOnly);

// The short (8.3) form of an existing path; here the path itself. Throws vestra::Exception
// "ファイルが見つかりません。" when the path does not exist.
std::string LocalShortName(const std::string &path);
// The universal name of a path; a mounted network path is already universal here.
std::string NetworkName(const std::string &path);

// The folders of the system itself: "/", the top-level folders of the file system hierarchy,
// their main subfolders and the user's home folder.
bool IsSystemFolder(const std::string &absoluteNormalPath);

// False for an empty path and for a system folder (by its own spelling after making it
// absolute and removing "." / ".." / repeated and trailing "/", and by the folder it resolves
// to through links) and for a path that cannot be resolved (a loop of links); a last component
// with wildcards stands for its folder. True otherwise.
bool IsSafePath(const std::string &path);

// The shell operations of the source product.
enum ShellOperation : int { foMove = 1, foCopy = 2, foDelete = 3, foRename = 4 };

// foDelete deletes the file or folder (with its contents), to the desktop trash when recycle is
// set; foRename renames it to newName (a bare name stays in the same folder) and refuses an
// existing target. Unsafe paths are refused with the message shown; failures are shown only
// when showErrors is set. A last component with wildcards ("*", "?"; "*.*" is every entry)
// works on the matching entries. Any other operation returns false.
bool ShellDeleteOrRename(const std::string &path, int operation, bool recycle, bool showErrors,
                         const std::string &newName = {});

// foCopy copies, foMove moves a file or folder (wildcards as above); into the destination when
// it is an existing folder, else to the destination name, making missing folders and
// overwriting files. A move copies across devices and removes the source only after the copy
// succeeded. Unsafe paths are refused with the message shown; failures are always shown.
bool ShellCopyOrMove(const std::string &source, const std::string &destination, int operation);

// Renames (moves) one file; an existing destination is refused, another device is reached by
// copying and then deleting the source. No messages.
bool RenameFile(const std::string &source, const std::string &destination);

// Shows the text with every comma turned into a line break: the part from "//" on is cut off,
// at most 51 pieces (the last one keeps any further commas), each followed by "\r".
void ShowCommaMessage(const std::string &text, MsgKind kind);
// The text ShowCommaMessage shows.
std::string CommaMessageText(const std::string &text);

bool FileExists(const std::string &path);
bool DirectoryExists(const std::string &path);

} // namespace vestra
