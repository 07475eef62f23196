#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <random>

namespace vestra::test {

namespace {

int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

std::string RandomPassword() {
    std::random_device random;
    const char *digits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string password;
    for (int i = 0; i < 16; ++i)
        password += digits[random() % 36];
    return password;
}

} // namespace

LoopbackServer::LoopbackServer() : port_(FreeLoopbackPort()), password_(RandomPassword()) {
    Start();
}

LoopbackServer::~LoopbackServer() {
    Thaw();
    Run("stop");
}

void LoopbackServer::Start() {
    ::setenv("FBSERVER_PASSWORD", password_.c_str(), 1);
    EXPECT_TRUE(Run("start", " " + std::to_string(port_)));
    ::unsetenv("FBSERVER_PASSWORD");
}

void LoopbackServer::Stop() {
    EXPECT_TRUE(Run("stop"));
}

void LoopbackServer::Kill() {
    EXPECT_TRUE(Run("kill"));
}

void LoopbackServer::Freeze() {
    if (const pid_t pid = Pid(); pid > 0)
        ::kill(pid, SIGSTOP);
}

void LoopbackServer::Thaw() {
    if (const pid_t pid = Pid(); pid > 0)
        ::kill(pid, SIGCONT);
}

pid_t LoopbackServer::Pid() const {
    if (!std::filesystem::exists(folder_ / "pid"))
        return 0;
    return static_cast<pid_t>(std::atoi(ReadFileBytes(folder_ / "pid").c_str()));
}

bool LoopbackServer::Run(const std::string &command, const std::string &more) {
    const std::string line = std::string("'") + VESTRA_FBSERVER_SCRIPT + "' " + command + " '" +
                             folder_.str() + "'" + more;
    const int status = std::system(line.c_str());
    EXPECT_EQ(status, 0) << line;
    return status == 0;
}

} // namespace vestra::test
