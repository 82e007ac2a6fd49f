#include "PdfEngine.h"

#include "EngineMessages.h"

#include <poppler/Error.h>
#include <poppler/ErrorCodes.h>
#include <poppler/GfxFont.h>
#include <poppler/GfxState.h>
#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/SplashOutputDev.h>
#include <poppler/Stream.h>
#include <poppler/TextOutputDev.h>
#include <poppler/goo/GooString.h>
#include <poppler/goo/gfile.h>
#include <poppler/splash/SplashBitmap.h>
#include <poppler/splash/SplashTypes.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

// ---------------------------------------------------------------- configuration and messages

namespace {

EngineSettings liveSettings;
bool configAlive = false;

// Engine categories in the error channel's order (see EngineMessages.h).
int categoryIndex(::ErrorCategory category) {
    switch (category) {
    case errSyntaxWarning:
        return 0;
    case errSyntaxError:
        return 1;
    case errConfig:
        return 2;
    case errCommandLine:
        return 3;
    case errIO:
        return 4;
    case errNotAllowed:
        return 5;
    case errUnimplemented:
        return 6;
    case errInternal:
        return 7;
    }
    return 7;
}

void routeEngineMessage(::ErrorCategory category, Goffset offset, const char* message) {
    reportCategorizedError(categoryIndex(category), static_cast<long long>(offset), message);
}

void reportConfigError(const std::string& message) {
    reportCategorizedError(categoryIndex(errConfig), -1, message.c_str());
}

// ---- reading files
//
// A FIFO blocks whoever opens or reads it until some other process writes into it, a device such as
// /dev/zero never ends, and opening some devices does something. Files are therefore read only when
// they are regular files: the name is looked at before it is opened, the descriptor once it is open
// (without blocking), so that nothing swapped in between is read either.

// The reason a file cannot be read that the system has no error number for.
constexpr const char* kNotRegularFile = "Not a regular file";

// Opens `path` (following links) for reading when it is a regular file. Returns the descriptor, or
// -1 with `reason` set to why not (the system's text for an error number, or kNotRegularFile).
int openRegularFile(const std::string& path, std::string& reason) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        reason = std::strerror(errno);
        return -1;
    }
    if (!S_ISREG(status.st_mode)) {
        reason = kNotRegularFile;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        reason = std::strerror(errno);
        return -1;
    }
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        reason = kNotRegularFile;
        return -1;
    }
    // Reads of a regular file never wait anyway; the flag only mattered for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The most bytes a configuration file may hold; a few lines of commands take far less.
constexpr std::size_t kMaxConfigBytes = 1 << 20;

enum class ConfigRead {
    Read,      // read and applied
    Missing,   // cannot be opened (missing, no permission)
    Unreadable // there, but not a regular file or too large: `reason` says which
};

// Reads the whole of a configuration file into `text`, at most kMaxConfigBytes.
ConfigRead readConfigText(const std::string& path, std::string& text, std::string& reason) {
    const int fd = openRegularFile(path, reason);
    if (fd < 0) return reason == kNotRegularFile ? ConfigRead::Unreadable : ConfigRead::Missing;
    text.clear();
    char buffer[16384];
    ConfigRead result = ConfigRead::Read;
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            reason = std::strerror(errno);
            result = ConfigRead::Unreadable;
            break;
        }
        if (got == 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > kMaxConfigBytes) {
            reason = "Larger than " + std::to_string(kMaxConfigBytes >> 20) + " MB";
            result = ConfigRead::Unreadable;
            break;
        }
    }
    ::close(fd);
    if (result != ConfigRead::Read) text.clear();
    return result;
}

ConfigRead readConfigFile(const std::string& path, EngineSettings& settings, std::string& reason) {
    std::string text;
    const ConfigRead read = readConfigText(path, text, reason);
    if (read != ConfigRead::Read) return read;
    std::istringstream file(text);
    std::string line;
    int lineNumber = 0;
    while (std::getline(file, line)) {
        ++lineNumber;
        const std::size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string command, value, extra;
        if (!(words >> command)) continue;
        bool* target = nullptr;
        if (command == "antialias")
            target = &settings.antialias;
        else if (command == "vectorAntialias")
            target = &settings.vectorAntialias;
        else
            continue;
        words >> value;
        const bool extraWords = static_cast<bool>(words >> extra);
        if ((value == "yes" || value == "no") && !extraWords)
            *target = value == "yes";
        else
            reportConfigError("Bad '" + command + "' config file command (" + path + ":" +
                              std::to_string(lineNumber) + ")");
    }
    return ConfigRead::Read;
}

// Reads one file of the lookup; true when it was read. A file that is there but cannot be read is
// reported and passed over; a missing one only when `named` (the user named it).
bool tryConfigFile(const std::string& path, EngineSettings& settings, bool named) {
    std::string reason;
    switch (readConfigFile(path, settings, reason)) {
    case ConfigRead::Read:
        return true;
    case ConfigRead::Missing:
        if (named) reportConfigError("Couldn't open config file '" + path + "'");
        return false;
    case ConfigRead::Unreadable:
        reportConfigError("Couldn't open config file '" + path + "': " + reason);
        return false;
    }
    return false;
}

EngineSettings loadSettings(const std::string& configFile) {
    EngineSettings settings;
    if (!configFile.empty() && tryConfigFile(configFile, settings, true)) return settings;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        if (tryConfigFile(std::string(home) + "/.xpdfrc", settings, false)) return settings;
    }
    tryConfigFile("/etc/xpdfrc", settings, false);
    return settings;
}

} // namespace

EngineConfig::EngineConfig(const std::string& configFile, bool quiet) {
    previousQuiet_ = engineChannelQuiet();
    setEngineChannelQuiet(quiet);
    setErrorCallback(routeEngineMessage);
    globalParams = std::make_unique<GlobalParams>();
    globalParams->setErrQuiet(quiet);
    globalParams->setTextEncoding("UTF-8");
    settings_ = loadSettings(configFile);
    liveSettings = settings_;
    configAlive = true;
}

EngineConfig::~EngineConfig() {
    globalParams.reset();
    configAlive = false;
    liveSettings = EngineSettings();
    setErrorCallback(nullptr);
    setEngineChannelQuiet(previousQuiet_);
}

EngineSettings EngineConfig::current() {
    return configAlive ? liveSettings : EngineSettings();
}

// ---------------------------------------------------------------- documents

namespace {

// The engine's stream over an open file, under the file's name, as the engine makes it when it opens
// a file by its name.
class NamedFileStream : public FileStream {
  public:
    NamedFileStream(GooFile* open, const std::string& name)
        : FileStream(open, 0, false, open->size(), Object(objNull)), name_(name) {}

