#pragma once

#include "ConverterResult.h"

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// How the program hands one conversion to the conversion worker (corvaset-worker), a child process
// that runs the converter entry for one PDF and exits with its result code.
//
// The argument vector travels on the worker's standard input, never on its command line or in its
// environment, where other users of the machine could read a password: the number of arguments in
// decimal, a zero byte, then every argument followed by a zero byte, then the end of the stream.
// While it converts, the worker reports on descriptor kWorkerProgressFd: once the document is open
// and its page range known, "r<page count>,<first page>,<last page>;" in decimal (the range as the
// converter clamped it: last < first when it converts nothing); then the byte 'p' for every page it
// has finished. A document that cannot be opened is reported instead as "o<reason>;", the reason an
// OpenFailure's number. With -faithful, a document with a title of its own reports it after the range as
// "t<title>;", the title's bytes (UTF-8, at most kWorkerMaxTitleBytes) in hexadecimal. The program watching
// it takes a page as a sign of life and shows both as progress.

// The descriptor on which the worker reports finished pages.
inline constexpr int kWorkerProgressFd = 3;

// The worker's report that one more page is finished.
inline constexpr char kWorkerPageDone = 'p';

// The most bytes the worker accepts on its standard input.
inline constexpr std::size_t kWorkerMaxMessageBytes = 1 << 20;

// The message that carries `args` to the worker.
std::string EncodeWorkerArguments(const std::vector<std::string>& args);

// Reads `message` back into `args`. False (and `args` empty) when it is not exactly one well-formed
// message: a count that is not a plain decimal number, fewer or more arguments than it says, or bytes
// after the last one.
bool DecodeWorkerArguments(const std::string& message, std::vector<std::string>& args);

// The worker's side. Reads its standard input to the end (at most kWorkerMaxMessageBytes) and decodes
// it; false when the input cannot be read, is too long or is not a well-formed message. When standard
// input is a socket and the program sent a descriptor of the output folder with the message (see
// SendWorkerFolder), `folderFd` (unless nullptr) receives it, close-on-exec, else -1; without a
// well-formed message the descriptor is closed.
bool ReadWorkerArguments(std::vector<std::string>& args, int* folderFd = nullptr);

// The program's side: sends up to `size` bytes of the message on `socket`, a Unix socket, without
// blocking, with `folderFd`, the open output folder, passed along with the first of them (SCM_RIGHTS).
// Returns what send() returns: the bytes sent (the folder went with them when more than 0), or -1.
ssize_t SendWorkerFolder(int socket, const char* bytes, std::size_t size, int folderFd);

// The worker's report of its document's page count and the range of pages it converts.
std::string EncodeWorkerRange(int pageCount, int firstPage, int lastPage);

// The worker's report of why its document cannot be opened.
std::string EncodeWorkerOpenFailure(OpenFailure failure);

// The longest title the worker reports; a longer one is cut there, at a character's start.
inline constexpr std::size_t kWorkerMaxTitleBytes = 4096;

// The worker's report of its document's own title.
std::string EncodeWorkerTitle(std::string_view title);

// One report read back from the worker's progress descriptor.
struct WorkerReport {
    enum class Kind { PageDone, Range, OpenFailed, Title };
    Kind kind = Kind::PageDone;
    int pageCount = 0; // Range: the document's pages
    int pages = 0;     // Range: how many of them the worker converts (0 when the range is empty)
    OpenFailure openFailure = OpenFailure::Damaged; // OpenFailed: why
    std::string title;                              // Title: the document's title, UTF-8
};

// Reads the reports out of the worker's progress bytes as they arrive, in pieces of any size. Bytes
// that make no report (a malformed range, any other byte) are passed over.
class WorkerProgressReader {
  public:
    // Appends the reports completed by `bytes`, which follow the bytes read before, to `reports`.
    void read(std::string_view bytes, std::vector<WorkerReport>& reports);

  private:
    char inReport_ = 0; // inside "r...;", "o...;" or "t...;": 'r', 'o' or 't'; 0 outside
    std::string body_;  // what came of it so far
};
