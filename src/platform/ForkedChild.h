#pragma once
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vestra::platform {

// A helper process made by fork() that goes on running this program's code. Only the calling
// thread lives on in the child, so call this before the process starts a library that keeps
// threads or connections of its own (the database engine). In the child the registrations for
// termination are the parent's and are forgotten, a watcher of its own takes the terminating
// signals, SIGTERM arrives when the parent ends, and body's return value becomes the exit status
// through _exit, so nothing of the parent's is destroyed or flushed a second time. closeInChild:
// descriptors of the parent that the child must not hold. Returns the child's process id; throws
// an Exception when fork fails.
pid_t ForkChild(const std::function<int()> &body, const std::vector<int> &closeInChild = {});

// Sends SIGTERM to each child, waits up to patienceMs for them to end, then kills and reaps
// those left.
void StopChildren(const std::vector<pid_t> &children, int patienceMs = 2000);

// Whole records of text fields over a pipe, one writer and one reader per direction: a count,
// then each field with its length, so any bytes travel.
bool WriteRecord(int fd, const std::vector<std::string> &fields);
// False at the end of the input or on a broken record.
bool ReadRecord(int fd, std::vector<std::string> &fields);

} // namespace vestra::platform
