/*
 * Runs a proxy program as a child process and builds the addresses that lead to it. The
 * constructor calls Start until the proxy accepts connections; each try picks a new port, writes
 * the settings, spawns the program and polls it. pid_ is above zero only while there is a child to
 * stop and reap, and Stop relies on that. The settings and logs lie in scratch_, which outlasts
 * the process.
 */
#include "tests/support/real_proxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

extern char** environ;

namespace korvel::test {

namespace {

// A port on 127.0.0.1 that was free a moment ago: neither program takes port 0.
int FreePort() {
    // The port is left at 0 for bind, so the kernel picks a free one, and getsockname reads it
    // back.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const bool bound = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    if (!bound) {
        throw std::runtime_error("no port can be bound on 127.0.0.1");
    }
    return ntohs(address.sin_port);
}

// True when something listens on the port, whichever program that is; the connection is closed at
// once.
bool Accepts(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return connected;
}

}  // namespace

RealProxy::RealProxy(Kind kind, std::string user, std::string password)
    : kind_(kind), user_(std::move(user)), password_(std::move(password)) {
    // Another test may take the port between its look-up and the proxy's start: then the next one.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // Only a false result leads to another try. A program that can't be spawned makes Start
        // throw, which ends the tries at once.
        if (Start()) {
            return;
        }
    }
    throw std::runtime_error("the proxy did not come up on 127.0.0.1:" + std::to_string(port_) + ": " +
                             Log());
}

// The proxy is stopped before the members go, so its directory is removed only after it has ended.
RealProxy::~RealProxy() {
    Stop();
}

bool RealProxy::Start() {
    port_ = FreePort();
    const std::string port = std::to_string(port_);
    std::vector<std::string> arguments;
    if (kind_ != Kind::kSocks5) {
        // The stream closes at the end of this block, so the settings are written out before the
        // proxy is spawned to read them.
        std::ofstream config(scratch_.path() / "tinyproxy.conf");
        // Enough clients and no idle timeout that cuts a slow transfer short: the proxy is no bottleneck.
        config << "Port " << port << "\nListen 127.0.0.1\nAllow 127.0.0.1\nTimeout 600\nMaxClients 512\n"
               << "LogLevel Connect\nLogFile \"" << (scratch_.path() / "tinyproxy.log").string() << "\"\n";
        if (kind_ == Kind::kHttpTunnelsTo443) {
            // Without a ConnectPort line tinyproxy opens tunnels to every port; one line limits it
            // to those named.
            config << "ConnectPort 443\n";
        }
        if (!user_.empty()) {
            config << "BasicAuth " << user_ << " " << password_ << "\n";
        }
        // -d keeps tinyproxy in the foreground, so pid_ is the proxy itself and not a parent that
        // exits at once.
        arguments = {"tinyproxy", "-d", "-c", (scratch_.path() / "tinyproxy.conf").string()};
    } else {
        arguments = {"microsocks", "-i", "127.0.0.1", "-p", port};
        if (!user_.empty()) {
            arguments.insert(arguments.end(), {"-u", user_, "-P", password_});
        }
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = (scratch_.path() / "output.log").string();
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Appending keeps the messages of earlier tries, which the constructor's error text includes
    // through Log.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    // Must follow the opening of standard output, since it copies that descriptor.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    // These pointers lead into the strings of arguments, which must stay unchanged until the
    // spawn.
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    const int error = posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        pid_ = -1;
        throw std::runtime_error(arguments[0] + " cannot be started (is it installed? scripts/setup-deps)");
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        // Checked before the port: once the proxy has ended, for instance because its port was
        // taken, an answer there would come from another program. This waitpid also reaps the
        // child, so pid_ is cleared to keep Stop from signalling an id that may be reused.
        if (int status = 0; ::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        if (Accepts(port_)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Still running but not accepting after ten seconds, so it is ended before the next try
    // overwrites pid_.
    Stop();
    return false;
}

void RealProxy::Stop() {
    // Makes a second Stop harmless, and keeps -1 from kill, which would signal every process this
    // one may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

std::string RealProxy::Address() const {
    return AddressWith(user_, password_);
}

std::string RealProxy::AddressWith(const std::string& user, const std::string& password) const {
    const std::string scheme = kind_ == Kind::kSocks5 ? "socks5://" : "http://";
    // An empty user drops the password too. User "a" with password "b" gives "a:b@" before the
    // host.
    const std::string credentials = user.empty() ? std::string() : user + ":" + password + "@";
    return scheme + credentials + "127.0.0.1:" + std::to_string(port_);
}

std::string RealProxy::Log() const {
    // Whichever log doesn't exist reads as empty, so both can be joined for either program.
    return ReadFile(scratch_.path() / "tinyproxy.log") + ReadFile(scratch_.path() / "output.log");
}

}  // namespace korvel::test
