/*
 * Gathers the glyphs that a PDF's words use into web fonts, has a separate builder program make
 * them, and writes the results as .woff files. A font is first registered by its key together with
 * its program, then each character code is placed in one of that font's variants; both steps
 * answer -1 where it can't be done. For writing, the web fonts that hold glyphs are shared out
 * among builder processes, each given a JSON request on standard input and answering with records
 * on standard output, which become files or reasons for a warning. One mutex guards the catalog's
 * lists and is free while builders run.
 */
#include "WebFonts.h"

#include "ErrorChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

// Handed to posix_spawn, so that the builder runs with the converter's own environment.
extern char** environ;

namespace {

// Guards builderOverride, which one thread may set while another asks for the path.
std::mutex builderMutex;
std::string builderOverride;

// The most bytes the builder may answer with, and the memory it may take.
constexpr std::size_t kMaxAnswerBytes = std::size_t{512} << 20;
// Counted per builder, of which a document may have up to eight at once; 3 << 30 is 3 GiB of
// address space for each.
constexpr rlim_t kBuilderMemory = rlim_t{3} << 30;

// Turns each three bytes into four digits of 6 bits: "Man" is 0x4D616E, split into 19, 22, 5 and
// 46, which gives "TWFu". The casts to unsigned char keep bytes from 0x80 up from being
// sign-extended into the bits of their neighbours.
void appendBase64(std::string& out, const std::string& bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    // One byte is left over: its 8 bits fill one digit and the top 2 bits of a second, and two '='
    // complete the group, so "M" gives "TQ==".
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        // Two bytes are left over: 16 bits need three digits, the last one padded with two zero
        // bits, so "Ma" gives "TWE=".
        const unsigned v =
            (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += kDigits[v >> 18];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += '=';
    }
}

// A JSON string of `text`, its bytes read as Latin-1 (a PDF's font name is bytes of no known encoding).
void appendJsonString(std::string& out, const std::string& text) {
    out += '"';
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\') {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    out += '"';
}

// Keeps six significant digits, so 0.123456789 is written as 0.123457. JSON has no notation for
// infinity or NaN, hence the 0 in their place.
void appendNumber(std::string& out, double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", std::isfinite(value) ? value : 0.0);
    out += buffer;
}

const char* kindName(FontProgramKind kind) {
    switch (kind) {
    case FontProgramKind::TrueType:
        return "truetype";
    case FontProgramKind::Cff:
        return "cff";
    case FontProgramKind::Type1:
        return "type1";
    case FontProgramKind::OpenType:
        return "opentype";
    }
    // Reached only with a value outside the cases above; the switch has no default, so that a
    // compiler can point out a kind added later.
    return "truetype";
}

// The builder's run: its answer on standard output, read while the request goes to its standard
// input, within the deadline. Empty `failure` when it ran to its end.
struct BuilderRun {
    std::string answer;
    std::string failure;
};

// Setting the descriptor to -1 makes a second call harmless and lets runBuilder tell from the
// value alone whether a pipe end is still open.
void closeIfOpen(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// One thread serves both pipes by polling. Sending the whole request before reading could lock up:
// the builder would stall on a full output pipe while this side stalls on a full input pipe. On
// failure the bytes received so far stay in `answer`, and the caller still uses the complete
// records in them.
BuilderRun runBuilder(const std::string& builder, const std::string& request, double seconds) {
    BuilderRun run;
    int input[2] = {-1, -1}, output[2] = {-1, -1};
    // Close-on-exec matters because several builders start side by side: one that inherited the
    // write end of another's input would keep that pipe open, and the other would wait for the end
    // of its request.
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        run.failure = std::strerror(errno);
        closeIfOpen(input[0]);
        closeIfOpen(input[1]);
        return run;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copies made as descriptors 0 and 1 don't carry the close-on-exec flag, so these two ends
    // survive into the builder.
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char* argv[] = {const_cast<char*>(builder.c_str()), nullptr};
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, builder.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The builder now has its own copies. If the write end of the output stayed open here, the
    // read below would not see end of file when the builder finishes.
    closeIfOpen(input[0]);
    closeIfOpen(output[1]);
    if (spawned != 0) {
        run.failure = std::string("could not start '") + builder + "': " + std::strerror(spawned);
        closeIfOpen(input[1]);
        closeIfOpen(output[0]);
        return run;
    }
    // The builder parses programs from the PDF: its memory is bounded, as is its time below.
    const rlimit memory{kBuilderMemory, kBuilderMemory};
    ::prlimit(child, RLIMIT_AS, &memory, nullptr);

    // A builder that ends before it has read the request makes the writes fail with EPIPE; the
    // signal that comes with them would end the converter, so this thread holds it back meanwhile.
    sigset_t pipeSignal, previousMask;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previousMask);
    ::fcntl(input[1], F_SETFL, O_NONBLOCK);
    // A fixed point on the steady clock, so that neither a slow trickle of data nor a change of
    // the system time extends the run.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    std::size_t sent = 0;
    char buffer[65536];
    // Goes on until the builder closes its output; the request may have been fully sent long
    // before.
    while (output[0] >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            // Rounded for the message, and at least 1: a limit of 0.2 seconds is reported as "1
            // second".
            const long long whole = std::max(1LL, std::llround(seconds));
            run.failure =
                "did not finish within " + std::to_string(whole) + (whole == 1 ? " second" : " seconds");
            break;
        }
        // Both revents start at 0. An interrupted poll, or the second entry when the input is
        // closed and only one is polled, therefore triggers no read or write below.
        pollfd fds[2] = {{output[0], POLLIN, 0}, {input[1], POLLOUT, 0}};
        // Waits at most a second at a time, then goes round to check the deadline again.
        const int count =
            ::poll(fds, input[1] >= 0 ? 2 : 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (count < 0 && errno != EINTR) {
            run.failure = std::strerror(errno);
            break;
        }
        // An error on the pipe also leads to the write, whose EPIPE then closes the input; without
        // that, poll would report the same error again at once, round after round.
        if (input[1] >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t wrote = ::write(input[1], request.data() + sent, request.size() - sent);
            if (wrote > 0) sent += static_cast<std::size_t>(wrote);
            // Closing after the last byte is what tells the builder that the request is complete.
            // Reading goes on after a failed write too, as the builder may already have answered.
            if ((wrote < 0 && errno != EAGAIN && errno != EINTR) || sent == request.size())
                closeIfOpen(input[1]);
        }
        if ((fds[0].revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            const ssize_t got = ::read(output[0], buffer, sizeof buffer);
            if (got > 0) {
                run.answer.append(buffer, static_cast<std::size_t>(got));
                if (run.answer.size() > kMaxAnswerBytes) {
                    run.failure = "answered with too many bytes";
                    break;
                }
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                closeIfOpen(output[0]);
            }
        }
    }
    // True only at a proper end of file; a timeout, a poll error or too long an answer leaves the
    // output open or a failure set.
    const bool ended = output[0] < 0 && run.failure.empty();
    closeIfOpen(input[1]);
    closeIfOpen(output[0]);
    const timespec now{0, 0};
    // Takes any SIGPIPE still pending from the writes above. Left pending, it would be delivered
    // as soon as the old mask is restored.
    while (sigtimedwait(&pipeSignal, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    // A run cut short has to be killed first, or the wait below could last as long as the builder
    // cares to run.
    if (!ended) ::kill(child, SIGKILL);
    int status = 0;
    // Collects the exit status so that no zombie process remains; a signal arriving meanwhile only
    // restarts the wait.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (ended && !(WIFEXITED(status) && WEXITSTATUS(status) == 0))
        run.failure = WIFSIGNALED(status) ? "was ended by signal " + std::to_string(WTERMSIG(status))
                                          : "failed with exit code " + std::to_string(WEXITSTATUS(status));
    return run;
}

} // namespace

// Gives the font's number, or -1 when its program can't be used. `read` runs once per key, unless
// it throws, and with the mutex held, so it must not call back into the catalog.
int WebFontCatalog::font(FontKey key, const std::function<std::optional<FontProgram>()>& read) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (const auto known = byKey_.find(key); known != byKey_.end())
        return fonts_[static_cast<std::size_t>(known->second)].program ? known->second : -1;
    std::optional<FontProgram> program = read();
    // Refuses a missing, empty or overlarge program, and one that would take the document's total
    // past its limit. Refused programs don't count towards that total, so a smaller font coming
    // later may still fit.
    const bool usable = program.has_value() && !program->bytes.empty() &&
                        program->bytes.size() <= kMaxProgramBytes &&
                        programBytes_ + program->bytes.size() <= kMaxDocumentProgramBytes;
    const int number = static_cast<int>(fonts_.size());
    // Refused fonts get an entry as well, without a program. This remembers the refusal, and the
    // test of `program` above turns it into -1 on later calls.
    fonts_.emplace_back();
    fonts_.back().key = key;
    if (usable) {
        programBytes_ += program->bytes.size();
        fonts_.back().program = std::move(program);
    }
    byKey_.emplace(key, number);
    return usable ? number : -1;
}

// Finds the web font that shows `code` of this font as `characters`, or -1. The first call for a
// code decides for good: a later call with the same characters gets the same answer, one with
// other characters gets -1. `settled`, if given, receives the advance recorded for the code, which
// can differ from the one passed in.
int WebFontCatalog::place(int font, std::uint32_t code, const std::u32string& characters, double advance,
                          double* settled) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (font < 0 || static_cast<std::size_t>(font) >= fonts_.size() || characters.empty() ||
        characters.size() > kMaxLigature)
        return -1;
    PdfFont& pdfFont = fonts_[static_cast<std::size_t>(font)];
    if (!pdfFont.program) return -1;
    if (const auto known = pdfFont.codes.find(code); known != pdfFont.codes.end()) {
        if (settled != nullptr) *settled = known->second.advance;
        return known->second.characters == characters ? known->second.webFont : -1;
    }
    const FontProgram& program = *pdfFont.program;
    // The program's own table comes first. For codes beyond it, an identity font uses the code
    // itself as glyph number, up to 0xFFFF.
    GlyphRef glyph;
    if (code < program.glyphs.size())
        glyph = program.glyphs[code];
    else if (program.identity && code <= 0xFFFF)
        glyph.id = static_cast<int>(code);
    // The program's advance takes precedence over the caller's, which serves only codes beyond the
    // table.
    if (code < program.advances.size()) advance = program.advances[code];
    // Glyph 0 is a font's "missing glyph" shape, so without a name there is nothing to show. The
    // refusal is recorded like any other outcome.
    if ((glyph.id <= 0 && glyph.name.empty()) || !std::isfinite(advance)) {
        pdfFont.codes.emplace(code, PdfFont::Code{characters, -1, 0});
        return -1;
    }
    int chosen = -1;
    // A web font shows one glyph per character sequence, so two codes for the same characters need
    // two variants: if codes 5 and 9 both mean "A", 5 goes into variant 0 and 9 into variant 1.
    // The first variant that lacks the characters and has room wins; the step past the last one
    // adds a new variant, within the limits.
    for (std::size_t v = 0; v <= pdfFont.variants.size() && v < kMaxVariants; ++v) {
        if (v == pdfFont.variants.size()) {
            if (webFonts_.size() >= kMaxWebFonts) break;
            WebFont added;
            added.font = font;
            added.variant = static_cast<int>(v);
            webFonts_.push_back(std::move(added));
            pdfFont.variants.push_back(static_cast<int>(webFonts_.size() - 1));
        }
        // Taken only after a possible push_back, which may move the list's elements and would
        // leave an earlier reference dangling.
        WebFont& candidate = webFonts_[static_cast<std::size_t>(pdfFont.variants[v])];
        if (candidate.characters.count(characters) == 0 && candidate.glyphs.size() < kMaxGlyphs) {
            chosen = pdfFont.variants[v];
            candidate.characters.emplace(characters, code);
            candidate.glyphs.push_back({characters, glyph, advance});
            break;
        }
    }
    pdfFont.codes.emplace(code, PdfFont::Code{characters, chosen, advance});
    if (settled != nullptr) *settled = advance;
    return chosen;
}

// Font 12 gives "font12.woff"; with generation 3 and variant 2 it is "font12-3v2.woff". The name
// has no spaces, which the builder's answer relies on to separate its fields. A number outside the
// list throws std::out_of_range.
std::string WebFontCatalog::fileName(int webFont) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const WebFont& web = webFonts_.at(static_cast<std::size_t>(webFont));
    const FontKey& key = fonts_[static_cast<std::size_t>(web.font)].key;
    std::string name = "font" + std::to_string(key.num);
    if (key.gen != 0) name += "-" + std::to_string(key.gen);
    if (web.variant != 0) name += "v" + std::to_string(web.variant);
    return name + ".woff";
}

