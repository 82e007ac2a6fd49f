#include "PagePipeline.h"

#include "ByteSink.h"
#include "ConverterMain.h"
#include "ErrorChannel.h"
#include "PageImage.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxEncoderThreads = 64;

// Beyond one raster, the pages in progress take at most this much memory together (so that many
// cores and a high resolution do not multiply a page's raster by the number of encoder threads).
constexpr std::size_t kMaxRastersInProgressBytes = 128 * 1024 * 1024;

// The last few small backgrounds encoded, with their PNG bytes. Pages of plain text leave the same
// background again and again (white, or the same rules and running head once the text is left out),
// and the encoder gives the same image the same bytes, so such a page takes the bytes of the earlier
// one instead of being encoded again. Only small entries are kept, so the memory stays a few hundred
// KB whatever the document. Used by the encoder threads, under its own lock.
class RecentImages {
  public:
    // Copies into `png` the bytes of an image equal to `image` and returns true, if one is kept.
    bool find(const PackedRaster& image, std::string& png) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const Entry& entry : entries_)
            if (same(entry.image, image)) {
                png = entry.png;
                return true;
            }
        return false;
    }

    // Keeps `image` and its bytes, when small enough, in place of the oldest entry.
    void add(PackedRaster&& image, const std::string& png) {
        const std::size_t bytes = image.bytes() + png.size();
        if (bytes > kMaxEntryBytes) return;
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back({std::move(image), png, bytes});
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
    PageFiles(const std::string& folder, int pageNumber)
        : page(pageNumber), number(std::to_string(pageNumber)), htmlPath(folder + "/page" + number + ".html"),
          pngPath(folder + "/page" + number + ".png"), imageUrl("page" + number + ".png") {}

    // Creates the HTML file, then the PNG file; reports the one that cannot be created and leaves
    // nothing open then.
    bool open() {
        html = std::fopen(htmlPath.c_str(), "wb");
        if (html == nullptr) {
            reportError(ErrorCategory::IO, "Couldn't open HTML file '" + htmlPath + "'");
            return false;
        }
        png = std::fopen(pngPath.c_str(), "wb");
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

    // Closes `file`; false when a write to it failed or the close did, as on a full disk.
    static bool closeWritten(std::FILE* file) {
        const bool writeFailed = std::ferror(file) != 0;
        return std::fclose(file) == 0 && !writeFailed;
    }

    int page;
    std::string number, htmlPath, pngPath, imageUrl;
    std::FILE* html = nullptr;
    std::FILE* png = nullptr;
};

int writePagesInOneThread(PageHtmlWriter& writer, const std::string& folder, int first, int last,
                          PageDoneHandler pageDone) {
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

// The pipelined page loop. The calling thread (the engine's) renders pages into the writer's raster
// device, packs each background, writes its HTML into memory and queues the page; encoder threads
// turn queued backgrounds into PNG bytes in memory; the calling thread writes finished pages to
// their files strictly in page order. Pages in progress live in a ring of slots, one per page, so
// at most `slots` pages are between rendering and writing.
class PagePipeline {
  public:
    PagePipeline(PageHtmlWriter& writer, const std::string& folder, int first, int last, int encoders,
                 PageDoneHandler pageDone)
        : writer_(writer), folder_(folder), first_(first), last_(last), pageDone_(pageDone),
          slots_(static_cast<std::size_t>(encoders) + 1), encoders_(encoders) {}

    ~PagePipeline() { stopEncoders(); }

    PagePipeline(const PagePipeline&) = delete;
    PagePipeline& operator=(const PagePipeline&) = delete;

    int run() {
        if (!startEncoders()) return writePagesInOneThread(writer_, folder_, first_, last_, pageDone_);
        int next = first_;         // the next page to render
        int head = first_;         // the next page to write
        bool drawnWaiting = false; // page `next` is drawn and waits for room to be packed
        PageRasterizer::DrawnSize drawnSize;
        while (head <= last_) {
            Slot& headSlot = slotOf(head);
            if (head < next && isDone(headSlot)) {
                const int result = write(headSlot);
                if (result != kConverterOk) return result;
                ++head;
                continue;
            }
            if (drawnWaiting) {
                if (!hasRoomFor(drawnSize)) {
                    waitForProgress(headSlot, drawnSize);
                    continue;
                }
                queue(slotOf(next), drawnSize.packed);
                drawnWaiting = false;
                ++next;
                continue;
            }
            if (next <= last_ && next - head < static_cast<int>(slots_.size())) {
                Slot& slot = slotOf(next);
                slot.reset(next);
                holdMessages(&slot.drawMessages);
                slot.drawn = writer_.drawBackground(next);
                holdMessages(nullptr);
                if (slot.drawn) {
                    drawnSize = writer_.backgroundSize();
                    drawnWaiting = true;
                } else {
                    // writePage gives up here, before the text layout: nothing to encode.
                    std::lock_guard<std::mutex> lock(mutex_);
                    slot.state = Slot::State::Done;
                    ++next;
                }
                continue;
            }
            waitForProgress(headSlot, {});
        }
        return kConverterOk;
    }

  private:
    struct Slot {
        enum class State { Preparing, Queued, Done };

        void reset(int pageNumber) {
            page = pageNumber;
            drawn = encoded = false;
            state = State::Preparing;
            imageBytes = 0;
            html.clear();
            drawMessages.clear();
            htmlMessages.clear();
        }

        int page = 0;
        State state = State::Preparing;
        bool drawn = false;   // the background was rendered
        bool encoded = false; // and encoded
        PackedRaster image;   // the background while it waits for its encoder
        std::size_t imageBytes = 0;
        std::string png; // the encoded background, or as much as the encoder wrote
        std::string html;
        std::string drawMessages; // messages while the background was rendered
        std::string htmlMessages; // messages while the text layout was read
    };

    Slot& slotOf(int page) { return slots_[static_cast<std::size_t>(page - first_) % slots_.size()]; }

    bool isDone(const Slot& slot) {
        std::lock_guard<std::mutex> lock(mutex_);
        return slot.state == Slot::State::Done;
    }

    // Whether the drawn page fits beside the pages in progress: together at most one raster of it per
    // encoder thread (as packed when a page that does not pack takes more with its row index), so
    // that each encoder can work on a page that does not pack (a scan, a picture), but no more than
    // one raster or kMaxRastersInProgressBytes, whichever is larger; or it alone. Call with mutex_
    // held.
    bool fits(const PageRasterizer::DrawnSize& size) const {
        const std::size_t raster = std::max(size.unpacked, size.packed);
        const std::size_t budget =
            std::max(raster, std::min(raster * threads_.size(), kMaxRastersInProgressBytes));
        return inProgressBytes_ == 0 || inProgressBytes_ + size.packed <= budget;
    }

    bool hasRoomFor(const PageRasterizer::DrawnSize& size) {
        std::lock_guard<std::mutex> lock(mutex_);
        return fits(size);
    }

    // Waits until the head page is done, or (with a page waiting to be packed) until it fits.
    void waitForProgress(const Slot& headSlot, const PageRasterizer::DrawnSize& waiting) {
        std::unique_lock<std::mutex> lock(mutex_);
        progress_.wait(lock, [&] {
            return headSlot.state == Slot::State::Done || (waiting.unpacked > 0 && fits(waiting));
        });
    }

    // Packs the drawn background, writes the page's HTML into memory and hands the page to the
    // encoders. The text layout is read after the background is packed, as writePage reads it
    // after encoding, so the engine sees the same calls in the same order.
    void queue(Slot& slot, std::size_t packedBytes) {
        writer_.packBackground(slot.image);
        slot.imageBytes = packedBytes;
        holdMessages(&slot.htmlMessages);
        writer_.writeHtml(slot.page, PageFiles(folder_, slot.page).imageUrl.c_str(), appendToString,
                          &slot.html);
        holdMessages(nullptr);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            slot.state = Slot::State::Queued;
            inProgressBytes_ += packedBytes;
            queue_.push_back(&slot);
        }
        work_.notify_one();
    }

    // Writes a finished page into its files as the one-thread loop would have left them.
    int write(Slot& slot) {
        PageFiles files(folder_, slot.page);
        int result = kConverterBadArguments;
        if (files.open()) {
            printHeldMessages(slot.drawMessages);
            std::fwrite(slot.png.data(), 1, slot.png.size(), files.png);
            if (slot.encoded) {
                printHeldMessages(slot.htmlMessages);
                std::fwrite(slot.html.data(), 1, slot.html.size(), files.html);
            }
            result = files.finish(slot.encoded, pageDone_);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        inProgressBytes_ -= slot.png.size();
        std::string().swap(slot.png);
        return result;
    }

    void encode() {
        for (;;) {
            Slot* slot = nullptr;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
                if (stopping_) return;
                slot = queue_.front();
                queue_.pop_front();
            }
            std::string png;
            bool encoded = recent_.find(slot->image, png);
            if (!encoded) {
                encoded = encodePng(slot->image, appendToString, &png);
                if (encoded) recent_.add(std::move(slot->image), png);
            }
            slot->image = PackedRaster{};
            {
                std::lock_guard<std::mutex> lock(mutex_);
                inProgressBytes_ = inProgressBytes_ - slot->imageBytes + png.size();
                slot->png.swap(png);
                slot->encoded = encoded;
                slot->state = Slot::State::Done;
            }
            progress_.notify_one();
        }
    }

    bool startEncoders() {
        try {
            for (int i = 0; i < encoders_; ++i)
                threads_.emplace_back([this] { encode(); });
        } catch (const std::system_error&) {
            // No thread at all: the caller falls back to one thread; otherwise go on with fewer.
        }
        return !threads_.empty();
    }

    void stopEncoders() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
        threads_.clear();
    }

    PageHtmlWriter& writer_;
    const std::string& folder_;
    const int first_;
    const int last_;
    const PageDoneHandler pageDone_;
    std::vector<Slot> slots_;
    const int encoders_;
    std::vector<std::thread> threads_;
    RecentImages recent_;

    std::mutex mutex_;                 // guards everything below and the slots' state, png, encoded
    std::condition_variable work_;     // a page was queued, or the encoders are to stop
    std::condition_variable progress_; // a page was encoded
    std::deque<Slot*> queue_;
    std::size_t inProgressBytes_ = 0; // packed backgrounds queued or encoding, PNGs not yet written
    bool stopping_ = false;
};

} // namespace

int writePages(PageHtmlWriter& writer, const std::string& folder, int first, int last, int encoderThreads,
               PageDoneHandler pageDone) {
    if (encoderThreads <= 0 || first > last)
        return writePagesInOneThread(writer, folder, first, last, pageDone);
    const int pages = last - first + 1;
    PagePipeline pipeline(writer, folder, first, last, std::min({encoderThreads, pages, kMaxEncoderThreads}),
                          pageDone);
    return pipeline.run();
}

int encoderThreadsSetting() {
    if (const char* setting = std::getenv("LUMARCH_ENCODE_THREADS");
        setting != nullptr && setting[0] != '\0') {
        char* end = nullptr;
        const long value = std::strtol(setting, &end, 10);
        if (*end == '\0' && value >= 0) return static_cast<int>(std::min<long>(value, kMaxEncoderThreads));
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(cores, 1u, static_cast<unsigned>(kMaxEncoderThreads)));
}
