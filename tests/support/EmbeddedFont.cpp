/*
 * Embeds a font file in a test PDF and defines a simple font that uses it. The file is read whole,
 * turned into a font stream in the form that the chosen kind needs, and handed to the PdfBuilder
 * as an added object. The font descriptor names that stream by a marker, which PdfBuilder::build()
 * replaces by the real object number. Each failure returns before the builder is touched, so a
 * false result leaves the PDF as it was.
 */
#include "EmbeddedFont.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace {

// An unreadable file gives an empty string, just as an empty file does.
std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A big-endian number of `size` bytes.
unsigned readUnsigned(const std::string& bytes, std::size_t at, int size) {
    // Each byte shifts the earlier ones up by eight bits: 01 02 gives 1 * 256 + 2 = 258. The
    // bounds are the caller's to check.
    unsigned value = 0;
    for (int i = 0; i < size; ++i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// The table `tag` of an OpenType font; empty when it has none.
std::string openTypeTable(const std::string& font, const std::string& tag) {
    if (font.size() < 12) return {};
    const unsigned tables = readUnsigned(font, 4, 2);
    // The table records follow a 12-byte header, 16 bytes each: tag, checksum, offset, length. The
    // loop also stops at the last record that lies wholly in the file, whatever count the header
    // gives.
    for (unsigned i = 0; i < tables && 12 + 16 * (i + 1) <= font.size(); ++i) {
        const std::size_t record = 12 + 16 * static_cast<std::size_t>(i);
        if (font.compare(record, 4, tag) != 0) continue;
        const std::size_t offset = readUnsigned(font, record + 8, 4);
        const std::size_t length = readUnsigned(font, record + 12, 4);
        // A table that would run past the end of the file counts as absent.
        if (offset + length > font.size()) return {};
        return font.substr(offset, length);
    }
    return {};
}

// `entries` is put right behind the length, so it must bring its own leading space.
std::string stream(const std::string& entries, const std::string& bytes) {
    return "<< /Length " + std::to_string(bytes.size()) + entries + " >>\nstream\n" + bytes + "\nendstream";
}

} // namespace

bool defineEmbeddedFont(PdfBuilder& pdf, const std::string& baseFont, EmbeddedKind kind,
                        const std::string& path, int width) {
    const std::string file = readAll(path);
    if (file.empty()) return false;
    std::string object, entry;
    switch (kind) {
    case EmbeddedKind::TrueType:
        object = stream(" /Length1 " + std::to_string(file.size()), file);
        entry = "/FontFile2";
        break;
    case EmbeddedKind::Type1: {
        // A Type 1 file: clear text up to "eexec", the encrypted part (in binary, or in hexadecimal as
        // in a PFA file), then 512 zeros and "cleartomark". The PDF holds the encrypted part in binary.
        const std::size_t eexec = file.find("eexec");
        // Searched from the end, because the trailer is the last part of the file.
        const std::size_t mark = file.rfind("cleartomark");
        if (eexec == std::string::npos || mark == std::string::npos || mark < eexec) return false;
        std::size_t hexStart = eexec + 5;
        while (hexStart < file.size() && (file[hexStart] == '\r' || file[hexStart] == '\n'))
            ++hexStart;
        // Walks back from "cleartomark" over the zeros to find where the encrypted part ends. Only
        // white space may stand between them; another character means that the file is not of the
        // expected form.
        std::size_t trailer = mark;
        for (int zeros = 0; zeros < 512 && trailer > hexStart;) {
            --trailer;
            if (file[trailer] == '0')
                ++zeros;
            else if (!std::isspace(static_cast<unsigned char>(file[trailer])))
                return false;
        }
        // The form shows in the first four characters: if all are hexadecimal digits the part is
        // taken as hexadecimal, otherwise as binary.
        const bool hex = trailer - hexStart >= 4 &&
                         std::all_of(file.begin() + static_cast<std::ptrdiff_t>(hexStart),
                                     file.begin() + static_cast<std::ptrdiff_t>(hexStart) + 4, [](char c) {
                                         return std::isxdigit(static_cast<unsigned char>(c)) != 0;
                                     });
        std::string binary;
        if (!hex) binary = file.substr(hexStart, trailer - hexStart);
        // Holds the first digit of a pair, or -1 between pairs. "4" then "1" gives 4 * 16 + 1 =
        // 65; line breaks between digits are skipped.
        int high = -1;
        for (std::size_t at = hexStart; hex && at < trailer; ++at) {
            const char c = file[at];
            if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
            const int digit =
                std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
            if (high < 0) {
                high = digit;
            } else {
                binary += static_cast<char>(high * 16 + digit);
                high = -1;
            }
        }
        const std::string clear = file.substr(0, hexStart), rest = file.substr(trailer);
        // The three lengths tell a reader where the clear text, the encrypted part and the trailer
        // meet, so they are taken after the conversion to binary.
        object = stream(" /Length1 " + std::to_string(clear.size()) + " /Length2 " +
                            std::to_string(binary.size()) + " /Length3 " + std::to_string(rest.size()),
                        clear + binary + rest);
        entry = "/FontFile";
        break;
    }
    case EmbeddedKind::Type1C: {
        const std::string cff = openTypeTable(file, "CFF ");
        if (cff.empty()) return false;
        object = stream(" /Subtype /Type1C", cff);
        entry = "/FontFile3";
        break;
    }
    case EmbeddedKind::OpenType:
        object = stream(" /Subtype /OpenType", file);
        entry = "/FontFile3";
        break;
    }
    const int program = pdf.object(object);
    FontMetrics metrics;
    metrics.width = width;
    // Both CFF kinds are declared as Type1 fonts too; the subtype of the stream tells how the
    // program is packed.
    metrics.subtype = kind == EmbeddedKind::TrueType ? "TrueType" : "Type1";
    metrics.descriptorEntries = entry + " {object " + std::to_string(program) + "}";
    pdf.defineFont(baseFont, metrics);
    return true;
}
