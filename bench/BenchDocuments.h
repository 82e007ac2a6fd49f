#pragma once

#include <string>
#include <vector>

// Generated documents for the benchmark, so that the renderer, the text layout and the PNG encoder
// all have realistic work: text pages full of body text in several fonts and sizes, headings, code
// blocks, tables, charts with rotated labels and line graphs; formulas; drawings; page images. The
// same name and page count always give the same file.
//
//   "report"  Letter, one column of 10.5 pt text, figures and tables
//   "manual"  A4, two columns of 8.5 pt text, code blocks and tables
//   "mixed"   Letter, A4, A5, landscape, a page turned by /Rotate 90, a cropped page, an empty page
//   "long"    like "report", meant for 600 pages (memory over a long run)
//   "math"    Letter, paragraphs between displayed formulas (Symbol, italics, fractions, indices)
//   "drawing" A3 landscape map sheets: grid, contour curves, roads, blocks, hatching, labels
//   "scan"    Letter, a grey 200 dpi page image with invisible text over it (an OCR'd scan)
//   "photos"  A4, text with one or two RGB photographs a page
//   "slides"  960 x 540 points, a full-bleed RGB picture behind a title and four points
//   "card"    288 x 180 points, a receipt or label: a heading, a rule and six lines of text
struct BenchDocument {
    std::string name;
    int pages = 0;
};

// The documents the benchmark converts by default, and the long one used for memory.
std::vector<BenchDocument> defaultBenchDocuments();
BenchDocument longBenchDocument();

// Writes the document to `path`; false when the file cannot be written or the name is unknown.
bool writeBenchDocument(const BenchDocument& document, const std::string& path);
