#pragma once

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace korvel::test {

// A child forked while this process is still small, which later runs one program on request and reports
// its peak memory. A program started from this process once it holds the pictures would carry this
// process's peak as its own: the kernel keeps the larger figure across exec.
class SmallLauncher {
  public:
    SmallLauncher();
    SmallLauncher(const SmallLauncher&) = delete;
    SmallLauncher& operator=(const SmallLauncher&) = delete;

    // Runs the program with the arguments (environment as at the fork) and waits; its exit status.
    int Run(const std::vector<std::string>& arguments, long* peakKilobytes);

  private:
    pid_t pid_ = -1;
    int request_ = -1;
};

// count launchers, forked now: a bench makes them first thing, while it is small.
std::vector<std::unique_ptr<SmallLauncher>> StartLaunchers(int count);

// Runs a program, looked up on the PATH, with its output going nowhere, and waits for it; its exit status,
// or -1 when it did not start or did not exit.
int RunQuietly(const std::vector<std::string>& arguments);

// The middle value of some measurements.
double Median(std::vector<double> values);

// The seconds since start.
double SecondsSince(std::chrono::steady_clock::time_point start);

// A SHA-256 as the record keeps it, 64 hex digits, scattered as real digests are.
std::string RandomDigest(std::mt19937_64& random);

}  // namespace korvel::test
