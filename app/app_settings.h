#pragma once

#include <QUrl>
#include <string>

// The two settings, read from the environment at each call.

// KORVEL_SEARCH_HOST: host[:port] of the image search service, "image.baidu.com" when unset or empty.
std::string SearchHost();

// KORVEL_START_PAGE: the address (or local file) shown at start-up; the page in the program's resources
// when unset or empty.
QUrl StartPage();
