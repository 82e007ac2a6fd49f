/*
 * Fills a ConverterOptions from an argument vector by way of one table, whose rows tie a switch to
 * its kind, its default and the member it sets. The constructor, the parser and the usage text
 * walk the same table, so they cannot disagree about a switch. Parsing resets the options first,
 * then stores values while it compacts the vector down to its positional elements. The resolution
 * check is a separate step for after parsing, and the password conversion uses neither table nor
 * options.
 */
#include "ConverterOptions.h"

#include "ErrorChannel.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>

namespace {

char* ownerPasswordField(ConverterOptions& options) {
    return options.ownerPassword;
}

char* userPasswordField(ConverterOptions& options) {
    return options.userPassword;
}

char* configFileField(ConverterOptions& options) {
    return options.configFile;
}

// The marker as a one-character string, so that copyText can store it like a typed password. An
// empty password given with "-opw" puts a zero in the first byte instead and so counts as present.
constexpr char absent[] = {ConverterOptions::absentPassword, '\0'};

// A row must set the one pointer that matches its kind, because the constructor and the parser use
// it without a null check. The array size must equal the number of rows: a spare row would have a
// null name, which findOption would pass to strcmp.
const std::array<ConverterOption, 13> optionTable{{
    {"-f", OptionKind::Integer, 0, 1, nullptr, "N", "first page to convert (default 1)", nullptr,
     &ConverterOptions::firstPage, nullptr},
    {"-l", OptionKind::Integer, 0, 0, nullptr, "N", "last page to convert (default: the last page)", nullptr,
     &ConverterOptions::lastPage, nullptr},
    {"-r", OptionKind::Integer, 0, 150, nullptr, "N",
     "resolution of the page images, in DPI (default 150, at least 1)", nullptr,
     &ConverterOptions::resolution, nullptr},
    {"-skipinvisible", OptionKind::Flag, 0, 0, nullptr, nullptr, "leave invisible text out of the page HTML",
     &ConverterOptions::skipInvisible, nullptr, nullptr},
    {"-faithful", OptionKind::Flag, 0, 0, nullptr, nullptr,
     "faithful pages: the PDF's own look, links and outline, its text selectable over it",
     &ConverterOptions::faithful, nullptr, nullptr},
    {"-opw", OptionKind::String, sizeof(ConverterOptions::ownerPassword), 0, absent, "PW",
     "owner password (for encrypted files)", nullptr, nullptr, ownerPasswordField},
    {"-upw", OptionKind::String, sizeof(ConverterOptions::userPassword), 0, absent, "PW",
     "user password (for encrypted files)", nullptr, nullptr, userPasswordField},
    {"-q", OptionKind::Flag, 0, 0, nullptr, nullptr, "don't print any messages or errors",
     &ConverterOptions::quiet, nullptr, nullptr},
    {"-cfg", OptionKind::String, sizeof(ConverterOptions::configFile), 0, "", "FILE",
     "engine configuration file (antialias, vectorAntialias)", nullptr, nullptr, configFileField},
    {"-h", OptionKind::Flag, 0, 0, nullptr, nullptr, nullptr, &ConverterOptions::help, nullptr, nullptr},
    {"-help", OptionKind::Flag, 0, 0, nullptr, nullptr, nullptr, &ConverterOptions::help, nullptr, nullptr},
    {"--help", OptionKind::Flag, 0, 0, nullptr, nullptr, nullptr, &ConverterOptions::help, nullptr, nullptr},
    {"-?", OptionKind::Flag, 0, 0, nullptr, nullptr, nullptr, &ConverterOptions::help, nullptr, nullptr},
}};

// The table takes its capacities from these sizes, so changing a field moves the limit silently;
// the asserts hold the documented 127 and 255 bytes plus the terminator.
static_assert(sizeof(ConverterOptions::ownerPassword) == 128 &&
              sizeof(ConverterOptions::userPassword) == 128);
static_assert(sizeof(ConverterOptions::configFile) == 256);

// Cuts the value to capacity - 1 bytes and zeroes the whole rest of the field. The text is
// therefore terminated, and nothing of a longer earlier value stays behind a shorter one. The
// capacity must be at least 1.
void copyText(char* field, std::size_t capacity, const char* value) {
    const std::size_t length = strnlen(value, capacity - 1);
    std::memcpy(field, value, length);
    std::memset(field + length, 0, capacity - length);
}

// Compares whole elements, so "-r150" is not "-r" with a value but a positional element. Null
// means the element is no switch.
const ConverterOption* findOption(const char* element) {
    for (const ConverterOption& option : optionTable) {
        if (std::strcmp(option.name, element) == 0) return &option;
    }
    return nullptr;
}

// An optional sign, then zero or more decimal digits, and nothing else.
bool isInteger(const char* text) {
    if (*text == '+' || *text == '-') ++text;
    while (*text >= '0' && *text <= '9')
        ++text;
    return *text == '\0';
}

// Reads a text that passed isInteger; values beyond the range of int saturate.
int toInteger(const char* text) {
    const bool negative = *text == '-';
    if (*text == '+' || *text == '-') ++text;
    long long magnitude = 0;
    for (; *text != '\0'; ++text) {
        magnitude = magnitude * 10 + (*text - '0');
        // Clamping after each digit keeps the next multiplication far inside long long, however
        // long the text. The limit is one above INT_MAX so that "-2147483648" still gives INT_MIN
        // exactly, while "2147483648" ends as INT_MAX below.
        if (magnitude > static_cast<long long>(INT_MAX) + 1) magnitude = static_cast<long long>(INT_MAX) + 1;
    }
    const long long value = negative ? -magnitude : magnitude;
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

} // namespace

ConverterOptions::ConverterOptions() {
    for (const ConverterOption& option : optionTable) {
        switch (option.kind) {
        case OptionKind::Flag:
            this->*option.flag = option.defaultNumber != 0;
            break;
        case OptionKind::Integer:
            this->*option.integer = option.defaultNumber;
            break;
        case OptionKind::String:
            copyText(option.text(*this), option.capacity, option.defaultText);
            break;
        }
    }
}

std::span<const ConverterOption> converterOptionTable() {
    return optionTable;
}

std::string converterOptionsUsage() {
    constexpr std::size_t kColumn = 17;
    std::string usage;
    for (const ConverterOption& option : optionTable) {
        if (option.description == nullptr) continue;
        std::string head = option.name;
        if (option.value != nullptr) head += std::string(" ") + option.value;
        // Pads to 17 characters but leaves at least one space after a longer switch: "-f N" gets
        // 13 spaces, a head of 20 characters would get one.
        head.resize(std::max(head.size() + 1, kColumn), ' ');
        usage += "  " + head + option.description + "\n";
    }
    return usage;
}

// The vector {prog, -f, 2, a.pdf, out} with argc 5 becomes {prog, a.pdf, out} with argc 3 and a
// null after it. `kept` never passes `i`, so no element is overwritten before it has been read.
bool parseConverterArgs(int& argc, char* argv[], ConverterOptions& options) {
    options = ConverterOptions();
    bool ok = true;
    // Elements that stay move down to `kept` as the scan passes them, so that removing the options
    // takes one pass however many there are.
    int kept = 1;
    int i = 1;
    while (i < argc) {
        if (std::strcmp(argv[i], "--") == 0) {
            ++i;
            break;
        }
        const ConverterOption* option = findOption(argv[i]);
        if (option == nullptr) {
            argv[kept++] = argv[i++];
            continue;
        }
        const bool hasValue = i + 1 < argc;
        int used = 1;
        switch (option->kind) {
        case OptionKind::Flag:
            options.*option->flag = true;
            break;
        case OptionKind::Integer:
            // A refused value is not consumed but scanned as an element of its own: in "-f -l 3"
            // the "-f" fails, yet "-l" still takes the 3.
            if (hasValue && isInteger(argv[i + 1])) {
                options.*option->integer = toInteger(argv[i + 1]);
                used = 2;
            } else {
                ok = false;
            }
            break;
        case OptionKind::String:
            // The next element is taken whatever it looks like, so "-opw -q" sets the password
            // "-q" and does not make the run quiet.
            if (hasValue) {
                copyText(option->text(options), option->capacity, argv[i + 1]);
                used = 2;
            } else {
                ok = false;
            }
            break;
        }
        i += used;
    }
    while (i < argc)
        argv[kept++] = argv[i++];
    // Without a removal, argc and the element at argv[argc] stay untouched.
    if (kept < argc) {
        argc = kept;
        argv[argc] = nullptr;
    }
    return ok;
}

bool checkConverterOptions(const ConverterOptions& options) {
    if (options.resolution >= kMinResolution) return true;
    // Quiet is read from the options because converterMain runs this check before it builds the
    // engine configuration that receives the flag.
    if (!options.quiet)
        reportError(ErrorCategory::CommandLine,
                    "The resolution (-r) must be " + std::to_string(kMinResolution) + " DPI or more");
    return false;
}

std::optional<std::string> latin1Password(const std::string& password) {
    std::string latin1;
    bool changed = false;
    for (std::size_t i = 0; i < password.size();) {
        const auto lead = static_cast<unsigned char>(password[i]);
        if (lead < 0x80) {
            latin1 += static_cast<char>(lead);
            ++i;
            continue;
        }
        // U+0080 to U+00FF are the two-byte sequences C2 80 to C3 BF; anything else has no Latin-1 form.
        if ((lead != 0xC2 && lead != 0xC3) || i + 1 >= password.size()) return std::nullopt;
        const auto trail = static_cast<unsigned char>(password[i + 1]);
        if ((trail & 0xC0) != 0x80) return std::nullopt;
        // The lead's low two bits become the top two of the result and the trail gives the other
        // six: C3 A4 yields C0 | 24 = E4.
        latin1 += static_cast<char>(((lead & 0x03) << 6) | (trail & 0x3F));
        changed = true;
        i += 2;
    }
    if (!changed) return std::nullopt;
    return latin1;
}
