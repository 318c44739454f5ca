/*
 * Setting and restoring share one helper, in which an empty optional means that the variable is
 * unset.
 */
#include "tests/app/scoped_environment.h"

#include <QtGlobal>

namespace {

void Put(const char* name, const std::optional<QByteArray>& value) {
    if (value) {
        qputenv(name, *value);
    } else {
        qunsetenv(name);
    }
}

}  // namespace

ScopedEnvironment::ScopedEnvironment(const char* name, std::optional<QByteArray> value) : name_(name) {
    // qgetenv alone gives an empty array both for an unset variable and for an empty one.
    if (qEnvironmentVariableIsSet(name)) {
        previous_ = qgetenv(name);
    }
    Put(name_, value);
}

ScopedEnvironment::~ScopedEnvironment() {
    Put(name_, previous_);
}
