/*
 * Starts programs for measurements and offers small helpers for timing and test data. A
 * SmallLauncher forks a child that waits on a pipe; Run sends it the arguments, and closing the
 * pipe tells the child to turn into that program. Run closes the pipe and reaps the child, so each
 * launcher serves for one Run. RunQuietly spawns directly and reports no memory figure.
 */
#include "tests/support/small_launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

extern char** environ;

namespace korvel::test {

SmallLauncher::SmallLauncher() {
    int ends[2];
    // Close-on-exec keeps the write end out of programs this process starts; a copy there would
    // hold back the end of the request.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only the request's read end stays open (as standard input): a write end left open here,
        // of this pipe or of an earlier launcher's, would keep the request from ever ending.
        ::dup2(ends[0], STDIN_FILENO);
        ::close_range(3, ~0u, 0);
        std::string words;
        char buffer[4096];
        // Blocks until Run closes its end, so the arguments are complete when the loop ends.
        for (ssize_t n; (n = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0;) {
            words.append(buffer, static_cast<std::size_t>(n));
        }
        std::vector<char*> argv;
        // Each argument ends in a zero byte. For "/bin/ls" and "-l" the words start at 0 and 8,
        // and the next position, 11, equals the size and ends the loop.
        for (std::size_t at = 0; at < words.size(); at = words.find('\0', at) + 1) {
            argv.push_back(words.data() + at);
        }
        argv.push_back(nullptr);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(ends[0]);
    request_ = ends[1];
}

// The first argument must be a path, since execv doesn't search the PATH. A result of 127 can mean
// that the program could not be executed.
int SmallLauncher::Run(const std::vector<std::string>& arguments, long* peakKilobytes) {
    std::string words;
    for (const auto& argument : arguments) {
        words.append(argument).push_back('\0');
    }
    // A partial write counts as a failure: the child is still waited for, but the result is -1.
    const bool sent = ::write(request_, words.data(), words.size()) == static_cast<ssize_t>(words.size());
    ::close(request_);
    int status = 0;
    rusage usage{};
    ::wait4(pid_, &status, 0, &usage);
    *peakKilobytes = usage.ru_maxrss;
    // A program ended by a signal also gives -1.
    return sent && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunQuietly(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, so anything but 0 means that no child needs
    // waiting for.
    const int spawned = posix_spawnp(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // Needs at least one value. For an even count it is the upper of the middle two: 1, 2, 3, 4
    // gives 3.
    return values[values.size() / 2];
}

std::vector<std::unique_ptr<SmallLauncher>> StartLaunchers(int count) {
    std::vector<std::unique_ptr<SmallLauncher>> launchers;
    for (int i = 0; i < count; ++i) {
        launchers.push_back(std::make_unique<SmallLauncher>());
    }
    return launchers;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string RandomDigest(std::mt19937_64& random) {
    char hex[65];
    for (int part = 0; part < 4; ++part) {
        // Four 64-bit numbers give 16 zero-padded digits each. Every part's closing zero is
        // overwritten by the next part; the last lands at index 64, hence the 65 characters.
        std::snprintf(hex + part * 16, 17, "%016llx", static_cast<unsigned long long>(random()));
    }
    return std::string(hex, 64);
}

}  // namespace korvel::test
