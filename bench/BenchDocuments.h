#pragma once

#include <string>
#include <vector>

// Generated text documents for the benchmark: pages full of body text in several fonts and sizes,
// headings, code blocks, tables, charts with rotated labels and line graphs, so that the renderer,
// the text layout and the PNG encoder all have realistic work. The same name and page count always
// give the same file.
//
//   "report"  Letter, one column of 10.5 pt text, figures and tables
//   "manual"  A4, two columns of 8.5 pt text, code blocks and tables
//   "mixed"   Letter, A4, A5, landscape, a page turned by /Rotate 90, a cropped page, an empty page
//   "long"    like "report", meant for 600 pages (memory over a long run)
struct BenchDocument {
    std::string name;
    int pages = 0;
};

// The documents the benchmark converts by default, and the long one used for memory.
std::vector<BenchDocument> defaultBenchDocuments();
BenchDocument longBenchDocument();

// Writes the document to `path`; false when the file cannot be written or the name is unknown.
bool writeBenchDocument(const BenchDocument& document, const std::string& path);
