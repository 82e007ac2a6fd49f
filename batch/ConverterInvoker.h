#pragma once

#include "ConverterResult.h"
#include "StopSignal.h"

#include <string>
#include <vector>

// Results an invoker gives besides the converter's own codes, when the conversion did not end with
// one: negative, so they never meet a code of the converter entry.
enum InvokerResult : int {
    // The conversion ended without a result code: it crashed, aborted, was killed by a signal, or
    // ended in a way the converter never does.
    kInvokerCrashed = -101,
    // The conversion showed no progress within its time limit and was stopped.
    kInvokerTimedOut = -102,
    // The conversion could not be started (the converter program is missing or cannot be run, or the
    // system refused a process).
    kInvokerCannotStart = -103,
    // The conversion was ended on request (its call's stop signal was raised) before it finished.
    kInvokerStopped = -104,
};

// What a conversion tells while it goes on, where the invoker can see it. Called on the thread that
// called convert(), during that call.
class ConversionProgress {
  public:
    virtual ~ConversionProgress() = default;
    // The document is open: it has `pageCount` pages, of which `pages` are to be converted.
    virtual void pagesPlanned(int pageCount, int pages) = 0;
    // One more page of the range has been written.
    virtual void pageFinished() = 0;
    // The document cannot be opened, for `failure` (the converter then gives kConverterOpenFailed).
    virtual void openFailed(OpenFailure) {}
    // The document has a title of its own, `title` (UTF-8, not escaped); told only for faithful pages.
    virtual void titleKnown(const std::string& /*title*/) {}
};

// What the run hands over with one conversion besides its argument vector.
struct ConversionCall {
    // Where the conversion reports its progress; nullptr for nowhere. Called on the thread that called
    // convert(), during that call.
    ConversionProgress* progress = nullptr;
    // A descriptor of the output folder the run made and opened; the converter creates its files in
    // that folder, not through the path in the vector. -1: the converter opens the path itself.
    int outputFolderFd = -1;
    // Once raised, the conversion is ended at once and the call returns kInvokerStopped; nullptr for
    // a conversion that runs to its end.
    const StopSignal* stop = nullptr;
};

// How the conversion run hands one PDF to the converter. The run builds the argument vector
// ("corvaset", the PDF, the output folder, then its options) and keeps only the result code; how the
// call is made (in this process, or in a child process per file) is the invoker's business.
class ConverterInvoker {
  public:
    virtual ~ConverterInvoker() = default;

    // Converts the PDF named by `args` and returns the converter's result code (0 success, 1 the
    // document cannot be opened, 2 a page or the guide failed, 3 copying of text not permitted, 99 bad
    // arguments or an output file that cannot be created), or an InvokerResult when the conversion
    // did not end with one. Called from the run's threads, several at a time when the run converts
    // several files at once, each call with its own `call`.
    virtual int convert(const std::vector<std::string>& args, const ConversionCall& call) = 0;
    // The same with no progress, no open folder and no stop.
    int convert(const std::vector<std::string>& args) { return convert(args, ConversionCall{}); }

    // Whether another convert call is about to follow the next one. The run says true before a file
    // that more files follow, and false before its last file and once it has ended (also when it was
    // stopped). An invoker may use the time of one conversion to get ready for the next (the
    // isolated invoker starts the next worker process ahead); with false it lets go of what it got
    // ready. A hint only: it changes no result.
    virtual void expectAnother(bool /*another*/) {}
};
