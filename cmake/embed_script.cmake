# Writes a JavaScript file as a C++ header that holds its text in one string constant. Run as
#   cmake -DINPUT=page.js -DOUTPUT=page_script.h -DNAME=kPageScript -P embed_script.cmake
# Each line is trimmed of spaces and tabs, lines that start with // are left out, and the lines are joined
# with nothing between them: the script is written to be read, and the page carries it in one line.
file(READ "${INPUT}" text)
string(PREPEND text "\n")
string(REGEX REPLACE "\n[ \t]*//[^\n]*" "\n" text "${text}")
string(REGEX REPLACE "\n[ \t]+" "\n" text "${text}")
string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
string(REPLACE "\n" "" text "${text}")
if(text MATCHES "\\)js\"")
    message(FATAL_ERROR "${INPUT} holds )js\", which would end its raw string literal")
endif()
file(RELATIVE_PATH source "${CMAKE_CURRENT_LIST_DIR}/.." "${INPUT}")
file(WRITE "${OUTPUT}" "#pragma once
// Generated from ${source} by cmake/embed_script.cmake; edit that file instead.

#include <string_view>

namespace korvel {

inline constexpr std::string_view ${NAME} = R\"js(${text})js\";

}  // namespace korvel
")