    GooString* getFileName() override { return &name_; }

  private:
    GooString name_;
};

} // namespace

struct PdfDocument::Impl {
    std::unique_ptr<GooFile> file; // the document's file; the document reads it until it goes
    std::unique_ptr<PDFDoc> doc;
    bool ok = false;
    OpenFailure failure = OpenFailure::Damaged;

    Page* page(int number) const {
        if (!ok || number < 1 || number > doc->getNumPages()) return nullptr;
        return doc->getPage(number);
    }
};

PdfDocument::PdfDocument(const std::string& path, const std::optional<std::string>& ownerPassword,
                         const std::optional<std::string>& userPassword)
    : impl_(std::make_unique<Impl>()) {
    std::optional<GooString> owner, user;
    if (ownerPassword) owner.emplace(*ownerPassword);
    if (userPassword) user.emplace(*userPassword);
    // The file is opened here rather than by the engine, which would wait forever on a FIFO and take
    // a device for an empty document.
    std::string reason;
    const int fd = openRegularFile(path, reason);
    if (fd < 0) {
        reportCategorizedError(categoryIndex(errIO), -1,
                               ("Couldn't open file '" + path + "': " + reason + ".").c_str());
        impl_->doc = PDFDoc::ErrorPDFDoc(errOpenFile, std::make_unique<GooString>(path));
        return;
    }
    impl_->file = GooFile::open(fd); // takes the descriptor
    // The document owns the stream; the stream only reads the file, which outlives the document.
    impl_->doc = std::make_unique<PDFDoc>(new NamedFileStream(impl_->file.get(), path), owner, user);
    impl_->ok = impl_->doc->isOk();
    if (!impl_->ok && impl_->doc->getErrorCode() == errEncrypted)
        impl_->failure = owner || user ? OpenFailure::WrongPassword : OpenFailure::NeedsPassword;
    // A damaged page tree (a /Count beyond the file's objects, no /Kids) leaves the engine with no
    // pages to show; converting nothing and calling that a success would hide the damage. The count
    // comes from /Count, so a tree whose walk never reaches a page (its kids loop back to it) has
    // pages in name only: the engine finds its pages in tree order, so without a first page it
    // finds none.
    if (impl_->ok && (impl_->doc->getNumPages() < 1 || impl_->doc->getPage(1) == nullptr)) {
        reportCategorizedError(categoryIndex(errSyntaxError), -1, "Document has no pages");
        impl_->ok = false;
    }
}

PdfDocument::~PdfDocument() = default;

bool PdfDocument::ok() const {
    return impl_->ok;
}

OpenFailure PdfDocument::openFailure() const {
    return impl_->failure;
}

int PdfDocument::pageCount() const {
    return ok() ? impl_->doc->getNumPages() : 0;
}

bool PdfDocument::copyPermitted() const {
    return ok() && impl_->doc->okToCopy();
}

double PdfDocument::cropWidth(int page) const {
    const Page* p = impl_->page(page);
    return p ? p->getCropWidth() : 0.0;
}

double PdfDocument::cropHeight(int page) const {
    const Page* p = impl_->page(page);
    return p ? p->getCropHeight() : 0.0;
}

int PdfDocument::rotation(int page) const {
    const Page* p = impl_->page(page);
    return p ? p->getRotate() : 0;
}

// ---------------------------------------------------------------- text layout

