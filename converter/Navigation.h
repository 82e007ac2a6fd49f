#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// What leads around a document in faithful pages: its links, its outline (bookmarks) and its title,
// read from the PDF by the engine adapter and written into the pages and the guide. Places on a page
// are in its points (one CSS pixel each) from the top-left corner of its crop box as shown, that
// is after the page's own rotation, y down, as in the text layout.

// Where a link or an outline entry leads.
struct LinkTarget {
    enum class Kind {
        None,    // nowhere that a page may link to (see LinkDrop)
        Page,    // a page of this document
        Address, // an address outside it: http, https or mailto only
    };
    Kind kind = Kind::None;
    int page = 0;              // Page: its number, 1-based
    std::optional<double> top; // Page: the place on the page to show at the top, when the PDF gives one
    std::string address;       // Address: the address as the PDF gives it (after its base, if any)
};

// Why a link of the PDF leads nowhere in the pages.
enum class LinkDrop {
    None,           // it is kept
    NoAction,       // no action or destination at all
    Scheme,         // an address of another scheme than http, https or mailto (javascript:, file:, ...)
    OtherAction,    // an action a page cannot do: launch, another file, JavaScript, forms, media, ...
    BadDestination, // a destination that names no page of the document
    OutsideRange,   // a page of the document that is not converted
    TooMany,        // the document has more links than the pages keep (kMaxDocumentLinks)
};

// One link annotation of a page: its rectangle (clipped to the page) and where it leads.
struct PageLink {
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    LinkTarget target;
    LinkDrop drop = LinkDrop::None;
};

// One entry of the outline, in the order of the outline walked depth first.
struct OutlineEntry {
    std::string title; // UTF-8, as the PDF gives it (PDFDocEncoding or UTF-16 read); not escaped
    int depth = 0;     // 0 for the top level
    LinkTarget target;
};

struct DocumentOutline {
    std::vector<OutlineEntry> entries;
    bool cut = false; // more entries, or deeper ones, than the limits let in were left out
};

class PdfDocument;

// ---- read by the engine adapter

// The link annotations of page `page` (1-based), in the order of the page's annotations, at most
// kMaxLinksPerPage of them. A destination in the document (a page, with a place when the PDF gives a
// top, or a named one) gives a Page target, an URI action of the schemes http, https and mailto
// (letters in any case) an Address; every other link has the kind None and a reason. Rectangles
// wholly outside the page are left out. A page number out of range gives none.
inline constexpr std::size_t kMaxLinksPerPage = 10'000;
std::vector<PageLink> readPageLinks(PdfDocument& document, int page);

// The document's outline, depth first, with at most `maxEntries` entries no deeper than `maxDepth`
// (0: the top level only); `cut` tells that more were left out. A document without an outline gives
// none. Loops in the outline end where they come back (the engine reads no item twice on a path).
DocumentOutline readOutline(PdfDocument& document, std::size_t maxEntries, int maxDepth);

// The document's title in UTF-8: the document information's Title, else the XMP metadata's
// dc:title, with white space at its ends trimmed and control characters as spaces; empty when it
// has none.
std::string readDocumentTitle(PdfDocument& document);

// ---- what the converter gives the page writer

// The most links kept of one document, so that a hostile one cannot fill the memory with them.
inline constexpr std::size_t kMaxDocumentLinks = 200'000;

// The limits of the outline shown in the guide.
inline constexpr std::size_t kMaxOutlineEntries = 5'000;
inline constexpr int kMaxOutlineDepth = 16;

// The counts of a document's links, for the benchmark's and the tests' reports.
struct LinkCounts {
    std::size_t made = 0;
    std::map<LinkDrop, std::size_t> dropped;
};

// The links, outline and title of the converted pages `first`..`last` of a document, read once
// before its pages are written and shared, unchanged, by the threads that write them.
struct DocumentNavigation {
    int first = 1, last = 0;
    std::map<int, std::vector<PageLink>> links; // per page of the range: the links kept
    std::map<int, std::set<int>> places;        // per page of the range: the places links lead to
    DocumentOutline outline;
    std::string title;
    LinkCounts counts;

    // The links kept of page `page`, none when it has none.
    const std::vector<PageLink>& linksOf(int page) const;
    // The places on page `page` that links lead to, in whole points from its top.
    const std::set<int>& placesOf(int page) const;
};

// Reads the navigation of pages first..last of `document`: the links of every page of the range,
// kept when they lead to an address or to a page of the range (else counted as dropped), at most
// `maxLinks` of them (the rest counted as TooMany), the outline within the limits above, and the title.
DocumentNavigation readNavigation(PdfDocument& document, int first, int last,
                                  std::size_t maxLinks = kMaxDocumentLinks);

// The fragment of a page's address that shows the place `top` (points from the page's top): "y<top>"
// in whole points.
std::string placeFragment(int top);
int placeOf(double top);

// The address a target in pages first..last takes from a page or the guide: "page<N>.html", with
// "#<fragment>" for a place; the address itself for an Address; empty when it leads to no converted
// page.
std::string targetHref(const LinkTarget& target, int first, int last);
