#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>

// The option values of one converter call. Construction gives the defaults of the option table; the
// argument parser starts from them on every call, so nothing carries over from an earlier call.
struct ConverterOptions {
    // A password whose first byte is this marker was not given.
    static constexpr char absentPassword = '\x01';

    int firstPage;           // "-f"
    int lastPage;            // "-l"; below 1 means through the document's last page
    int resolution;          // "-r", dots per inch of the page images
    bool skipInvisible;      // "-skipinvisible"
    bool faithful;           // "-faithful": faithful pages
    char ownerPassword[128]; // "-opw", at most 127 bytes (the longest password of AES-256)
    char userPassword[128];  // "-upw", at most 127 bytes
    bool quiet;              // "-q"
    char configFile[256];    // "-cfg", at most 255 bytes; empty: the engine's default lookup
    bool help;               // "-h", "-help", "--help", "-?"; accepted, never read

    ConverterOptions();

    // A password is present when the arguments supplied one, even an empty one.
    bool hasOwnerPassword() const { return ownerPassword[0] != absentPassword; }
    bool hasUserPassword() const { return userPassword[0] != absentPassword; }
};

// The Latin-1 form of a password typed as UTF-8: the older security handlers (RC4, AES-128) take
// their passwords in PDFDocEncoding, which agrees with Latin-1 for the letters a keyboard types
// ("ä" is the byte 0xE4), while AES-256 takes UTF-8. nullopt when `password` is all ASCII (its
// forms agree), is not valid UTF-8, or holds a character beyond U+00FF.
std::optional<std::string> latin1Password(const std::string& password);

// The smallest resolution ("-r") that gives page images; there is no upper limit, as pages whose
// image would be too large are drawn within the page image's pixel budget.
inline constexpr int kMinResolution = 1;

// Whether a conversion can run with these options: false for a resolution below kMinResolution,
// which is then reported on the error channel ("Command Line Error: The resolution (-r) must be 1
// DPI or more") unless the options say quiet.
bool checkConverterOptions(const ConverterOptions& options);

enum class OptionKind { Flag, Integer, String };

// One row of the converter's option table.
struct ConverterOption {
    const char* name; // the switch, matched exactly
    OptionKind kind;
    std::size_t capacity;             // String: bytes including the terminating zero; 0 for the other kinds
    int defaultNumber;                // Flag (0 off, 1 on) and Integer
    const char* defaultText;          // String
    const char* value;                // the value's name in the usage text ("N", "FILE"); null for a Flag
    const char* description;          // the usage text's line; null for the switches that ask for it
    bool ConverterOptions::*flag;     // where a Flag is stored, else null
    int ConverterOptions::*integer;   // where an Integer is stored, else null
    char* (*text)(ConverterOptions&); // where a String is stored, else null
};

// The rows, in the order they are searched.
std::span<const ConverterOption> converterOptionTable();

// The usage text's lines of the options: one per row with a description, in the table's order, the
// switch and its value's name in a column of 17, then the description ("  -f N             first page
// to convert (default 1)\n").
std::string converterOptionsUsage();

// Resets `options` to the table's defaults, then takes the options out of the argument vector.
// Scanning starts at argv[1]. An element equal to a switch is an option: a flag is set; an integer takes
// the next element, which must be an optional sign and zero or more digits (so "" and "+" read as 0);
// a string takes the next element and keeps at most capacity - 1 bytes of it. The switch and its value
// are removed by shifting the rest down and decrementing argc; argv[argc] becomes null. A missing or
// malformed value makes the parse fail, removes only the switch, and scanning goes on. "--" is removed
// and ends scanning. Any other element is positional and stays. Returns false when any value failed.
bool parseConverterArgs(int& argc, char* argv[], ConverterOptions& options);