namespace {

// ---- reading order of right-to-left text

enum class Bidi { Left, Right, Number, Mark, Neutral };

constexpr std::uint32_t kRightToLeftEmbedding = 0x202B;
constexpr std::uint32_t kPopDirectionalFormatting = 0x202C;

// A coarse bidirectional class: enough to tell right-to-left letters, left-to-right letters, digits,
// combining marks of the right-to-left scripts and everything else apart.
Bidi bidiClass(std::uint32_t u) {
    if ((u >= '0' && u <= '9') || (u >= 0x0660 && u <= 0x0669) || (u >= 0x06F0 && u <= 0x06F9))
        return Bidi::Number;
    if ((u >= 0x0591 && u <= 0x05BD) || u == 0x05BF || u == 0x05C1 || u == 0x05C2 || u == 0x05C4 ||
        u == 0x05C5 || u == 0x05C7 || (u >= 0x0610 && u <= 0x061A) || (u >= 0x064B && u <= 0x065F) ||
        u == 0x0670 || (u >= 0x06D6 && u <= 0x06DC) || (u >= 0x06DF && u <= 0x06E4) || u == 0x06E7 ||
        u == 0x06E8 || (u >= 0x06EA && u <= 0x06ED) || (u >= 0x08D3 && u <= 0x08FF))
        return Bidi::Mark;
    if ((u >= 0x0590 && u <= 0x08FF) || (u >= 0xFB1D && u <= 0xFDFF) || (u >= 0xFE70 && u <= 0xFEFC) ||
        (u >= 0x10800 && u <= 0x10FFF) || (u >= 0x1E800 && u <= 0x1EFFF))
        return Bidi::Right;
    const bool latinLetter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == 0xAA || u == 0xB5 ||
                             u == 0xBA || (u >= 0xC0 && u <= 0x24F && u != 0xD7 && u != 0xF7);
    const bool otherLetter = u >= 0x250 && !(u >= 0x2000 && u <= 0x2BFF) && !(u >= 0x3000 && u <= 0x303F) &&
                             !(u >= 0xFE00 && u <= 0xFE6F) && !(u >= 0xFF00 && u <= 0xFF20);
    return latinLetter || otherLetter ? Bidi::Left : Bidi::Neutral;
}

bool hasRightToLeft(const std::vector<std::uint32_t>& chars) {
    return std::any_of(chars.begin(), chars.end(),
                       [](std::uint32_t u) { return bidiClass(u) == Bidi::Right; });
}

constexpr int kInvisibleRenderMode = 3;

// What the glyphs of one word share in the page HTML: a run has one font, size, colour and vertical
// alignment, and the invisible flag belongs to the word.
struct GlyphStyle {
    const GfxFont* font = nullptr;
    Ref fontId = Ref::INVALID();
    double size = 0;
    GfxRGB colour = {0, 0, 0};
    bool invisible = false;
    int rotation = 0;  // as the engine gives it to a word: 0 to 3, quarter turns clockwise
    double across = 0; // the baseline's device coordinate across the writing direction
};

// A glyph more than this many points off the previous glyph's baseline starts a new word; the
// engine starts one at the same distance, and a raised mark sits well beyond it.
constexpr double kBaselineStep = 0.5;

GlyphStyle glyphStyle(GfxState* state, double x, double y) {
    GlyphStyle style;
    const std::shared_ptr<GfxFont>& font = state->getFont();
    style.font = font.get();
    if (font) style.fontId = *font->getID();
    style.size = state->getTransformedFontSize();
    // The engine colours a word in stroke mode with the stroke colour, otherwise with the fill colour.
    if ((state->getRender() & 3) == 1)
        state->getStrokeRGB(&style.colour);
    else
        state->getFillRGB(&style.colour);
    style.invisible = state->getRender() == kInvisibleRenderMode;

    double m11 = 0, m12 = 0, m21 = 0, m22 = 0;
    state->getFontTransMat(&m11, &m12, &m21, &m22);
    if (std::fabs(m11 * m22) > std::fabs(m12 * m21))
        style.rotation = m11 > 0 || m22 < 0 ? 0 : 2;
    else
        style.rotation = m21 > 0 ? 1 : 3;
    double deviceX = 0, deviceY = 0;
    state->transform(x, y, &deviceX, &deviceY);
    // Vertical writing runs down a column: its glyphs share the column's axis instead.
    const bool vertical = font && font->getWMode() == 1;
    style.across = ((style.rotation % 2 == 0) != vertical) ? deviceY : deviceX;
    return style;
}

bool sameWordStyle(const GlyphStyle& a, const GlyphStyle& b) {
    const bool sameFont = a.font == b.font || (a.fontId != Ref::INVALID() && a.fontId == b.fontId);
    return sameFont && a.size == b.size && a.colour.r == b.colour.r && a.colour.g == b.colour.g &&
           a.colour.b == b.colour.b && a.invisible == b.invisible && a.rotation == b.rotation &&
           std::fabs(a.across - b.across) <= kBaselineStep;
}

// ---- accents the engine puts on their letter

// The spacing accents that the engine, finding one over a letter or digit, turns into the matching
// combining mark (U+0300 to U+030C, U+0327) after that letter, in the same word: grave, dieresis,
// macron, acute, cedilla, circumflex, caron, breve, dot, ring, tilde and double acute.
constexpr Unicode kCombiningAccents[] = {0x0060, 0x00A8, 0x00AF, 0x00B4, 0x00B8, 0x02C6,
                                         0x02C7, 0x02D8, 0x02D9, 0x02DA, 0x02DC, 0x02DD};

bool isCombiningAccent(Unicode u) {
    return std::find(std::begin(kCombiningAccents), std::end(kCombiningAccents), u) !=
           std::end(kCombiningAccents);
}

// Letters and digits that the engine takes for the base of an accent: Latin, Greek and Cyrillic
// letters, digits, the mathematical letters and digits, and letters of the right-to-left scripts.
// The engine's own class is wider; where it takes a character that this one does not, the accent
// stays a word of its own, as it was before the combining was kept.
bool isAccentBase(Unicode u) {
    if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) return true;
    if (u >= 0xC0 && u <= 0x24F) return u != 0xD7 && u != 0xF7;
    if (u >= 0x386 && u <= 0x3FF) return u != 0x387 && u != 0x3F6;
    if (u >= 0x400 && u <= 0x52F) return !(u >= 0x482 && u <= 0x489);
    if (u >= 0x1E00 && u <= 0x1EFF) return true;
    if (u >= 0x1D400 && u <= 0x1D7FF) return true;
    return bidiClass(u) == Bidi::Right;
}

