#include "PagePipeline.h"

#include "ByteSink.h"
#include "ConverterMain.h"
#include "ErrorChannel.h"
#include "OutputText.h"
#include "PageHtmlWriter.h"
#include "PageImage.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxPageThreads = 64;

std::atomic<PageDrawHook> g_drawHook{nullptr};

// Beyond one raster, the pages in progress take at most this much memory together (so that many
// cores and a high resolution do not multiply a page's raster by the number of page threads).
constexpr std::size_t kMaxRastersInProgressBytes = 128 * 1024 * 1024;

// The page bitmaps of the drawing threads' engines take at most this much memory together, beyond
// the first one's; each drawing thread keeps its bitmap, of the last page it drew, for its next page.
constexpr std::size_t kMaxDrawingBitmapsBytes = 128 * 1024 * 1024;

// The engine's page bitmap: RGB and an alpha plane.
constexpr std::size_t kBitmapBytesPerPixel = 4;

// The last few small backgrounds encoded, with their PNG bytes. Pages of plain text leave the same
// background again and again (white, or the same rules and running head once the text is left out),
// and the encoder gives the same image the same bytes, so such a page takes the bytes of the earlier
// one instead of being encoded again. Only small entries are kept, so the memory stays a few hundred
// KB whatever the document. Used by the encoder threads, under its own lock.
class RecentImages {
  public:
    // Copies into `png` the bytes of an image equal to `image`, and into `messages` what encoding it
    // said, and returns true, if one is kept.
    bool find(const PackedRaster& image, std::string& png, std::string& messages) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Entry& entry : entries_)
            if (same(entry.image, image)) {
                png = entry.png;
                messages = entry.messages;
                return true;
            }
        return false;
    }

    // Keeps `image`, its bytes and its encoding's messages, when small enough, in place of the oldest
    // entry.
    void add(PackedRaster&& image, const std::string& png, const std::string& messages) {
        const std::size_t bytes = image.bytes() + png.size() + messages.size();
        if (bytes > kMaxEntryBytes) return;
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back({std::move(image), png, messages, bytes});
        bytes_ += bytes;
        while (entries_.size() > kMaxEntries || bytes_ > kMaxBytes) {
            bytes_ -= entries_.front().bytes;
            entries_.pop_front();
        }
    }

  private:
    static constexpr std::size_t kMaxEntries = 4;
    static constexpr std::size_t kMaxEntryBytes = 256 * 1024;
    static constexpr std::size_t kMaxBytes = 768 * 1024;

    struct Entry {
        PackedRaster image;
        std::string png;
        std::string messages;
        std::size_t bytes = 0;
    };

    static bool same(const PackedRaster& a, const PackedRaster& b) {
        return a.width == b.width && a.height == b.height && a.rowSize == b.rowSize && a.rows == b.rows &&
               a.rowIndex == b.rowIndex;
    }

    std::mutex mutex_;
    std::deque<Entry> entries_;
    std::size_t bytes_ = 0;
};

// The two files of one page, with the names they are created and reported under.
struct PageFiles {
    PageFiles(const OutputFolder& folder, int pageNumber)
        : page(pageNumber), number(std::to_string(pageNumber)),
          htmlPath(folder.path() + "/page" + number + ".html"),
          pngPath(folder.path() + "/page" + number + ".png"), imageUrl("page" + number + ".png"),
          folder_(folder) {}

    // Creates the HTML file, then the PNG file, in the open folder; reports the one that cannot be
    // created and leaves nothing open then.
    bool open() {
        html = folder_.createFile("page" + number + ".html");
        if (html == nullptr) {
            reportError(ErrorCategory::IO, "Couldn't open HTML file '" + htmlPath + "'");
            return false;
        }
        png = folder_.createFile(imageUrl);
        if (png == nullptr) {
            reportError(ErrorCategory::IO, "Couldn't open PNG file '" + pngPath + "'");
            std::fclose(html);
            html = nullptr;
            return false;
        }
        return true;
    }

