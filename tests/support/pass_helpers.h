#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "passes/pass_settings.h"
#include "results/result_row.h"

namespace korvel::test {

// Pass settings without the mandated waits, for running passes fast.
korvel::PassSettings NoWaits();
// NoWaits, one picture at a time: rows are fetched and marked strictly in list order.
korvel::PassSettings OneAtATime();

// The rows' statuses, in order.
std::vector<std::string> Statuses(const std::vector<ResultRow>& rows);

// A row as a search adds it: 640 x 480, status "-".
ResultRow PictureRow(const std::string& id, const std::string& address);

// Polls condition until it holds, for at most ten seconds; false if it never did.
bool Eventually(const std::function<bool()>& condition);

// The id of a process that has ended (and been reaped): a process no file can belong to any more.
pid_t EndedProcess();

}  // namespace korvel::test