// The characters the engine takes for white space: they end its word.
bool isEngineSpace(Unicode u) {
    constexpr Unicode kSpaces[] = {0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0,
                                   0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007,
                                   0x2008, 0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    return std::find(std::begin(kSpaces), std::end(kSpaces), u) != std::end(kSpaces);
}

// What the engine multiplies the transformed font size by for the glyphs of `font`: 1, and for a
// Type 3 font its guess at the font's units (from the width of its "m", of another letter or of any
// glyph, and its font matrix).
double engineSizeFactor(const GfxFont* font) {
    double factor = 1;
    if (font == nullptr || font->getType() != fontType3) return factor;
    const auto& type3 = static_cast<const Gfx8BitFont&>(*font);
    int mCode = -1, letterCode = -1, anyCode = -1;
    for (int code = 0; code < 256; ++code) {
        const char* name = type3.getCharName(code);
        const bool oneChar = name != nullptr && name[0] != '\0' && name[1] == '\0';
        if (oneChar && name[0] == 'm') mCode = code;
        if (letterCode < 0 && oneChar &&
            ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
            letterCode = code;
        if (anyCode < 0 && name != nullptr && type3.getWidth(static_cast<unsigned char>(code)) > 0)
            anyCode = code;
    }
    auto width = [&type3](int code) {
        return code < 0 ? 0.0 : type3.getWidth(static_cast<unsigned char>(code));
    };
    if (width(mCode) > 0)
        factor *= width(mCode) / 0.6;
    else if (width(letterCode) > 0)
        factor *= width(letterCode) / 0.5;
    else if (width(anyCode) > 0)
        factor *= width(anyCode) / 0.5;
    const double* matrix = font->getFontMatrix();
    if (matrix[0] != 0) factor *= std::fabs(matrix[3] / matrix[0]);
    return factor;
}

// The rotation the engine gives a word that starts with a glyph in this state: quarter turns of the
// glyph's transformation (including a Type 3 font's matrix), one more for vertical writing.
int engineRotation(GfxState* state) {
    double m[4] = {0, 0, 0, 0};
    state->getFontTransMat(&m[0], &m[1], &m[2], &m[3]);
    const std::shared_ptr<GfxFont>& font = state->getFont();
    if (font && font->getType() == fontType3) {
        const double* f = font->getFontMatrix();
        const double t[4] = {f[0] * m[0] + f[1] * m[2], f[0] * m[1] + f[1] * m[3], f[2] * m[0] + f[3] * m[2],
                             f[2] * m[1] + f[3] * m[3]};
        std::copy(std::begin(t), std::end(t), std::begin(m));
    }
    int rotation = 0;
    if (std::fabs(m[0] * m[3]) > std::fabs(m[1] * m[2]))
        rotation = m[0] > 0 || m[3] < 0 ? 0 : 2;
    else
        rotation = m[2] > 0 ? 1 : 3;
    if (font && font->getWMode() == 1) rotation = (rotation + 1) & 3;
    return rotation;
}

// One glyph as the engine's text page receives it: where it starts and how far it advances in device
// space, less character and word spacing, and whether the page keeps it at all.
struct EngineGlyph {
    bool kept = false;  // inside the page and under the limit of tiny glyphs: the engine looks at it
    bool space = false; // a single white space character: it ends the engine's word
    int length = 0;     // Unicode values
    Unicode first = 0, last = 0;
    double x = 0, y = 0, dx = 0, dy = 0;
    double size = 0;   // the engine's font size
    double height = 0; // the font's ascent less its descent, times the size
    int rotation = 0;  // of a word that starts with it
    bool vertical = false;
};

// Compares a glyph the way the engine does when it decides whether an accent and a letter side by
// side are one letter with its mark: the two overlap along the writing direction (their middles less
// than 0.3 times the letter's advance apart) and stand on nearly the same baseline (less than 0.4
// times the height of the letter's word apart). The word ending in the letter or accent is given by
// its last glyph; its baseline and height are taken as that glyph's own, which the engine's word has
// too, as its glyphs share font, size and baseline.
class AccentMatcher {
  public:
    void startPage() {
        tail_ = Tail();
        tinyGlyphs_ = 0;
        sizedFont_.reset();
    }

    // The glyph as the engine receives it (counting tiny glyphs as the engine does).
    EngineGlyph measure(GfxState* state, double x, double y, double dx, double dy, CharCode code,
                        const Unicode* u, int uLen) {
        EngineGlyph glyph;
        double spacing = state->getCharSpace();
        if (code == 0x20) spacing += state->getWordSpace();
        double sx = 0, sy = 0;
        state->textTransformDelta(spacing * state->getHorizScaling(), 0, &sx, &sy);
        state->transformDelta(dx - sx, dy - sy, &glyph.dx, &glyph.dy);
        state->transform(x, y, &glyph.x, &glyph.y);
        const bool onPage =
            !(glyph.x + glyph.dx < 0 || glyph.x > state->getPageWidth() || glyph.y + glyph.dy < 0 ||
              glyph.y > state->getPageHeight() || std::isnan(glyph.x) || std::isnan(glyph.y) ||
              std::isnan(glyph.dx) || std::isnan(glyph.dy));
        glyph.kept =
            onPage && !(std::fabs(glyph.dx) < 3 && std::fabs(glyph.dy) < 3 && ++tinyGlyphs_ > kTinyGlyphs);
        glyph.length = u != nullptr ? std::max(uLen, 0) : 0;
        if (glyph.length > 0) {
            glyph.first = u[0];
            glyph.last = u[glyph.length - 1];
        }
        glyph.space = glyph.length == 1 && isEngineSpace(glyph.first);
        const std::shared_ptr<GfxFont>& font = state->getFont();
        if (font != sizedFont_) {
            sizedFont_ = font;
            sizeFactor_ = engineSizeFactor(font.get());
        }
        glyph.size = state->getTransformedFontSize() * sizeFactor_;
        glyph.height = font ? (font->getAscent() - font->getDescent()) * glyph.size : 1.3 * glyph.size;
        glyph.rotation = engineRotation(state);
        glyph.vertical = font && font->getWMode() == 1;
        return glyph;
    }

    // Whether the engine puts the glyph on the glyph before it as an accent.
    bool combines(const EngineGlyph& glyph) const {
        if (!tail_.open || !glyph.kept || glyph.length != 1 || glyph.vertical || tail_.vertical) return false;
        const bool along = tail_.rotation % 2 == 0;
        const double middle = along ? glyph.x + glyph.dx / 2 : glyph.y + glyph.dy / 2;
        const double base = along ? glyph.y : glyph.x;
        const double tailMiddle = (tail_.start + tail_.end) / 2;
        if (isCombiningAccent(glyph.first) && isAccentBase(tail_.last))
            return std::fabs(middle - tailMiddle) < std::fabs(tail_.end - tail_.start) * kMiddleShare &&
                   std::fabs(base - tail_.base) < tail_.height * kBaselineShare;
        if (isCombiningAccent(tail_.last) && isAccentBase(glyph.first))
            return std::fabs(middle - tailMiddle) < std::fabs((along ? glyph.dx : glyph.dy) * kMiddleShare) &&
                   std::fabs(base - tail_.base) < glyph.height * kBaselineShare;
        return false;
    }

    // Follows the engine's word past the glyph: `combined` when it went onto the glyph before it.
    void follow(const EngineGlyph& glyph, bool combined) {
        if (!glyph.kept || (glyph.length == 1 && glyph.first == 0)) return; // the word stays as it was
        if (glyph.space || glyph.length == 0 || combined) {
            // A word ending in a combining mark takes no further accent either.
            tail_.open = false;
            return;
        }
        double x = glyph.x, y = glyph.y, dx = glyph.dx, dy = glyph.dy;
        const int rotation = glyph.rotation;
        if ((rotation == 0 && dx < 0) || (rotation == 1 && dy < 0) || (rotation == 2 && dx > 0) ||
            (rotation == 3 && dy > 0)) {
            // The engine turns a glyph drawn against the writing direction round.
            x += dx;
            y += dy;
            dx = -dx;
            dy = -dy;
        }
        const bool along = rotation % 2 == 0;
        const double position = along ? x : y, advance = along ? dx : dy;
        tail_.open = true;
        tail_.last = glyph.last;
        tail_.rotation = rotation;
        tail_.vertical = glyph.vertical;
        tail_.start = position + advance * (glyph.length - 1) / glyph.length;
        tail_.end = position + advance;
        tail_.base = along ? y : x;
        tail_.height = glyph.height != 0 ? glyph.height : 1;
    }

    // Spans of replacement text reach the engine's words whole: nothing before them takes an accent.
    void close() { tail_.open = false; }

  private:
    static constexpr int kTinyGlyphs = 50000;
    static constexpr double kMiddleShare = 0.3;
    static constexpr double kBaselineShare = 0.4;

    // The last glyph of the engine's current word.
    struct Tail {
        bool open = false;
        Unicode last = 0;
        int rotation = 0;
        bool vertical = false;
        double start = 0, end = 0; // its last character's edges along the writing direction
        double base = 0;           // its baseline's coordinate across the writing direction
        double height = 0;
    };
    Tail tail_;
    int tinyGlyphs_ = 0;
    std::shared_ptr<GfxFont> sizedFont_; // the font of the last glyph measured, and its size factor
    double sizeFactor_ = 1;
};

// Whether an accent in style `b` may go on a letter in style `a`: font, size and baseline may differ,
// colour, invisibility and rotation not.
bool sameAccentStyle(const GlyphStyle& a, const GlyphStyle& b) {
    return a.colour.r == b.colour.r && a.colour.g == b.colour.g && a.colour.b == b.colour.b &&
           a.invisible == b.invisible && a.rotation == b.rotation;
}

// A text device that also remembers what the engine's layout keeps private: the page's fonts in
// order of first use and the render mode of every character position.
//
// The engine's words keep the font of their first glyph only, one colour and one baseline, and the
// engine glues glyphs of another font, colour or rise onto a word when nothing separates them. This
// device ends the engine's word wherever the style of the next glyph differs from the previous
// one's (font, size, colour, invisibility, rotation, or a baseline more than kBaselineStep away),
// by handing the engine a blank of its own there. The blank takes one character position, so the
// engine does not join the two words again afterwards; breakAt() tells where the blanks are. An
// accent that the engine would put on the letter it sits on (AccentMatcher) gets no blank for its
// font, size or baseline, so that the engine makes it that letter's combining mark.
class LayoutTextDevice : public TextOutputDev {
  public:
    LayoutTextDevice() : TextOutputDev(nullptr, false, 0, false, false) { enableHTMLExtras(true); }

    void startPage(int pageNum, GfxState* state, XRef* xref) override {
        fonts.clear();
        renderModes.clear();
        charPos = 0;
        hasPrevious_ = false;
        inActualText_ = false;
        breaks_.clear();
        accents_.startPage();
        TextOutputDev::startPage(pageNum, state, xref);
    }

    void updateFont(GfxState* state) override {
        const std::shared_ptr<GfxFont>& font = state->getFont();
        if (font && std::none_of(fonts.begin(), fonts.end(), [&](const std::shared_ptr<GfxFont>& known) {
                return known == font || *known->getID() == *font->getID();
            }))
            fonts.push_back(font);
        TextOutputDev::updateFont(state);
    }

    void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
                  CharCode c, int nBytes, const Unicode* u, int uLen) override {
        const GlyphStyle style = glyphStyle(state, x, y);
        // The engine lays the characters of one glyph (a ligature) out from left to right; those of a
        // right-to-left glyph go in from its right end, as its neighbours do.
        std::vector<Unicode> turned;
        if (u != nullptr && uLen > 1 &&
            std::any_of(u, u + uLen, [](Unicode v) { return bidiClass(v) == Bidi::Right; })) {
            turned.assign(std::make_reverse_iterator(u + uLen), std::make_reverse_iterator(u));
            u = turned.data();
        }
        const EngineGlyph glyph = accents_.measure(state, x, y, dx, dy, c, u, uLen);
        // An accent that the engine puts on its letter belongs to the letter's word, though drawn in
        // another font or size or off the letter's baseline. Inside a marked span of replacement text
        // the engine takes the span as one piece.
        const bool onLetter = !inActualText_ && accents_.combines(glyph);
        const bool apart = hasPrevious_ && !inActualText_ && !sameWordStyle(previous_, style) &&
                           !(onLetter && sameAccentStyle(previous_, style));
        if (apart) {
            static const Unicode blank = 0x20;
            breaks_.push_back(charPos);
            record(1, 0);
            accents_.follow(accents_.measure(state, x, y, dx, dy, 0, &blank, 1), false);
            TextOutputDev::drawChar(state, x, y, dx, dy, originX, originY, 0, 1, &blank, 1);
        }
        const bool combined = onLetter && !apart;
        // An accent put on the letter before it leaves the word in the letter's style.
        if (!(combined && isCombiningAccent(glyph.first))) previous_ = style;
        hasPrevious_ = true;
        accents_.follow(glyph, combined);
        record(std::max(nBytes, 0), static_cast<unsigned char>(state->getRender()));
        TextOutputDev::drawChar(state, x, y, dx, dy, originX, originY, c, nBytes, u, uLen);
    }

    void incCharCount(int nChars) override {
        charPos += std::max(nChars, 0);
        TextOutputDev::incCharCount(nChars);
    }

    // A span's start replaces an open span, and one end closes it, as in the engine.
    void beginActualText(GfxState* state, const GooString* replacement) override {
        inActualText_ = true;
        accents_.close();
        TextOutputDev::beginActualText(state, replacement);
    }

    void endActualText(GfxState* state) override {
        inActualText_ = false;
        accents_.close();
        TextOutputDev::endActualText(state);
    }

    bool invisibleAt(int position) const {
        return position >= 0 && static_cast<std::size_t>(position) < renderModes.size() &&
               renderModes[static_cast<std::size_t>(position)] == kInvisibleRenderMode;
    }

    // Whether this device ended a word at character position `position` (the blank's position).
    bool breakAt(int position) const { return std::binary_search(breaks_.begin(), breaks_.end(), position); }

    std::vector<std::shared_ptr<GfxFont>> fonts;
    std::vector<unsigned char> renderModes; // by character position on the page
    int charPos = 0;

  private:
    // Takes the next `count` character positions, drawn in render mode `mode`.
    void record(int count, unsigned char mode) {
        const std::size_t end = static_cast<std::size_t>(charPos) + static_cast<std::size_t>(count);
        if (renderModes.size() < end) renderModes.resize(end, 0);
        std::fill(renderModes.begin() + charPos, renderModes.begin() + static_cast<std::ptrdiff_t>(end),
                  mode);
        charPos += count;
    }

    GlyphStyle previous_;
    bool hasPrevious_ = false;
    std::vector<int> breaks_; // character positions of the blanks, increasing
    bool inActualText_ = false;
    AccentMatcher accents_;
};

FontInfo describeFont(GfxFont& font) {
    FontInfo info;
    if (font.getName()) info.name = *font.getName();
    info.flags = font.getFlags();
    if (!font.isCIDFont()) {
        auto& simple = static_cast<Gfx8BitFont&>(font);
        char** encoding = simple.getEncoding();
        for (int code = 0; code < 256 && encoding != nullptr; ++code) {
            if (encoding[code] != nullptr && std::strcmp(encoding[code], "m") == 0) {
                info.mWidth = simple.getWidth(static_cast<unsigned char>(code));
                break;
            }
        }
    }
    info.descent = font.getDescent();
    if (info.descent < -0.5) info.descent = -0.25;
    return info;
}

// The baseline of a box whose glyphs stand on the edge given by the rotation.
double baselineOf(int rotation, double xMin, double yMin, double xMax, double yMax, double descent,
                  double size) {
    switch (rotation) {
    case 1:
        return xMin - descent * size;
    case 2:
        return yMin - descent * size;
    case 3:
        return xMax + descent * size;
    default:
        return yMax + descent * size;
    }
}

// Moves the edge of a word's box that its glyphs stand on to `descent` times `size` beyond the
// baseline `base`, so that baselineOf gives `base` back with the same descent. The engine places that
// edge with the font's own descent, which the font list replaces when it is deeper than half an em.
void placeDescentEdge(LayoutWord& word, int rotation, double base, double descent) {
    const double depth = descent * word.fontSize;
    switch (rotation) {
    case 1:
        word.xMin = base + depth;
        break;
    case 2:
        word.yMin = base + depth;
        break;
    case 3:
        word.xMax = base - depth;
        break;
    default:
        word.yMax = base - depth;
        break;
    }
}

// The baseline that a line's text stands on, for telling its raised and lowered pieces apart: among
// the words of the line's main size (the size of the most characters; of two sizes with as many, the
// larger), the baseline of the most characters, words less than kBaselineStep off a baseline counting
// as on it; of two baselines with as many, the one of the earlier word. A lowered or raised piece
// (a subscript, an exponent, the E of the TeX logo) does not move it, whatever its size. Without a
// word of finite size and baseline, the baseline from the line's box and its first word's descent.
double standingBaseline(const LayoutLine& line, double firstDescent) {
    auto counts = [](const LayoutWord& word) {
        return std::isfinite(word.fontSize) && std::isfinite(word.baseline);
    };
    // The main size: sizes in increasing order with the characters of each.
    std::vector<std::pair<double, std::size_t>> sizes;
    for (const LayoutWord& word : line.words)
        if (counts(word)) sizes.emplace_back(word.fontSize, word.chars.size());
    if (sizes.empty())
        return baselineOf(line.rotation, line.xMin, line.yMin, line.xMax, line.yMax, firstDescent,
                          line.fontSize);
    std::sort(sizes.begin(), sizes.end());
    double mainSize = 0;
    std::size_t mainChars = 0;
    for (std::size_t i = 0; i < sizes.size();) {
        std::size_t chars = 0, j = i;
        for (; j < sizes.size() && sizes[j].first == sizes[i].first; ++j)
            chars += sizes[j].second;
        if (chars >= mainChars) {
            mainSize = sizes[i].first;
            mainChars = chars;
        }
        i = j;
    }

    // The main-size words by baseline, and the characters within kBaselineStep of each one's.
    struct Word {
        double baseline = 0;
        std::size_t chars = 0;
        std::size_t index = 0; // in the line
    };
    std::vector<Word> words;
    for (std::size_t i = 0; i < line.words.size(); ++i) {
        const LayoutWord& word = line.words[i];
        if (counts(word) && word.fontSize == mainSize) words.push_back({word.baseline, word.chars.size(), i});
    }
    std::sort(words.begin(), words.end(),
              [](const Word& a, const Word& b) { return a.baseline < b.baseline; });
    std::vector<std::size_t> before(words.size() + 1, 0); // characters of the words before each
    for (std::size_t i = 0; i < words.size(); ++i)
        before[i + 1] = before[i] + words[i].chars;
    const Word* best = nullptr;
    std::size_t bestChars = 0;
    for (const Word& word : words) {
        const auto low = std::lower_bound(words.begin(), words.end(), word.baseline - kBaselineStep,
                                          [](const Word& w, double at) { return w.baseline < at; });
        const auto high = std::upper_bound(words.begin(), words.end(), word.baseline + kBaselineStep,
                                           [](double at, const Word& w) { return at < w.baseline; });
        const std::size_t chars = before[static_cast<std::size_t>(high - words.begin())] -
                                  before[static_cast<std::size_t>(low - words.begin())];
        if (best == nullptr || chars > bestChars || (chars == bestChars && word.index < best->index)) {
            best = &word;
            bestChars = chars;
        }
    }
    return best->baseline;
}

// The distance from the end of `before` to the start of `after` along the writing direction of
// `rotation`, as the engine measures the room between two words.
double primaryGap(const LayoutWord& before, const LayoutWord& after, int rotation) {
    switch (rotation) {
    case 1:
        return after.yMin - before.yMax;
    case 2:
        return before.xMin - after.xMax;
    case 3:
        return before.yMin - after.yMax;
    default:
        return after.xMin - before.xMax;
    }
}

// Whether the engine would have kept the glyphs on both sides of a word end that the device made in
// one word: same size and rotation, baselines within kBaselineStep, and no more room between them
// than the engine's smallest word space (a tenth of the font size). Its finer test for a space
// between two separate words would find one in room that it takes for letter spacing inside a word.
bool oneWordForTheEngine(const LayoutWord& before, const LayoutWord& after, int beforeRotation,
                         int afterRotation) {
    constexpr double kMinWordSpace = 0.1;
    return beforeRotation == afterRotation && before.fontSize == after.fontSize &&
           std::fabs(before.baseline - after.baseline) <= kBaselineStep &&
           primaryGap(before, after, beforeRotation) <= kMinWordSpace * before.fontSize;
}

} // namespace

