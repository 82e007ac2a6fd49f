#pragma once

#include <cstddef>
#include <string>
#include <vector>

// How the program hands one conversion to the conversion worker (corvaset-worker), a child process
// that runs the converter entry for one PDF and exits with its result code.
//
// The argument vector travels on the worker's standard input, never on its command line or in its
// environment, where other users of the machine could read a password: the number of arguments in
// decimal, a zero byte, then every argument followed by a zero byte, then the end of the stream.
// While it converts, the worker writes one byte to descriptor kWorkerProgressFd for every page it
// has finished; the program watching it takes that as a sign of life.

// The descriptor on which the worker reports finished pages.
inline constexpr int kWorkerProgressFd = 3;

// The most bytes the worker accepts on its standard input.
inline constexpr std::size_t kWorkerMaxMessageBytes = 1 << 20;

// The message that carries `args` to the worker.
std::string EncodeWorkerArguments(const std::vector<std::string>& args);

// Reads `message` back into `args`. False (and `args` empty) when it is not exactly one well-formed
// message: a count that is not a plain decimal number, fewer or more arguments than it says, or bytes
// after the last one.
bool DecodeWorkerArguments(const std::string& message, std::vector<std::string>& args);

// The worker's side. Reads its standard input to the end (at most kWorkerMaxMessageBytes) and decodes
// it; false when the input cannot be read, is too long or is not a well-formed message.
bool ReadWorkerArguments(std::vector<std::string>& args);