    // Closes both files and settles the page: it has failed when the writer failed (`written`
    // false) or a file did not reach the disk whole. Returns 0 or 2 with its messages.
    int finish(bool written, PageDoneHandler pageDone) {
        const bool htmlWhole = closeWritten(html);
        const bool pngWhole = closeWritten(png);
        html = png = nullptr;
        if (written && !pngWhole) reportError(ErrorCategory::IO, "Couldn't write PNG file '" + pngPath + "'");
        if (written && !htmlWhole)
            reportError(ErrorCategory::IO, "Couldn't write HTML file '" + htmlPath + "'");
        if (!written || !htmlWhole || !pngWhole) {
            reportError(ErrorCategory::IO, "Error converting page " + number);
            return kConverterPageFailed;
        }
        if (pageDone != nullptr) pageDone(page);
        return kConverterOk;
    }

    int page;
    std::string number, htmlPath, pngPath, imageUrl;
    std::FILE* html = nullptr;
    std::FILE* png = nullptr;

  private:
    const OutputFolder& folder_;
};

int writePagesInOneThread(PdfDocument& document, const PageWriterOptions& options, const OutputFolder& folder,
                          int first, int last, PageDoneHandler pageDone) {
    PageHtmlWriter writer(options.resolution);
    writer.setEmitInvisibleText(options.emitInvisibleText);
    writer.setFaithful(options.faithful);
    writer.setNavigation(options.navigation);
    writer.setWebFonts(options.webFonts);
    writer.beginDocument(document);
    for (int page = first; page <= last; ++page) {
        PageFiles files(folder, page);
        if (!files.open()) return kConverterBadArguments;
        const int written =
            writer.writePage(page, files.imageUrl.c_str(), writeToFile, files.html, writeToFile, files.png);
        const int result = files.finish(written == 0, pageDone);
        if (result != kConverterOk) return result;
    }
    return kConverterOk;
}

// The pixels of the raster of `page` at `dpi`, as the rasterizer draws it: an estimate of memory
// before the page is drawn.
std::size_t expectedPixels(const PdfDocument& document, int page, double dpi) {
    const double width = document.cropWidth(page);
    const double height = document.cropHeight(page);
    if (!(dpi > 0)) return 1;
    const double used = PageRasterizer::fitResolution(width, height, dpi);
    auto pixels = [used](double points) { return std::max(1.0, std::floor(points * used / 72.0 + 0.5)); };
    return static_cast<std::size_t>(pixels(width) * pixels(height));
}

// The parallel page loop. Page threads take work in this order: a page they drew that now fits into
// memory (they pack it, hand its image to the encoders and read its text), the earliest page whose
// image waits for encoding, the next page to draw. A thread draws with a document of its own, opened
// when it first draws. The calling thread writes finished pages to their files strictly in page
// order. Pages in progress live in a ring of slots, one per page, so at most `slots` pages are
// between drawing and writing.
class PagePipeline {
  public:
    PagePipeline(PdfDocument& document, const PageWriterOptions& options, const DocumentCopier& copyDocument,
                 const OutputFolder& folder, int first, int last, int threads, PageDoneHandler pageDone)
        : document_(document), options_(options), copyDocument_(copyDocument), folder_(folder), first_(first),
          last_(last), pageDone_(pageDone), slots_(2 * static_cast<std::size_t>(threads) + 2),
          threadCount_(threads), next_(first), head_(first) {}

    ~PagePipeline() { stop(); }

    PagePipeline(const PagePipeline&) = delete;
    PagePipeline& operator=(const PagePipeline&) = delete;