int strongDirectionBalance(const LayoutLine& line) {
    int balance = 0;
    for (const LayoutWord& word : line.words)
        for (const std::uint32_t u : word.chars) {
            const Bidi bidi = bidiClass(u);
            balance += bidi == Bidi::Right ? 1 : bidi == Bidi::Left ? -1 : 0;
        }
    return balance;
}

void putLineInReadingOrder(LayoutLine& line, bool rightToLeft) {
    if (std::none_of(line.words.begin(), line.words.end(),
                     [](const LayoutWord& word) { return hasRightToLeft(word.chars); }))
        return;

    // The line as cells from left to right: a character with the marks that follow it, or the space
    // after a word.
    struct Cell {
        std::vector<std::uint32_t> chars;
        std::size_t word = 0;
        bool space = false;
        Bidi bidi = Bidi::Neutral;
    };
    std::vector<Cell> cells;
    for (std::size_t w = 0; w < line.words.size(); ++w) {
        bool started = false;
        for (const std::uint32_t u : line.words[w].chars) {
            if (started && bidiClass(u) == Bidi::Mark) {
                cells.back().chars.push_back(u);
                continue;
            }
            cells.push_back({{u}, w, false, bidiClass(u)});
            started = true;
        }
        if (line.words[w].spaceAfter) cells.push_back({{}, w, true, Bidi::Neutral});
    }

    auto turn = [&cells](std::size_t from, std::size_t to) {
        std::reverse(cells.begin() + static_cast<std::ptrdiff_t>(from),
                     cells.begin() + static_cast<std::ptrdiff_t>(to));
    };
    // Calls `found(from, to)` for every run of cells in [begin, end) that starts and ends with a cell
    // `inRun` accepts and holds no cell that `stops` accepts.
    auto forEachRun = [&cells](std::size_t begin, std::size_t end, auto inRun, auto stops, auto found) {
        std::size_t i = begin;
        while (i < end) {
            if (!inRun(cells[i].bidi)) {
                ++i;
                continue;
            }
            std::size_t last = i + 1;
            for (std::size_t j = i + 1; j < end && !stops(cells[j].bidi); ++j)
                if (inRun(cells[j].bidi)) last = j + 1;
            found(i, last);
            i = last;
        }
    };
    auto isRight = [](Bidi bidi) { return bidi == Bidi::Right; };
    auto isLeftOrNumber = [](Bidi bidi) { return bidi == Bidi::Left || bidi == Bidi::Number; };
    auto isNumber = [](Bidi bidi) { return bidi == Bidi::Number; };
    auto isLetter = [](Bidi bidi) { return bidi == Bidi::Left || bidi == Bidi::Right; };
    if (rightToLeft) {
        // The whole line turns; its left-to-right words and numbers turn back.
        turn(0, cells.size());
        forEachRun(0, cells.size(), isLeftOrNumber, isRight, turn);
    } else {
        // Its right-to-left runs turn; the numbers in them turn back.
        auto isLeft = [](Bidi bidi) { return bidi == Bidi::Left; };
        forEachRun(0, cells.size(), isRight, isLeft, [&](std::size_t from, std::size_t to) {
            turn(from, to);
            forEachRun(from, to, isNumber, isLetter, turn);
        });
    }

    // Words again: neighbouring cells of one word make a word in that word's style; a space cell
    // ends the word before it.
    std::vector<LayoutWord> words;
    std::size_t source = 0;
    bool open = false;
    for (Cell& cell : cells) {
        if (cell.space) {
            if (!words.empty()) words.back().spaceAfter = true;
            open = false;
            continue;
        }
        if (!open || cell.word != source) {
            LayoutWord word = line.words[cell.word];
            word.chars.clear();
            word.spaceAfter = false;
            words.push_back(std::move(word));
            source = cell.word;
            open = true;
        }
        words.back().chars.insert(words.back().chars.end(), cell.chars.begin(), cell.chars.end());
    }
    // A line read from right to left is marked as such, so that it is shown from right to left.
    if (rightToLeft && !words.empty()) {
        words.front().chars.insert(words.front().chars.begin(), kRightToLeftEmbedding);
        words.back().chars.push_back(kPopDirectionalFormatting);
    }
    line.words = std::move(words);
}