std::vector<int> WebFontCatalog::shownWebFonts() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<int> shown;
    for (std::size_t i = 0; i < webFonts_.size(); ++i)
        if (!webFonts_[i].glyphs.empty()) shown.push_back(static_cast<int>(i));
    return shown;
}

// Takes no lock itself, since both calls lock the mutex and std::mutex can't be locked twice by
// one thread.
std::string WebFontCatalog::builderRequest(std::vector<int>& webFonts) const {
    webFonts = shownWebFonts();
    return requestFor(webFonts);
}

std::string WebFontCatalog::requestFor(const std::vector<int>& webFonts) const {
    // Names are collected before locking because fileName locks the same mutex.
    std::vector<std::string> names;
    for (const int web : webFonts)
        names.push_back(fileName(web));
    std::lock_guard<std::mutex> lock(mutex_);
    std::string request = "{\"fonts\": [";
    for (std::size_t i = 0; i < webFonts.size(); ++i) {
        const WebFont& web = webFonts_[static_cast<std::size_t>(webFonts[i])];
        // The program is there for sure: place adds web fonts only for fonts that have one.
        const FontProgram& program = *fonts_[static_cast<std::size_t>(web.font)].program;
        if (i > 0) request += ",";
        request += "\n{\"name\": ";
        appendJsonString(request, names[i]);
        request += ", \"kind\": \"";
        request += kindName(program.kind);
        request += "\", \"family\": ";
        appendJsonString(request, program.family);
        request += ", \"ascent\": ";
        appendNumber(request, program.ascent);
        request += ", \"descent\": ";
        appendNumber(request, program.descent);
        // The glyphs, then the space as an empty glyph without advance.
        request += ", \"glyphs\": [";
        for (const Glyph& glyph : web.glyphs) {
            request += '[';
            // A single character is written as a plain number, a ligature as a list: "fi" becomes
            // [102, 105].
            if (glyph.characters.size() == 1) {
                request += std::to_string(glyph.characters[0]);
            } else {
                request += '[';
                for (std::size_t c = 0; c < glyph.characters.size(); ++c)
                    request += (c > 0 ? ", " : "") + std::to_string(glyph.characters[c]);
                request += ']';
            }
            request += ", ";
            // A glyph goes by its number where it has one, otherwise by its name as a string, so
            // the two stay distinguishable by JSON type.
            if (glyph.ref.id >= 0)
                request += std::to_string(glyph.ref.id);
            else
                appendJsonString(request, glyph.ref.name);
            request += ", ";
            appendNumber(request, glyph.advance);
            request += "], ";
        }
        // Each glyph above ends with a comma, so this last entry also closes the list properly.
        // Base64 digits need no JSON escaping and are appended directly.
        request += "[32, null, 0]], \"program\": \"";
        appendBase64(request, program.bytes);
        request += "\"}";
    }
    request += "]}\n";
    return request;
}

