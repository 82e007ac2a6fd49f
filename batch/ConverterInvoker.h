#pragma once

#include <string>
#include <vector>

// How the conversion run hands one PDF to the converter. The run builds the argument vector
// ("corvaset", the PDF, the output folder, then its options) and keeps only the result code; how the
// call is made (in this process, or in a child process per file) is the invoker's business.
class ConverterInvoker {
  public:
    virtual ~ConverterInvoker() = default;

    // Converts the PDF named by `args` and returns the converter's result code (0 success, 1 the
    // document cannot be opened, 2 a page or the guide failed, 3 copying of text not permitted, 99 bad
    // arguments or an output file that cannot be created). Called from the run's worker thread, one
    // file after the other.
    virtual int convert(const std::vector<std::string>& args) = 0;
};

// Calls the converter entry in this process with a mutable copy of the vector. Calls from several
// threads are taken one after the other, since the converter's engine state is process-wide.
class InProcessConverterInvoker final : public ConverterInvoker {
  public:
    int convert(const std::vector<std::string>& args) override;
};
