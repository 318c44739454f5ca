#pragma once

#include <string>
#include <string_view>

// Text written as HTML, read as plain text.
namespace webutil {

// Decodes the character references of text: &amp; &lt; &gt; &quot; &apos; &nbsp; (U+00A0), decimal and
// hexadecimal ones (&#215; &#x2F;, the ";" optional). A reference it does not know, or a bare "&", stays
// as it stands; a number that names no character becomes U+FFFD.
std::string DecodeCharacterReferences(std::string_view text);

// html as plain text: tags removed ("<strong>猫</strong>" is "猫") and character references decoded.
std::string PlainTextOfHtml(std::string_view html);

// text on one line: every run of white space (line breaks, tabs, U+00A0, the ideographic space and the
// other Unicode spaces) one space, none at either end. Invalid UTF-8 becomes U+FFFD.
std::string SingleLine(std::string_view text);

}  // namespace webutil