PageLayout readTextLayout(PdfDocument& document, int page) {
    PageLayout layout;
    if (document.impl_->page(page) == nullptr) return layout;

    // A fresh device per page: the engine's device keeps pointing at its old page once the page's
    // text has been taken, so one reused device would return empty later pages.
    LayoutTextDevice device;
    PDFDoc& doc = *document.impl_->doc;
    doc.displayPage(&device, page, 72, 72, 0, false, true, false);
    doc.processLinks(&device, page);

    for (const std::shared_ptr<GfxFont>& font : device.fonts)
        layout.fonts.push_back(describeFont(*font));

    auto fontIndexOf = [&](const TextFontInfo* info) {
        for (std::size_t i = 0; i < device.fonts.size(); ++i)
            if (info != nullptr && info->matches(device.fonts[i]->getID())) return static_cast<int>(i);
        // Text whose font the device never announced still needs an entry of the list.
        FontInfo fallback;
        if (info != nullptr && info->getFontName() != nullptr) fallback.name = info->getFontName()->toStr();
        fallback.descent = info != nullptr ? info->getDescent() : 0.0;
        if (fallback.descent < -0.5) fallback.descent = -0.25;
        layout.fonts.push_back(fallback);
        device.fonts.push_back(nullptr);
        return static_cast<int>(layout.fonts.size() - 1);
    };

    for (const TextFlow* flow = device.getFlows(); flow != nullptr; flow = flow->getNext()) {
        LayoutColumn column;
        for (const TextBlock* block = flow->getBlocks(); block != nullptr; block = block->getNext()) {
            LayoutParagraph paragraph;
            for (const TextLine* line = block->getLines(); line != nullptr; line = line->getNext()) {
                LayoutLine out;
                const TextWord* previous = nullptr;
                for (const TextWord* word = line->getWords(); word != nullptr;
                     previous = word, word = word->getNext()) {
                    LayoutWord w;
                    for (int i = 0; i < word->getLength(); ++i)
                        w.chars.push_back(static_cast<std::uint32_t>(*word->getChar(i)));
                    w.font = word->getLength() > 0 ? fontIndexOf(word->getFontInfo(0)) : fontIndexOf(nullptr);
                    w.fontSize = word->getFontSize();
                    word->getColor(&w.red, &w.green, &w.blue);
                    w.invisible = device.invisibleAt(word->getCharPos());
                    w.spaceAfter = word->getSpaceAfter();
                    word->getBBox(&w.xMin, &w.yMin, &w.xMax, &w.yMax);
                    placeDescentEdge(w, word->getRotation(), word->getBaseline(),
                                     layout.fonts[static_cast<std::size_t>(w.font)].descent);
                    w.baseline = word->getBaseline();
                    // Where the device ended the previous word for this one's style, the space
                    // between them is the engine's only if it would have ended the word itself.
                    if (previous != nullptr) {
                        const int end = previous->getCharPos() + previous->getCharLen();
                        if (device.breakAt(end) && word->getCharPos() == end + 1 &&
                            oneWordForTheEngine(out.words.back(), w, previous->getRotation(),
                                                word->getRotation()))
                            out.words.back().spaceAfter = false;
                    }
                    if (out.words.empty()) {
                        out.rotation = word->getRotation();
                        out.fontSize = w.fontSize;
                        out.xMin = w.xMin;
                        out.yMin = w.yMin;
                        out.xMax = w.xMax;
                        out.yMax = w.yMax;
                    } else {
                        out.fontSize = std::max(out.fontSize, w.fontSize);
                        out.xMin = std::min(out.xMin, w.xMin);
                        out.yMin = std::min(out.yMin, w.yMin);
                        out.xMax = std::max(out.xMax, w.xMax);
                        out.yMax = std::max(out.yMax, w.yMax);
                    }
                    out.words.push_back(std::move(w));
                }
                if (!out.words.empty())
                    out.baseline = standingBaseline(
                        out, layout.fonts[static_cast<std::size_t>(out.words.front().font)].descent);
                paragraph.lines.push_back(std::move(out));
            }
            // The engine gives text from left to right; a paragraph of mostly right-to-left letters
            // reads from right to left.
            int balance = 0;
            for (const LayoutLine& line : paragraph.lines)
                balance += strongDirectionBalance(line);
            for (LayoutLine& line : paragraph.lines)
                putLineInReadingOrder(line, balance > 0);
            column.paragraphs.push_back(std::move(paragraph));
        }
        layout.columns.push_back(std::move(column));
    }
    return layout;
}

