#include "cli/terminal_text.h"

#include <locale.h>

#include <cwchar>

#include "webutil/utf8.h"

namespace korvel {

namespace {

// wcwidth gives the columns a character takes as the C library knows them, but reads the character
// under the calling thread's locale: the widths are taken under a UTF-8 locale of their own, whatever
// locale the program runs in.
class Utf8Widths {
  public:
    Utf8Widths() : locale_(newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{})) {}
    ~Utf8Widths() {
        if (locale_ != locale_t{}) {
            freelocale(locale_);
        }
    }
    Utf8Widths(const Utf8Widths&) = delete;
    Utf8Widths& operator=(const Utf8Widths&) = delete;

    locale_t locale() const { return locale_; }

  private:
    locale_t locale_;
};

// Puts the UTF-8 locale in place for the calling thread while it lives.
class WidthScope {
  public:
    WidthScope() {
        static const Utf8Widths widths;
        previous_ = widths.locale() == locale_t{} ? locale_t{} : uselocale(widths.locale());
    }
    ~WidthScope() {
        if (previous_ != locale_t{}) {
            uselocale(previous_);
        }
    }
    WidthScope(const WidthScope&) = delete;
    WidthScope& operator=(const WidthScope&) = delete;

  private:
    locale_t previous_;
};

// One character of a text: its length in bytes and the columns it takes. A byte outside a valid sequence,
// and a character the C library calls unprintable, count one column: a line cut by these widths never
// runs over.
struct Character {
    std::size_t bytes;
    int columns;
};

Character NextCharacter(std::string_view text) {
    const webutil::Utf8Character c = webutil::ReadUtf8(text);
    if (!c.valid) {
        return {1, 1};
    }
    const int columns = wcwidth(static_cast<wchar_t>(c.code));
    return {c.length, columns < 0 ? 1 : columns};
}

}  // namespace

std::string CutToColumns(std::string_view text, int columns) {
    const WidthScope utf8;
    std::size_t kept = 0;
    int used = 0;
    while (kept < text.size()) {
        const Character c = NextCharacter(text.substr(kept));
        if (used + c.columns > columns) {
            break;
        }
        used += c.columns;
        kept += c.bytes;
    }
    return std::string(text.substr(0, kept));
}

int ColumnsOf(std::string_view text) {
    const WidthScope utf8;
    int columns = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Character c = NextCharacter(text.substr(at));
        columns += c.columns;
        at += c.bytes;
    }
    return columns;
}

}  // namespace korvel