namespace {

// Writes the fonts of one builder's answer that its request asked for (`names`) into `folder`: per
// web font "ok <name> <bytes>\n" and the font's bytes, or "error <name> <reason>\n". `reasons`
// gets an empty reason for every font written and the reason of every one that was not.
void takeAnswer(const std::string& answer, const std::vector<std::string>& names, const OutputFolder& folder,
                std::map<std::string, std::string>& reasons) {
    std::size_t at = 0;
    while (at < answer.size()) {
        const std::size_t end = answer.find('\n', at);
        // A header without its newline was cut off, and nothing after it can be used.
        if (end == std::string::npos) break;
        const std::string line = answer.substr(at, end - at);
        at = end + 1;
        const std::size_t space = line.find(' ');
        const std::size_t second = space == std::string::npos ? space : line.find(' ', space + 1);
        if (second == std::string::npos) break;
        const std::string verdict = line.substr(0, space), name = line.substr(space + 1, second - space - 1);
        const std::string rest = line.substr(second + 1);
        const bool asked = std::find(names.begin(), names.end(), name) != names.end();
        if (verdict == "error") {
            if (asked) reasons[name] = rest.empty() ? std::string("no reason given") : rest;
            continue;
        }
        // Without a valid size there is no telling where the next record starts, so reading stops
        // and the fonts already taken are kept. Twelve digits at most also keep std::stoull from
        // overflowing.
        if (verdict != "ok" || rest.empty() || rest.find_first_not_of("0123456789") != std::string::npos ||
            rest.size() > 12)
            break;
        const std::size_t size = std::stoull(rest);
        // The answer ends inside this font, which is then not written at all; its name gets no
        // reason here.
        if (size > answer.size() - at) break;
        // Only names the request asked for become files, each once.
        if (asked && reasons.count(name) == 0) {
            std::FILE* file = folder.createFile(name);
            bool whole = file != nullptr && std::fwrite(answer.data() + at, 1, size, file) == size;
            const int error = errno;
            // Buffered bytes may fail to reach the disk only at this point, so closing counts
            // towards success. fclose stands first in the condition so that the file is closed
            // after a short write too.
            if (file != nullptr) whole = std::fclose(file) == 0 && whole;
            reasons[name] =
                whole ? std::string() : std::string("couldn't write the file: ") + std::strerror(error);
        }
        // Skips the font's bytes even if nothing was written, to land on the next header.
        at += size;
    }
}

} // namespace