// ---------------------------------------------------------------- page rasters

namespace {

bool isUpright(const GfxState* state) {
    double m11 = 0, m12 = 0, m21 = 0, m22 = 0;
    state->getFontTransMat(&m11, &m12, &m21, &m22);
    return m11 > 0 && std::fabs(m12) < 0.001 && std::fabs(m21) < 0.001 && m22 < 0;
}

// The raster device: draws everything except upright glyphs. The engine's own text-skipping switch
// also drops the clipping render modes, which would leave text clips out of the picture, so the
// skipping happens here per glyph instead.
class SkipTextSplashDevice : public SplashOutputDev {
  public:
    explicit SkipTextSplashDevice(SplashColorPtr paper)
        : SplashOutputDev(splashModeRGB8, 1, false, paper, true) {}

    void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX, double originY,
                  CharCode code, int nBytes, const Unicode* u, int uLen) override {
        if (isUpright(state)) {
            const int mode = state->getRender();
            if ((mode & 4) == 0) return; // fill, stroke or invisible: not drawn
            if (mode != 7) {
                // Fill or stroke plus clip: keep only the clip.
                state->setRender(7);
                SplashOutputDev::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
                state->setRender(mode);
                return;
            }
        }
        SplashOutputDev::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
    }

    bool beginType3Char(GfxState* state, double x, double y, double dx, double dy, CharCode code,
                        const Unicode* u, int uLen) override {
        if (isUpright(state)) return true; // the glyph counts as drawn
        return SplashOutputDev::beginType3Char(state, x, y, dx, dy, code, u, uLen);
    }
};