    int run() {
        // The caller's document draws first, and its writer is set up here, as in one thread.
        firstWriter_ = makeWriter(document_);
        bitmapBytes_ = expectedPixels(document_, first_, options_.resolution) * kBitmapBytesPerPixel;
        prepareEngineForThreads();
        if (!start()) {
            firstWriter_.reset();
            return writePagesInOneThread(document_, options_, folder_, first_, last_, pageDone_);
        }
        for (int page = first_; page <= last_; ++page) {
            Slot& slot = slotOf(page);
            {
                std::unique_lock<std::mutex> lock(mutex_);
                written_.wait(lock, [&] { return slot.page == page && slot.complete; });
            }
            const int result = write(slot);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                inProgressBytes_ -= slot.png.size();
                std::string().swap(slot.png);
                head_ = page + 1;
            }
            work_.notify_all();
            if (result != kConverterOk) return result;
        }
        return kConverterOk;
    }

  private:
    struct Slot {
        void reset(int pageNumber) {
            page = pageNumber;
            drawn = drawFinished = encoded = encodeFinished = htmlFinished = complete = false;
            imageBytes = 0;
            html.clear();
            drawMessages.clear();
            encodeMessages.clear();
            htmlMessages.clear();
        }

        int page = 0;
        bool drawn = false;          // the background was drawn
        bool drawFinished = false;   // drawing is over, drawn or not
        bool encoded = false;        // the background was encoded
        bool encodeFinished = false; // encoding is over, encoded or not
        bool htmlFinished = false;   // the HTML is written into `html`
        bool complete = false;       // ready to be written
        PackedRaster image;          // the background while it waits for its encoder
        std::size_t imageBytes = 0;
        std::string png; // the encoded background, or as much as the encoder wrote
        std::string html;
        std::string drawMessages;   // messages while the background was drawn
        std::string encodeMessages; // messages while it was encoded
        std::string htmlMessages;   // messages while the text layout was read
    };

    struct PageThread {
        std::thread thread;
        std::unique_ptr<PdfDocument> copy;      // its own document, when it draws with a copy
        std::unique_ptr<PageHtmlWriter> writer; // its writer, from its first page to draw on
        Slot* drawn = nullptr;                  // a page it drew that waits for room to be packed
        PageRasterizer::DrawnSize drawnSize;
    };

    std::unique_ptr<PageHtmlWriter> makeWriter(PdfDocument& document) const {
        auto writer = std::make_unique<PageHtmlWriter>(options_.resolution);
        writer->setEmitInvisibleText(options_.emitInvisibleText);
        writer->setFaithful(options_.faithful);
        writer->setNavigation(options_.navigation);
        writer->setWebFonts(options_.webFonts);
        writer->beginDocument(document);
        return writer;
    }

    Slot& slotOf(int page) { return slots_[static_cast<std::size_t>(page - first_) % slots_.size()]; }

    // Whether the drawn page fits beside the pages in progress: together at most one raster of it per
    // page thread (as packed when a page that does not pack takes more with its row index), so that
    // each thread can encode a page that does not pack (a scan, a picture), but no more than one raster
    // or kMaxRastersInProgressBytes, whichever is larger; or it alone; or it is the next page to write,
    // which every page after it waits for. Call with mutex_ held.
    bool fits(const PageRasterizer::DrawnSize& size, int page) const {
        const std::size_t raster = std::max(size.unpacked, size.packed);
        const std::size_t budget =
            std::max(raster, std::min(raster * threads_.size(), kMaxRastersInProgressBytes));
        return page == head_ || inProgressBytes_ == 0 || inProgressBytes_ + size.packed <= budget;
    }

    // Whether `me` may start drawing the next page: there is one, within the ring of slots, and `me`
    // has a writer or may set one up. A thread without one waits while a thread with one is idle, while
    // another opens a copy, after a copy failed, and where one more drawing thread's bitmap would pass
    // kMaxDrawingBitmapsBytes. Call with mutex_ held.
    bool mayDraw(const PageThread& me) const {
        if (me.drawn != nullptr || next_ > last_ || next_ - head_ >= static_cast<int>(slots_.size()))
            return false;
        if (me.writer != nullptr) return true;
        if (firstWriter_ != nullptr) return true;
        if (idleDrawers_ > 0 || opening_ || copyFailed_ || !copyDocument_) return false;
        return (static_cast<std::size_t>(drawers_) + 1) * bitmapBytes_ <= kMaxDrawingBitmapsBytes;
    }

    // Gives `me` a writer: the caller's, or one over a new copy of the document. Returns false when the
    // copy cannot be opened. Called with `lock` held; releases it while a copy opens.
    bool takeWriter(PageThread& me, std::unique_lock<std::mutex>& lock) {
        ++drawers_;
        if (firstWriter_ != nullptr) {
            me.writer = std::move(firstWriter_);
            return true;
        }
        opening_ = true;
        lock.unlock();
        std::string discarded; // the document's messages were shown when the caller opened it
        holdMessages(&discarded);
        std::unique_ptr<PdfDocument> copy = copyDocument_();
        std::unique_ptr<PageHtmlWriter> writer;
        if (copy != nullptr && copy->ok()) writer = makeWriter(*copy);
        holdMessages(nullptr);
        lock.lock();
        opening_ = false;
        if (writer == nullptr) {
            --drawers_;
            copyFailed_ = true;
            return false;
        }
        me.copy = std::move(copy);
        me.writer = std::move(writer);
        return true;
    }

    // The earliest page whose image waits for encoding, taken off the queue; nullptr when none.
    Slot* takeEncoding() {
        if (encodeQueue_.empty()) return nullptr;
        auto earliest = std::min_element(encodeQueue_.begin(), encodeQueue_.end(),
                                         [](const Slot* a, const Slot* b) { return a->page < b->page; });
        Slot* slot = *earliest;
        encodeQueue_.erase(earliest);
        return slot;
    }

    // Marks the slot complete when all its work is over. Call with mutex_ held.
    void settle(Slot& slot) {
        if (slot.drawFinished && (!slot.drawn || (slot.encodeFinished && slot.htmlFinished))) {
            slot.complete = true;
            written_.notify_one();
        }
    }

    void work(PageThread& me) {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopping_) {
            if (me.drawn != nullptr && fits(me.drawnSize, me.drawn->page)) {
                Slot& slot = *me.drawn;
                me.drawn = nullptr;
                slot.imageBytes = me.drawnSize.packed;
                inProgressBytes_ += slot.imageBytes;
                lock.unlock();
                me.writer->packBackground(slot.image);
                lock.lock();
                encodeQueue_.push_back(&slot);
                work_.notify_one();
                lock.unlock();
                // The text is read while another thread encodes the image.
                holdMessages(&slot.htmlMessages);
                me.writer->writeHtml(slot.page, PageFiles(folder_, slot.page).imageUrl.c_str(),
                                     appendToString, &slot.html);
                holdMessages(nullptr);
                lock.lock();
                slot.htmlFinished = true;
                settle(slot);
                continue;
            }
            if (Slot* slot = takeEncoding()) {
                lock.unlock();
                std::string png;
                bool encoded = recent_.find(slot->image, png, slot->encodeMessages);
                if (!encoded) {
                    holdMessages(&slot->encodeMessages);
                    encoded = encodePng(slot->image, appendToString, &png);
                    holdMessages(nullptr);
                    if (encoded) recent_.add(std::move(slot->image), png, slot->encodeMessages);
                }
                slot->image = PackedRaster{};
                lock.lock();
                inProgressBytes_ = inProgressBytes_ - slot->imageBytes + png.size();
                slot->png.swap(png);
                slot->encoded = encoded;
                slot->encodeFinished = true;
                settle(*slot);
                work_.notify_all(); // a drawn page may fit now
                continue;
            }
            if (mayDraw(me)) {
                if (me.writer == nullptr && !takeWriter(me, lock)) continue;
                if (const PageDrawHook hook = g_drawHook.load()) {
                    const int page = next_;
                    lock.unlock();
                    hook(page);
                    lock.lock();
                    if (next_ != page || !mayDraw(me)) continue;
                }
                Slot& slot = slotOf(next_);
                slot.reset(next_++);
                lock.unlock();
                holdMessages(&slot.drawMessages);
                const bool drawn = me.writer->drawBackground(slot.page);
                holdMessages(nullptr);
                const PageRasterizer::DrawnSize size =
                    drawn ? me.writer->backgroundSize() : PageRasterizer::DrawnSize{};
                lock.lock();
                slot.drawn = drawn;
                slot.drawFinished = true;
                if (drawn) {
                    me.drawn = &slot;
                    me.drawnSize = size;
                    bitmapBytes_ = std::max(bitmapBytes_, size.unpacked / 3 * kBitmapBytesPerPixel);
                } else {
                    // writePage gives up here, before the text layout: nothing to encode.
                    settle(slot);
                }
                continue;
            }
            const bool drawer = me.writer != nullptr;
            if (drawer) ++idleDrawers_;
            work_.wait(lock);
            if (drawer) --idleDrawers_;
        }
    }

    // Writes a finished page into its files as the one-thread loop would have left them.
    int write(Slot& slot) {
        PageFiles files(folder_, slot.page);
        if (!files.open()) return kConverterBadArguments;
        printHeldMessages(slot.drawMessages);
        printHeldMessages(slot.encodeMessages);
        std::fwrite(slot.png.data(), 1, slot.png.size(), files.png);
        if (slot.encoded) {
            printHeldMessages(slot.htmlMessages);
            std::fwrite(slot.html.data(), 1, slot.html.size(), files.html);
        }
        return files.finish(slot.encoded, pageDone_);
    }

    // Starts the page threads; the ones started take part in fits() under mutex_ while later ones start.
    bool start() {
        try {
            for (int i = 0; i < threadCount_; ++i) {
                auto pageThread = std::make_unique<PageThread>();
                PageThread& me = *pageThread;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    threads_.push_back(std::move(pageThread));
                }
                me.thread = std::thread([this, &me] { work(me); });
            }
        } catch (const std::system_error&) {
            // No thread at all: the caller falls back to one thread; otherwise go on with fewer.
            std::lock_guard<std::mutex> lock(mutex_);
            threads_.pop_back();
        }
        return !threads_.empty();
    }

    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (const std::unique_ptr<PageThread>& pageThread : threads_)
            if (pageThread->thread.joinable()) pageThread->thread.join();
        threads_.clear();
    }

    PdfDocument& document_;
    const PageWriterOptions options_;
    const DocumentCopier& copyDocument_;
    const OutputFolder& folder_;
    const int first_;
    const int last_;
    const PageDoneHandler pageDone_;
    std::vector<Slot> slots_;
    const int threadCount_;
    RecentImages recent_;

    std::mutex mutex_; // guards everything below and the slots between their threads
    std::vector<std::unique_ptr<PageThread>> threads_; // added to only before the threads stop
    std::condition_variable work_;                     // work for the page threads, or they are to stop
    std::condition_variable written_;                  // a page is complete and can be written
    std::unique_ptr<PageHtmlWriter> firstWriter_;      // the caller's document's writer, until a thread draws
    std::deque<Slot*> encodeQueue_;
    int next_;                        // the next page to draw
    int head_;                        // the next page to write
    int drawers_ = 0;                 // threads that draw (or open a copy to)
    int idleDrawers_ = 0;             // of them, those waiting for work
    bool opening_ = false;            // a thread opens a copy
    bool copyFailed_ = false;         // a copy could not be opened: no more are tried
    std::size_t bitmapBytes_ = 0;     // a drawing thread's page bitmap, the largest seen or expected
    std::size_t inProgressBytes_ = 0; // packed backgrounds queued or encoding, PNGs not yet written
    bool stopping_ = false;
};

} // namespace

