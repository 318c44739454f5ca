// korvel-collect: searches the image service for each keyword and, as asked, removes duplicates, writes the
// list as CSV and downloads the pictures, with the same passes, requests and log lines as the window.
#include <getopt.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cli/batch.h"
#include "cli/keyword_list.h"
#include "cli/signal_watch.h"
#include "collect/search_services.h"
#include "imaging/vips_global.h"
#include "korvel/version.h"
#include "results/whole_number.h"
#include "webutil/http.h"
#include "webutil/proxy.h"

namespace {

using korvel::kAllDone;
using korvel::kBadUsage;
using korvel::kOwnError;

// Goes to standard output for --help and to standard error after a BadUsage message. The bounds in
// it (100000 pictures, 32 jobs, 100 pages) are plain text, so a change to kMostPictures, kMostJobs
// or kMostPages has to be made here as well.
constexpr const char* kUsage =
    "usage: korvel-collect [-d|--depth 1|3|5|10|20 | --limit N] [--engine baidu|bing|all]\n"
    "                      [--source flip|json|auto] [--unique] [--csv] [--download]\n"
    "                      [--skip-similar] [--once] [--manifest] [--captions] [--allow-opt-out]\n"
    "                      [--list FILE.jsonl]\n"
    "                      [--min-size WxH] [--type LIST] [-j|--jobs N] [-C DIR] [--page-wait MS]\n"
    "                      [--picture-wait MS] [--proxy URL|none] [--keywords FILE]\n"
    "                      KEYWORD...\n"
    "\n"
    "Searches the image service (Baidu, Bing or both) for each KEYWORD in turn and prints the log of each\n"
    "search.\n"
    "      --keywords FILE  also each keyword of FILE (- for standard input), after those given here: one\n"
    "                       a line, UTF-8; blank lines and lines starting with # are skipped, and a\n"
    "                       keyword given twice runs once\n"
    "  -d, --depth N        result pages to read: 1, 3, 5, 10 or 20 (default 1)\n"
    "      --limit N        instead of a depth, N pictures a keyword (1 to 100000): with --download, until\n"
    "                       the folder holds N of the keyword's pictures (saved now or before), its rows\n"
    "                       downloading as their page arrives; else N rows that pass the size filter.\n"
    "                       Pages are asked while needed, at most 100; each address is listed once\n"
    "      --min-size WxH   keep only pictures at least W wide and H high (800x600, 800x or x600): by the\n"
    "                       service's figures before fetching, and by the picture's own after\n"
    "      --type LIST      keep only pictures of these real types: jpg,png,gif,webp,bmp,tiff\n"
    "                       (jpeg and tif also); other pictures read 不合条件\n"
    "      --once           skip a picture whose bytes any folder under DIR/data already holds\n"
    "      --manifest       after each download write DIR/data/<keyword>/metadata.jsonl from the record:\n"
    "                       one JSON object a line for each picture the folder holds (file_name, url,\n"
    "                       title, width, height...), as Hugging Face's image folder loader reads it\n"
    "      --captions       after each download write a caption beside each picture the folder holds\n"
    "                       (12.txt beside 12.jpg): its title as plain text on one line, or the keyword.\n"
    "                       A .txt file Korvel did not write, or one changed since, is left as it is\n"
    "      --list FILE      for a search without --download, write every keyword's rows to FILE (JSON\n"
    "                       Lines: url, caption, width, height, source, thumb, keyword, engine, row),\n"
    "                       as img2dataset reads it with --input_format jsonl\n"
    "      --allow-opt-out  in a data set's run (--limit, --manifest or --captions), save all the same\n"
    "                       the pictures whose answer says X-Robots-Tag: noai, noimageai, noindex or\n"
    "                       noimageindex, for when their owners have agreed; without it they read\n"
    "                       不合条件. A line scoped to another agent (otherbot: noai) is not Korvel's;\n"
    "                       korvel: and korvel-collect: lines are\n"
    "      --engine E       the search service: baidu (the default), bing, or all (both: page 1 of each,\n"
    "                       then page 2 of each...). The depth is the pages asked of each service; the\n"
    "                       rows of both go into one list, their pictures into one folder\n"
    "      --source S       where each page's entries come from: flip (the result page), json (the\n"
    "                       service's JSON answer) or auto (the JSON answer for a result page without\n"
    "                       entries; the default, as in the window)\n"
    "      --unique         remove rows whose address an earlier row has\n"
    "      --csv            write the list to DIR/<keyword>.csv (with --download, once the download\n"
    "                       has ended, with each picture's status and why it failed)\n"
    "      --download       download the pictures into DIR/data/<keyword>/ as 1.jpg, 2.png, ...; a picture\n"
    "                       the folder already holds is skipped, and no file is ever replaced\n"
    "      --skip-similar   also skip pictures that look like one the folder holds\n"
    "  -j, --jobs N         pictures in flight at once, 1 to 32 (default 8); at most 4 go to one host,\n"
    "                       and 1 fetches them one after another\n"
    "  -C DIR               the folder to write into (default: the current folder)\n"
    "      --page-wait MS   the wait before each result page (default 500)\n"
    "      --picture-wait MS  the wait between two picture requests to one host (default 100)\n"
    "      --proxy URL      send every request through this proxy: http://, https://, socks5:// or\n"
    "                       socks5h://[USER:PASSWORD@]HOST[:PORT]; none for no proxy. Without it the\n"
    "                       system's proxy settings apply (GNOME, KDE, PAC, http_proxy and the like).\n"
    "                       A proxy that cannot be reached or refuses the credentials fails a page\n"
    "                       or a picture with 代理无法连接 or 代理拒绝认证. A password is never printed\n"
    "                       or written: where the proxy is named it reads user:***@host\n"
    "  -h, --help           show this help;  -V, --version  show the version\n"
    "\n"
    "With more than one keyword, each log line starts with its keyword (猫｜), and a table of what each\n"
    "keyword came to closes the run. Run again, an interrupted batch finishes: held pictures are neither\n"
    "fetched nor saved again.\n"
    "\n"
    "An answer of the service that cannot be read is said in the log and kept under DIR/korvel-answers/.\n"
    "\n"
    "Exit status (of a batch, the most serious of its keywords'): 0 all done, 1 some pictures failed,\n"
    "2 bad usage, 3 the service refused a page, a page failed or its answer could not be read,\n"
    "4 korvel-collect's own error (such as a CSV it cannot write), 130 interrupted by SIGINT.\n"
    "SIGTERM ends it by SIGTERM once the transfer under way is cleaned up; a second SIGINT or SIGTERM\n"
    "ends it at once.  KORVEL_SEARCH_HOST sets Baidu's host[:port] and KORVEL_BING_HOST Bing's (asked\n"
    "over http; without it Korvel asks https://www.bing.com).\n";

constexpr int kMostPictures = 100'000;
constexpr int kMostJobs = 32;

// The options as read, with what only reading them needs.
struct Options : korvel::CollectOptions {
    // A depthIndex of 0 is both the default and what an explicit --depth 1 gives, so the index
    // alone cannot tell whether the option was used. ParseOptions needs to know, to refuse --depth
    // together with --limit.
    bool depthGiven = false;
    // Only the name is kept while options are read. The file itself is read after the keywords on
    // the command line have been taken, so its keywords follow theirs.
    std::optional<std::string> keywordFile;
    // Applied by main through UseProxySetting. RunBatch takes only the CollectOptions part and so
    // does not see it.
    webutil::ProxySetting proxy;
};

// Does not return, which lets the parsers below end in a call to it without a return value.
// std::exit leaves the callers' local objects undestroyed, so this belongs to the parsing stage,
// before main has set up curl, vips and the signal watch.
[[noreturn]] void BadUsage(const std::string& problem) {
    std::cerr << "korvel-collect: " << problem << "\n" << kUsage;
    std::exit(kBadUsage);
}

// Zero is accepted and means no wait; a negative number is refused.
std::chrono::milliseconds ParseWait(const char* option, const std::string& text) {
    try {
        std::size_t used = 0;
        const long value = std::stol(text, &used);
        // std::stol stops at the first character that is not part of the number, so the count of
        // characters used must equal the length: "500ms" gives 500 with 3 of 5 characters used and
        // is refused. Text without a number, or one too large for a long, throws instead, and the
        // empty catch leads to the same message.
        if (used == text.size() && value >= 0) {
            return std::chrono::milliseconds(value);
        }
    } catch (const std::exception&) {
    }
    BadUsage(std::string(option) + " takes a number of milliseconds, not '" + text + "'");
}

// A count option's value: a whole number from 1 to most.
int ParseCount(const char* option, const std::string& text, int most) {
    // Both kinds of bad value end in the one message below: text that cannot be converted arrives
    // there through the catch, and a number out of range, such as 33 with a most of 32, by failing
    // the condition.
    try {
        if (const int count = korvel::ParseWholeNumber(text); count >= 1 && count <= most) {
            return count;
        }
    } catch (const korvel::ConversionError&) {
    }
    BadUsage(std::string(option) + " takes a number from 1 to " + std::to_string(most) + ", not '" + text +
             "'");
}

// The values getopt_long gives the options that have no short form.
enum LongOnly {
    // Numbering starts above every character code, so none of these can be mistaken for a short
    // option such as 'd' or 'j'. The default case of TakeOption uses the same boundary of 256 to
    // tell the two kinds apart.
    kUnique = 256,
    kCsv,
    kDownload,
    kSkipSimilar,
    kPageWait,
    kPictureWait,
    kSource,
    kEngine,
    kKeywords,
    kLimit,
    kMinSize,
    kType,
    kOnce,
    kManifest,
    kCaptions,
    kList,
    kAllowOptOut,
    kProxy,
};

// With a null third field getopt_long returns the fourth, so --depth and -d arrive at TakeOption
// as the same code. The entry of zeros marks the end of the table and must stay last. A long
// option may be shortened while it stays unambiguous, so a new name here can make a shortened form
// that used to work ambiguous.
constexpr option kLongOptions[] = {
    {"depth", required_argument, nullptr, 'd'},
    {"source", required_argument, nullptr, kSource},
    {"engine", required_argument, nullptr, kEngine},
    {"unique", no_argument, nullptr, kUnique},
    {"csv", no_argument, nullptr, kCsv},
    {"download", no_argument, nullptr, kDownload},
    {"skip-similar", no_argument, nullptr, kSkipSimilar},
    {"jobs", required_argument, nullptr, 'j'},
    {"page-wait", required_argument, nullptr, kPageWait},
    {"picture-wait", required_argument, nullptr, kPictureWait},
    {"keywords", required_argument, nullptr, kKeywords},
    {"limit", required_argument, nullptr, kLimit},
    {"min-size", required_argument, nullptr, kMinSize},
    {"type", required_argument, nullptr, kType},
    {"once", no_argument, nullptr, kOnce},
    {"manifest", no_argument, nullptr, kManifest},
    {"captions", no_argument, nullptr, kCaptions},
    {"list", required_argument, nullptr, kList},
    {"allow-opt-out", no_argument, nullptr, kAllowOptOut},
    {"proxy", required_argument, nullptr, kProxy},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The depth's place in the window's list of depths.
int ParseDepthIndex(const std::string& text) {
    // The position is the result, not the number: "5" gives 2. The order must therefore stay that
    // of the window's list. The comparison is by text, so "05" is refused.
    static const std::vector<std::string> depths = {"1", "3", "5", "10", "20"};
    const auto found = std::find(depths.begin(), depths.end(), text);
    if (found == depths.end()) {
        BadUsage("the depth must be 1, 3, 5, 10 or 20, not '" + text + "'");
    }
    return static_cast<int>(found - depths.begin());
}

korvel::ResultSource ParseSource(std::string_view text) {
    static const std::pair<std::string_view, korvel::ResultSource> sources[] = {
        {"flip", korvel::ResultSource::kFlip},
        {"json", korvel::ResultSource::kJson},
        {"auto", korvel::ResultSource::kAuto}};
    // The whole word must match, in lower case: "JSON" is refused.
    const auto found = std::find_if(std::begin(sources), std::end(sources),
                                    [text](const auto& source) { return source.first == text; });
    if (found == std::end(sources)) {
        BadUsage("the source must be flip, json or auto, not '" + std::string(text) + "'");
    }
    return found->second;
}

// Takes one option that getopt_long read, with its value when it has one; help and version end the
// program here, as does an option it does not know (named by the argument it read last).
void TakeOption(int code, const char* value, const char* lastArgument, Options& options) {
    // The value is there only for options marked required_argument in kLongOptions or followed by
    // a colon in the short option string; the other cases must not read it. An option given twice
    // overwrites what its first use set.
    switch (code) {
        case 'd':
            options.depthIndex = ParseDepthIndex(value);
            options.depthGiven = true;
            break;
        case kLimit:
            options.limit = ParseCount("--limit", value, kMostPictures);
            break;
        case kMinSize: {
            // ParseMinSize returns a whole PictureFilter, of which only the two sizes are copied.
            // Assigning all of it would wipe the extensions set by an earlier --type, and the
            // result would depend on the order of the options.
            const std::optional<korvel::PictureFilter> size = korvel::ParseMinSize(value);
            if (!size) {
                BadUsage("--min-size takes WxH, Wx or xH, such as 800x600, not '" + std::string(value) + "'");
            }
            options.filter.minWidth = size->minWidth;
            options.filter.minHeight = size->minHeight;
            break;
        }
        case kType: {
            std::optional<std::vector<std::string>> types = korvel::ParseTypes(value);
            if (!types) {
                BadUsage("--type takes a list of jpg, png, gif, webp, bmp and tiff, not '" +
                         std::string(value) + "'");
            }
            options.filter.extensions = std::move(*types);
            break;
        }
        case kOnce:
            options.once = true;
            break;
        case kManifest:
            options.manifest = true;
            break;
        case kCaptions:
            options.captions = true;
            break;
        case kList:
            // An empty listFile is how RunBatch recognises that no list is wanted, so an empty
            // name would silently write nothing if it were let through.
            if (*value == '\0') {
                BadUsage("--list takes a file name");
            }
            options.listFile = value;
            break;
        case kAllowOptOut:
            options.allowOptOut = true;
            break;
        case kProxy: {
            std::optional<webutil::ProxySetting> proxy = webutil::ParseProxySetting(value);
            if (!proxy) {
                // The text given may hold a user's password, so the message shows it only through
                // MaskedProxy, unlike the other messages here, which repeat the value as typed.
                BadUsage(
                    "--proxy takes an http://, https://, socks5:// or socks5h:// address with a host, "
                    "or none, not '" +
                    webutil::MaskedProxy(value) + "'");
            }
            options.proxy = std::move(*proxy);
            break;
        }
        case 'C':
            options.directory = value;
            break;
        case 'j':
            options.settings.downloadJobs = ParseCount("--jobs", value, kMostJobs);
            break;
        case kSource:
            options.source = ParseSource(value);
            break;
        case kEngine: {
            std::optional<std::vector<korvel::SearchEngine>> engines = korvel::ParseEngines(value);
            if (!engines) {
                BadUsage("the engine must be baidu, bing or all, not '" + std::string(value) + "'");
            }
            options.engines = std::move(*engines);
            break;
        }
        case kUnique:
            options.unique = true;
            break;
        case kCsv:
            options.csv = true;
            break;
        case kDownload:
            options.download = true;
            break;
        case kSkipSimilar:
            options.skipSimilar = true;
            break;
        case kPageWait:
            options.settings.pageWait = ParseWait("--page-wait", value);
            break;
        case kPictureWait:
            options.settings.downloadWait = ParseWait("--picture-wait", value);
            break;
        case kKeywords:
            options.keywordFile = value;
            break;
        // Help and version end the program as soon as they are read, so they need no keyword and
        // no writable folder. A bad option standing before them is still reported first.
        case 'h':
            std::cout << kUsage;
            std::exit(kAllDone);
        case 'V':
            std::cout << "korvel-collect " << korvel::kVersion << "\n";
            std::exit(kAllDone);
        default:
            // getopt_long leaves the option's character in optopt for a bad short option, 0 for an
            // unknown long one, and the fourth field of the table for a known long one whose value
            // is missing. So --limit without a value has a code above 255 and is named by the
            // argument, while --depth without one is named as -d.
            BadUsage(optopt != 0 && optopt < 256
                         ? std::string("unknown or incomplete option -") + static_cast<char>(optopt)
                         : std::string("unknown or incomplete option ") + lastArgument);
    }
}

// The arguments after the options, each a keyword; none empty.
std::vector<std::string> TakeKeywords(int first, int argc, char** argv) {
    std::vector<std::string> keywords;
    for (int i = first; i < argc; ++i) {
        // One empty argument, as an unset shell variable in quotes would give, stops the whole run
        // before any search.
        if (*argv[i] == '\0') {
            BadUsage("a keyword must not be empty");
        }
        keywords.emplace_back(argv[i]);
    }
    return keywords;
}

// The keywords of a list file, or of standard input for "-"; a file that cannot be read, or a line that
// cannot be a keyword, is bad usage.
std::vector<std::string> ReadKeywordFile(const std::string& name) {
    std::ifstream file;
    if (name != "-") {
        file.open(name, std::ios::binary);
    }
    // Both branches are taken as std::istream, so this binds to the chosen stream itself and
    // copies nothing.
    std::istream& in = name == "-" ? std::cin : file;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A failed open throws nothing and leaves the text empty. The is_open test is what tells a
    // missing file from an empty one, which goes on to ReadKeywordList.
    if (in.bad() || (name != "-" && !file.is_open())) {
        BadUsage("cannot read the keyword list '" + name + "'");
    }
    auto read = korvel::ReadKeywordList(text);
    // The result holds either the keywords or a problem with its line number. BadUsage does not
    // return, so the std::get below is reached only when there was no problem.
    if (const auto* problem = std::get_if<korvel::KeywordLineProblem>(&read)) {
        BadUsage("the keyword list '" + name + "', line " + std::to_string(problem->line) + ": " +
                 problem->problem);
    }
    return std::get<std::vector<std::string>>(std::move(read));
}

// The folder must exist already; it is not created here.
void CheckWritable(const std::filesystem::path& directory) {
    std::error_code error;
    // Creating a file in a folder takes both write and search permission, hence the two flags. The
    // overload with an error code makes a missing or unreachable path count as no folder instead
    // of throwing, which matters because main calls ParseOptions outside its try block.
    if (!std::filesystem::is_directory(directory, error) || ::access(directory.c_str(), W_OK | X_OK) != 0) {
        BadUsage("cannot write into the folder '" + directory.string() + "'");
    }
}

Options ParseOptions(int argc, char** argv) {
    // Silences getopt_long's own messages, since TakeOption writes one for each option it cannot
    // accept.
    opterr = 0;
    Options options;
    // The leading + ends the options at the first argument that is not one, so everything after
    // the first keyword is a keyword too: in "cat --csv" the second word is searched for and no
    // CSV is written. A colon marks a short option that takes a value. By the time the body runs
    // optind has moved on, so optind - 1 is the argument read last.
    for (int c; (c = getopt_long(argc, argv, "+d:j:C:hV", kLongOptions, nullptr)) != -1;) {
        TakeOption(c, optarg, argv[optind - 1], options);
    }
    options.keywords = TakeKeywords(optind, argc, argv);
    if (options.keywordFile) {
        options.keywords =
            korvel::JoinKeywords(std::move(options.keywords), ReadKeywordFile(*options.keywordFile));
    } else {
        // The command line's keywords go through JoinKeywords even without a file, so that they
        // are treated the same either way; the usage text promises that a keyword given twice runs
        // once.
        options.keywords = korvel::JoinKeywords({}, options.keywords);
    }
    // Tested only after the file has been joined in, so --keywords alone is enough, and a file
    // with nothing but blank lines and # lines ends here.
    if (options.keywords.empty()) {
        BadUsage("no keyword given");
    }
    if (options.depthGiven && options.limit > 0) {
        BadUsage("--depth and --limit do not go together");
    }
    // Combinations are checked once everything is read, because options may come in any order. The
    // manifest and the captions are written by KeywordJob::FinishDownload, which runs only after a
    // download; without one both options would do nothing.
    if (options.manifest && !options.download) {
        BadUsage("--manifest goes with --download");
    }
    if (options.captions && !options.download) {
        BadUsage("--captions goes with --download");
    }
    if (!options.listFile.empty() && options.download) {
        BadUsage("--list is for a search without --download");
    }
    // Needed for a plain search as well, since unreadable answers are kept under this folder.
    // Checking now reports a wrong folder before the first request instead of after a search.
    CheckWritable(options.directory);
    return options;
}

// The terminal's width when standard error is a terminal that can redraw a line, asked at each redraw
// so that a resized window is followed; empty otherwise.
std::function<int()> ProgressBarColumns() {
    const char* term = std::getenv("TERM");
    // The test is on standard error, so sending standard output to a file does not turn the bar
    // off.
    if (::isatty(STDERR_FILENO) != 1 || term == nullptr || *term == '\0' ||
        std::string_view(term) == "dumb") {
        return {};
    }
    // Falls back to 80 columns when the terminal cannot be asked or reports a width of 0.
    return [] {
        winsize size{};
        return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
    };
}

}  // namespace

int main(int argc, char** argv) {
    // Stays outside the try block: bad usage ends the program inside ParseOptions with its own
    // status, 2.
    const Options options = ParseOptions(argc, argv);
    webutil::UseProxySetting(options.proxy);
    // Both results are declared outside the try block so that they outlive the objects made in it
    // and can be acted on after the cleanup.
    int status = kAllDone;
    int signal = 0;
    try {
        // These objects are destroyed in reverse order when the block ends, curl last. RunBatch
        // joins its search thread before it returns, so no search is still running by then.
        const webutil::CurlGlobal curl;
        const korvel::VipsGlobal vips(argv[0]);
        const korvel::SignalWatch signals;
        korvel::ConsoleWindow console(stdout, stderr, ProgressBarColumns());
        status = korvel::RunBatch(options, console, signals.token());
        // Has to be read here, while the watch still exists.
        signal = signals.received();
    } catch (const std::exception& error) {
        // Also catches what a search threw on the other thread: KeywordJob stores that exception
        // and raises it again in Finish, on this thread. The line that sets signal is then
        // skipped, so it stays 0 and the program returns 4 even if a SIGTERM had arrived.
        std::cerr << "korvel-collect: " << error.what() << "\n";
        status = kOwnError;
    }
    // Everything is cleaned up by now: the transfer, the files under way and the watch.
    if (signal == SIGTERM) {
        // Ending by the signal itself lets the parent process see a termination by SIGTERM, which
        // an exit status would not show. SIGINT is not treated this way: an interrupted batch
        // returns 130 below as an ordinary status.
        korvel::SignalWatch::EndBy(SIGTERM);
    }
    return status;
}
