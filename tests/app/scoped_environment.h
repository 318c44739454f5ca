#pragma once

#include <QByteArray>
#include <optional>

// Sets (or, with no value, removes) an environment variable for as long as it lives, then puts back
// what was there before.
class ScopedEnvironment {
  public:
    ScopedEnvironment(const char* name, std::optional<QByteArray> value);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    const char* name_;
    std::optional<QByteArray> previous_;
};