// Returns how many fonts were written. Each of the others is reported in a warning, or all of them
// in a single one if no builder delivered anything.
int WebFontCatalog::write(const OutputFolder& folder, const std::string& builder, double seconds) const {
    const std::vector<int> webFonts = shownWebFonts();
    if (webFonts.empty()) return 0;
    if (!(seconds > 0)) {
        // A minute, and more for a document of large programs, but well within the two minutes after
        // its last page that the conversion run waits for a worker before taking it for hung.
        std::lock_guard<std::mutex> lock(mutex_);
        // Ten seconds for each whole MiB of programs: 2 MiB give 80 seconds, 3 MiB or more the
        // full 90.
        seconds = std::min(90.0, 60.0 + 10.0 * static_cast<double>(programBytes_ >> 20));
    }

    // The fonts go to a few builders side by side, each with programs of about as many bytes as
    // the others, and at least kFontsPerBuilder fonts for what a builder takes to start.
    constexpr std::size_t kFontsPerBuilder = 4;
    // hardware_concurrency may return 0 when the number is unknown.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    // Ten fonts on eight cores get 10 / 4 = 2 builders; three fonts give 0, raised to 1.
    const std::size_t builders =
        std::clamp<std::size_t>(webFonts.size() / kFontsPerBuilder, 1, std::min<std::size_t>(cores, 8));
    std::vector<std::vector<int>> groups(builders);
    {
        std::vector<std::pair<std::size_t, int>> bySize;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const int web : webFonts)
                bySize.emplace_back(
                    fonts_[static_cast<std::size_t>(webFonts_[static_cast<std::size_t>(web)].font)]
                        .program->bytes.size(),
                    web);
        }
        // Largest first, each to the builder with the least load so far: sizes 50, 30, 20 and 10
        // for two builders end up as 50 + 10 and 30 + 20. Variants of one font count its program
        // each time, as every one of them carries it in the request.
        std::stable_sort(bySize.begin(), bySize.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<std::size_t> load(builders, 0);
        for (const auto& [size, web] : bySize) {
            const std::size_t lightest =
                static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
            // The extra 1 keeps every load above 0 once a font is assigned, so each builder gets a
            // font before one gets a second.
            load[lightest] += size + 1;
            groups[lightest].push_back(web);
        }
        for (std::vector<int>& group : groups)
            std::sort(group.begin(), group.end());
    }
    std::vector<std::string> requests;
    for (const std::vector<int>& group : groups)
        requests.push_back(requestFor(group));
    // Sized before any thread starts, since each thread writes its own element through a reference
    // and the vector must not move.
    std::vector<BuilderRun> runs(builders);
    {
        std::vector<std::thread> threads;
        for (std::size_t i = 1; i < builders; ++i) {
            try {
                threads.emplace_back([&, i] { runs[i] = runBuilder(builder, requests[i], seconds); });
            } catch (const std::system_error&) {
                // If the system gives no further thread, this builder runs here and now, and the
                // remaining ones wait for it.
                runs[i] = runBuilder(builder, requests[i], seconds);
            }
        }
        // The calling thread takes the first group itself; after the joins all runs can be read
        // without a lock.
        runs[0] = runBuilder(builder, requests[0], seconds);
        for (std::thread& thread : threads)
            thread.join();
    }

    std::map<std::string, std::string> reasons;
    std::vector<std::string> failures(builders);
    for (std::size_t i = 0; i < builders; ++i) {
        std::vector<std::string> names;
        for (const int web : groups[i])
            names.push_back(fileName(web));
        // Done even for a failed run, so that fonts completed before a timeout or crash are still
        // used.
        takeAnswer(runs[i].answer, names, folder, reasons);
        // Meant for fonts of this group without a reason of their own, including those that a
        // builder with a clean exit left out.
        failures[i] = runs[i].failure.empty() ? std::string("the font builder gave no answer")
                                              : "the font builder " + runs[i].failure;
    }
    // Builders that made nothing at all are one message for the document.
    if (reasons.empty()) {
        reportError(ErrorCategory::Warning, "Couldn't make the document's web fonts (" + failures[0] +
                                                "); its text shows in similar fonts");
        return 0;
    }
    int written = 0;
    for (std::size_t i = 0; i < builders; ++i)
        for (const int web : groups[i]) {
            const std::string name = fileName(web);
            const auto reason = reasons.find(name);
            if (reason != reasons.end() && reason->second.empty()) {
                ++written;
                continue;
            }
            std::string family;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                family = fonts_[static_cast<std::size_t>(webFonts_[static_cast<std::size_t>(web)].font)]
                             .program->family;
            }
            // The name's encoding is unknown, so anything but printable ASCII becomes '?' in the
            // message.
            for (char& c : family)
                if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
            reportError(ErrorCategory::Warning, "Couldn't make the web font '" + name + "' of font '" +
                                                    family + "' (" +
                                                    (reason != reasons.end() ? reason->second : failures[i]) +
                                                    "); its text shows in a similar font");
        }
    return written;
}

// The path set by setFontBuilder if there is one, otherwise the builder in the directory of the
// running program.
std::string fontBuilderPath() {
    {
        std::lock_guard<std::mutex> lock(builderMutex);
        if (!builderOverride.empty()) return builderOverride;
    }
    char self[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0) return "corvaset-fonts";
    std::string path(self, static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/') + 1) + "corvaset-fonts";
}

// An empty path brings back the default beside the running program. Conversions that have already
// asked for the path keep the one they got.
void setFontBuilder(const std::string& path) {
    std::lock_guard<std::mutex> lock(builderMutex);
    builderOverride = path;
}