// The pixels `points` take at `dpi`, rounded to the nearest and at least 1, as the engine sizes its
// bitmap. Counted in floating point: at resolutions far beyond any image the count does not fit an
// integer.
double pixelsFor(double points, double dpi) {
    const double pixels = std::floor(points * dpi / 72.0 + 0.5);
    return pixels >= 1 ? pixels : 1;
}

} // namespace

struct PageRasterizer::Impl {
    SplashColor paper = {255, 255, 255};
    std::unique_ptr<SkipTextSplashDevice> device;
    PdfDocument* document = nullptr;
    bool drawn = false; // the device's bitmap holds the page of the last successful draw
};

PageRasterizer::PageRasterizer() : impl_(std::make_unique<Impl>()) {
    impl_->device = std::make_unique<SkipTextSplashDevice>(impl_->paper);
}

PageRasterizer::~PageRasterizer() = default;

void PageRasterizer::beginDocument(PdfDocument& document) {
    impl_->document = &document;
    const EngineSettings settings = EngineConfig::current();
    impl_->device->setFontAntialias(settings.antialias);
    impl_->device->setVectorAntialias(settings.vectorAntialias);
    if (document.ok()) impl_->device->startDoc(document.impl_->doc.get());
}

double PageRasterizer::fitResolution(double width, double height, double dpi) {
    const double budget = static_cast<double>(kPixelBudget);
    auto pixels = [&](double r) { return pixelsFor(width, r) * pixelsFor(height, r); };
    const double asked = pixels(dpi);
    if (asked <= budget) return dpi;
    // The size at `dpi` gives the scale; beyond the range of numbers (an infinite resolution) the
    // page's own size does.
    double fitted = std::isfinite(asked) ? dpi * std::sqrt(budget / asked)
                                         : 72.0 * std::sqrt(budget / std::max(width * height, 1e-12));
    while (fitted > 0 && pixels(fitted) > budget)
        fitted *= 0.999;
    return fitted;
}

double PageRasterizer::draw(int page, double dpi) {
    impl_->drawn = false;
    PdfDocument* document = impl_->document;
    if (document == nullptr || document->impl_->page(page) == nullptr) return 0;

    const double width = document->cropWidth(page);
    const double height = document->cropHeight(page);
    // No resolution still gives an image: one pixel each way, drawn at a resolution at which the
    // larger side of the page takes a quarter of a pixel.
    if (!(dpi > 0)) dpi = 18.0 / std::max({width, height, 1.0});
    const double used = fitResolution(width, height, dpi);
    SkipTextSplashDevice& device = *impl_->device;
    document->impl_->doc->displayPage(&device, page, used, used, 0, false, true, false);

    SplashBitmap* bitmap = device.getBitmap();
    if (bitmap == nullptr || bitmap->getDataPtr() == nullptr) return 0;
    impl_->drawn = true;
    return used;
}

PageRasterizer::DrawnSize PageRasterizer::drawnSize() const {
    if (!impl_->drawn) return {};
    SplashBitmap* bitmap = impl_->device->getBitmap();
    DrawnSize size;
    size.unpacked =
        static_cast<std::size_t>(bitmap->getWidth()) * 3 * static_cast<std::size_t>(bitmap->getHeight());
    size.packed = packedRasterBytes(bitmap->getDataPtr(), bitmap->getWidth(), bitmap->getHeight(),
                                    static_cast<std::size_t>(bitmap->getRowSize()));
    return size;
}

bool PageRasterizer::pack(PackedRaster& raster) const {
    if (!impl_->drawn) return false;
    SplashBitmap* bitmap = impl_->device->getBitmap();
    packRaster(bitmap->getDataPtr(), bitmap->getWidth(), bitmap->getHeight(),
               static_cast<std::size_t>(bitmap->getRowSize()), raster);
    return true;
}

double PageRasterizer::render(int page, double dpi, Raster& raster) {
    const double used = draw(page, dpi);
    if (used <= 0) return 0;

    SplashBitmap* bitmap = impl_->device->getBitmap();
    const int width = bitmap->getWidth();
    const int height = bitmap->getHeight();
    const std::size_t rowSize = static_cast<std::size_t>(width) * 3;
    raster.width = width;
    raster.height = height;
    raster.rowSize = rowSize;
    raster.pixels.resize(rowSize * static_cast<std::size_t>(height));
    const unsigned char* source = bitmap->getDataPtr();
    const std::size_t sourceRow = static_cast<std::size_t>(bitmap->getRowSize());
    if (sourceRow == rowSize) {
        std::memcpy(raster.pixels.data(), source, rowSize * static_cast<std::size_t>(height));
    } else {
        for (int y = 0; y < height; ++y)
            std::memcpy(raster.pixels.data() + rowSize * static_cast<std::size_t>(y),
                        source + sourceRow * static_cast<std::size_t>(y), rowSize);
    }
    return used;
}

// ---------------------------------------------------------------- threads

void prepareEngineForThreads() {
    // The first drawing state made in the process makes the colour profiles every later one shares.
    static std::once_flag once;
    std::call_once(once, [] {
        const PDFRectangle box(0, 0, 1, 1);
        const GfxState state(72, 72, &box, 0, true);
    });
}
