#include "PdfEngine.h"

#include "EngineMessages.h"
#include "PdfDocumentImpl.h"
#include "PdfFonts.h"

#include <poppler/Error.h>
#include <poppler/ErrorCodes.h>
#include <poppler/GfxFont.h>
#include <poppler/GfxState.h>
#include <poppler/GlobalParams.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/SplashOutputDev.h>
#include <poppler/Stream.h>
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

bool PdfDocument::passwordRefused() const {
    return !impl_->ok && impl_->doc->getErrorCode() == errEncrypted;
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
        if (drawText && shown != nullptr && !shown->empty() && state->getFont() &&
            std::binary_search(shown->begin(), shown->end(),
                               shownGlyphAt(*state, static_cast<std::uint32_t>(code), x, y)))
            return; // a web font shows it
        if (!drawText && isUpright(state)) {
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
        if (!drawText && isUpright(state)) return true; // the glyph counts as drawn
        return SplashOutputDev::beginType3Char(state, x, y, dx, dy, code, u, uLen);
    }

    bool drawText = false; // draws upright glyphs too: the whole page
    const std::vector<ShownGlyph>* shown = nullptr;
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

void PageRasterizer::setDrawText(bool draw) {
    impl_->device->drawText = draw;
}

void PageRasterizer::setShownGlyphs(const std::vector<ShownGlyph>* glyphs) {
    impl_->device->shown = glyphs;
}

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