int writePages(PdfDocument& document, const PageWriterOptions& options, const DocumentCopier& copyDocument,
               const std::string& folder, int first, int last, int pageThreads, PageDoneHandler pageDone) {
    return writePages(document, options, copyDocument, OutputFolder::open(folder), first, last, pageThreads,
                      pageDone);
}

int writePages(PdfDocument& document, const PageWriterOptions& options, const DocumentCopier& copyDocument,
               const OutputFolder& folder, int first, int last, int pageThreads, PageDoneHandler pageDone) {
    if (pageThreads <= 0 || first > last)
        return writePagesInOneThread(document, options, folder, first, last, pageDone);
    // Two threads per page at most: one draws and reads the text while the other encodes.
    const long pages = static_cast<long>(last) - first + 1;
    const int threads = static_cast<int>(std::min<long>({pageThreads, 2 * pages, kMaxPageThreads}));
    PagePipeline pipeline(document, options, copyDocument, folder, first, last, threads, pageDone);
    return pipeline.run();
}

namespace {

// The setting in environment variable `name`: -1 when unset or not a number of 0 or more.
int threadsIn(const char* name) {
    const char* setting = std::getenv(name);
    if (setting == nullptr || setting[0] == '\0') return -1;
    char* end = nullptr;
    const long value = std::strtol(setting, &end, 10);
    if (*end != '\0' || value < 0) return -1;
    return static_cast<int>(std::min<long>(value, kMaxPageThreads));
}

} // namespace

void setPageDrawHook(PageDrawHook hook) {
    g_drawHook.store(hook);
}

int pageThreadsSetting() {
    for (const char* name : {"LUMARCH_PAGE_THREADS", "LUMARCH_ENCODE_THREADS"})
        if (const int threads = threadsIn(name); threads >= 0) return threads;
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, static_cast<unsigned>(kMaxPageThreads)));
}
