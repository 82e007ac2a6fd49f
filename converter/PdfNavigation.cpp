// The engine adapter's reading of links, the outline and the title (see Navigation.h).

#include "Navigation.h"
#include "PdfDocumentImpl.h"

#include <poppler/Annot.h>
#include <poppler/Catalog.h>
#include <poppler/Link.h>
#include <poppler/Outline.h>
#include <poppler/PDFDoc.h>
#include <poppler/Page.h>
#include <poppler/UTF.h>
#include <poppler/goo/GooString.h>
#include <poppler/goo/gmem.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace {

// ---- text

// Appends `u` in UTF-8; values that are no characters (surrogates, beyond U+10FFFF) as U+FFFD and
// control characters as a space.
void appendUtf8(std::string& out, std::uint32_t u) {
    if (u < 0x20 || (u >= 0x7F && u < 0xA0)) u = ' ';
    if ((u >= 0xD800 && u <= 0xDFFF) || u > 0x10FFFF) u = 0xFFFD;
    auto byte = [&out](std::uint32_t value) { out += static_cast<char>(static_cast<unsigned char>(value)); };
    if (u <= 0x7F) {
        byte(u);
    } else if (u <= 0x7FF) {
        byte(0xC0 | (u >> 6));
        byte(0x80 | (u & 0x3F));
    } else if (u <= 0xFFFF) {
        // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC. U+FFFD, put in above for
        // invalid values, takes this branch as well.
        byte(0xE0 | (u >> 12));
        byte(0x80 | ((u >> 6) & 0x3F));
        byte(0x80 | (u & 0x3F));
    } else {
        byte(0xF0 | (u >> 18));
        byte(0x80 | ((u >> 12) & 0x3F));
        byte(0x80 | ((u >> 6) & 0x3F));
        byte(0x80 | (u & 0x3F));
    }
}

// The longest title or outline entry kept, in characters; longer ones are cut there.
constexpr std::size_t kMaxTitleChars = 1000;

// Strips plain spaces from both ends. Callers have already turned tabs and line breaks into
// spaces, so those go too. Text that is empty or all spaces gives an empty string.
std::string trimmed(std::string text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    text.erase(text.find_last_not_of(' ') + 1);
    text.erase(0, first);
    return text;
}

std::string utf8Of(const Unicode* chars, int length) {
    std::string out;
    // The cut comes before the trimming, so leading spaces count towards the limit. A length of
    // zero or less reads nothing from the array.
    const int kept = std::min(length, static_cast<int>(kMaxTitleChars));
    for (int i = 0; i < kept; ++i)
        appendUtf8(out, chars[i]);
    return trimmed(std::move(out));
}

// A PDF text string (UTF-16 with its byte order mark, UTF-8 with its mark, else PDFDocEncoding).
std::string utf8OfTextString(const GooString& text) {
    Unicode* chars = nullptr;
    // The call allocates the array it hands back through chars; it is freed below once utf8Of has
    // copied the text.
    const int length = TextStringToUCS4(text.toStr(), &chars);
    std::string out = utf8Of(chars, length);
    gfree(chars);
    return out;
}

// The characters of XML text with its five named references and numeric ones read.
std::string unescapeXml(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::size_t end = text.find(';', i);
        // The distance limit leaves room for the longest useful reference, &#x10FFFF; with its
        // semicolon 9 places on. It also holds a number to 8 digits, which keeps std::stoul below
        // from overflowing. An ampersand without a near semicolon is plain text, and reading goes
        // on right after it.
        if (end == std::string_view::npos || end - i > 10) {
            out += '&';
            continue;
        }
        const std::string_view name = text.substr(i + 1, end - i - 1);
        std::uint32_t u = 0;
        if (name == "amp")
            u = '&';
        else if (name == "lt")
            u = '<';
        else if (name == "gt")
            u = '>';
        else if (name == "quot")
            u = '"';
        else if (name == "apos")
            u = '\'';
        else if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits(name.substr(hex ? 2 : 1));
            // A reference without valid digits, such as &#x; becomes U+FFFD. A number beyond
            // Unicode is capped at 0x110000, which appendUtf8 also writes as U+FFFD.
            if (digits.empty() ||
                digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
                u = 0xFFFD;
            else
                u = static_cast<std::uint32_t>(
                    std::min(std::stoul(digits, nullptr, hex ? 16 : 10), 0x110000UL));
        } else {
            // An unknown name keeps its ampersand and the following rounds copy the rest, so
            // &nbsp; comes out unchanged.
            out += '&';
            continue;
        }
        appendUtf8(out, u);
        // Continues after the semicolon, so decoded characters are not read again: &amp;lt; gives
        // the text &lt; and not a less-than sign.
        i = end;
    }
    return out;
}

// The XMP metadata's dc:title: the text of the first rdf:li inside dc:title, or dc:title's own text.
std::string xmpTitle(const std::string& xml) {
    const std::size_t title = xml.find("<dc:title");
    if (title == std::string::npos) return {};
    const std::size_t close = xml.find("</dc:title>", title);
    if (close == std::string::npos) return {};
    std::string_view inside(xml.data() + title, close - title);
    const std::size_t item = inside.find("<rdf:li");
    // The text starts after the end of the opening tag, whatever attributes it has, such as a
    // language on rdf:li. Without a list item the search starts at the dc:title tag itself.
    std::size_t start = inside.find('>', item == std::string_view::npos ? 0 : item);
    if (start == std::string_view::npos) return {};
    ++start;
    std::size_t end = inside.find('<', start);
    // The closing dc:title tag was cut off above, so a title written directly inside dc:title runs
    // to the end of the view.
    if (end == std::string_view::npos) end = inside.size();
    std::string text = unescapeXml(inside.substr(start, end - start));
    // Control characters and broken UTF-8 stay out of the title.
    std::string clean;
    for (const char c : text)
        clean += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
    if (clean.size() > 4 * kMaxTitleChars) clean.resize(4 * kMaxTitleChars);
    return trimmed(std::move(clean));
}

// ---- places and targets

// A page's transformation from its user space to the points of the page as shown.
struct PageSpace {
    double ctm[6] = {1, 0, 0, 1, 0, 0};
    double width = 0, height = 0; // as shown

    explicit PageSpace(Page& page) {
        // At 72 dpi one device unit is one point. The matrix is built from the crop box with y
        // running down from the top: on an unrotated page 842 points high whose crop box starts at
        // 0, a user y of 742 becomes 100.
        page.getDefaultCTM(ctm, 72, 72, 0, false, true);
        // A quarter turn swaps the sides: a 595 by 842 crop box turned by 90 degrees is shown 842
        // wide and 595 high.
        const bool turned = page.getRotate() == 90 || page.getRotate() == 270;
        width = turned ? page.getCropHeight() : page.getCropWidth();
        height = turned ? page.getCropWidth() : page.getCropHeight();
    }
    double x(double ux, double uy) const { return ctm[0] * ux + ctm[2] * uy + ctm[4]; }
    double y(double ux, double uy) const { return ctm[1] * ux + ctm[3] * uy + ctm[5]; }
};

bool isAllowedAddress(const std::string& address) {
    const std::size_t colon = address.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = address.substr(0, colon);
    for (char& c : scheme)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return scheme == "http" || scheme == "https" || scheme == "mailto";
}

// Where a destination leads: its page and, when it gives a top, the place on that page.
LinkDrop resolveDestination(PDFDoc& doc, const LinkDest& dest, LinkTarget& target) {
    if (!dest.isOk()) return LinkDrop::BadDestination;
    const int page = dest.isPageRef() ? doc.findPage(dest.getPageRef()) : dest.getPageNum();
    // Both ways of naming a page are held to 1 up to the page count before the target is written,
    // so a bad destination leaves the target untouched.
    if (page < 1 || page > doc.getNumPages()) return LinkDrop::BadDestination;
    target.kind = LinkTarget::Kind::Page;
    target.page = page;
    bool hasTop = false;
    switch (dest.getKind()) {
    case destXYZ:
    case destFitH:
    case destFitBH:
        // These kinds may leave the top unspecified; the page is then the target without a place
        // on it.
        hasTop = dest.getChangeTop();
        break;
    case destFitR:
        hasTop = true;
        break;
    default:
        break;
    }
    Page* shown = doc.getPage(page);
    if (hasTop && shown != nullptr && std::isfinite(dest.getTop())) {
        const PageSpace space(*shown);
        // The left edge matters because on a page turned by a quarter the shown y depends on the
        // user x. Without a usable left the crop box's edge stands in.
        const double left =
            dest.getChangeLeft() && std::isfinite(dest.getLeft()) ? dest.getLeft() : shown->getCropBox()->x1;
        const double top = space.y(left, dest.getTop());
        // A place outside the page moves to its nearest edge: a top of 900 on a page 842 high maps
        // to -58 and becomes 0.
        if (std::isfinite(top)) target.top = std::clamp(top, 0.0, space.height);
    }
    return LinkDrop::None;
}

// Fills the target and returns None, or returns the reason why the action leads nowhere. The casts
// below rely on getKind naming the action's real class.
LinkDrop resolveAction(PDFDoc& doc, const LinkAction* action, LinkTarget& target) {
    if (action == nullptr || !action->isOk()) return LinkDrop::NoAction;
    switch (action->getKind()) {
    case actionGoTo: {
        const auto* goTo = static_cast<const LinkGoTo*>(action);
        // An explicit destination wins; a name is looked up in the document otherwise.
        if (goTo->getDest() != nullptr) return resolveDestination(doc, *goTo->getDest(), target);
        if (goTo->getNamedDest() != nullptr) {
            const std::unique_ptr<LinkDest> named = doc.findDest(goTo->getNamedDest());
            if (named == nullptr) return LinkDrop::BadDestination;
            return resolveDestination(doc, *named, target);
        }
        return LinkDrop::BadDestination;
    }
    case actionURI: {
        const std::string& address = static_cast<const LinkURI*>(action)->getURI();
        if (!isAllowedAddress(address)) return LinkDrop::Scheme;
        target.kind = LinkTarget::Kind::Address;
        target.address = address;
        return LinkDrop::None;
    }
    default:
        return LinkDrop::OtherAction;
    }
}

} // namespace

std::vector<PageLink> readPageLinks(PdfDocument& document, int page) {
    std::vector<PageLink> links;
    Page* shown = PdfDocumentAccess::impl(document).page(page);
    if (shown == nullptr) return links;
    PDFDoc& doc = *PdfDocumentAccess::impl(document).doc;
    const PageSpace space(*shown);
    // Owns the link list for the length of the loop; the annotation pointers taken from it are not
    // kept.
    const std::unique_ptr<Links> annotations = shown->getLinks();
    for (AnnotLink* annotation : annotations->getLinks()) {
        // The limit counts links already kept, so annotations skipped for having no area do not
        // use it up.
        if (links.size() >= kMaxLinksPerPage) break;
        double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        annotation->getRect(&x1, &y1, &x2, &y2);
        PageLink link;
        // All four corners are mapped, since a turned page changes which of them is leftmost or
        // topmost.
        const double xs[4] = {space.x(x1, y1), space.x(x2, y2), space.x(x1, y2), space.x(x2, y1)};
        const double ys[4] = {space.y(x1, y1), space.y(x2, y2), space.y(x1, y2), space.y(x2, y1)};
        link.xMin = std::max(0.0, *std::min_element(xs, xs + 4));
        link.xMax = std::min(space.width, *std::max_element(xs, xs + 4));
        link.yMin = std::max(0.0, *std::min_element(ys, ys + 4));
        link.yMax = std::min(space.height, *std::max_element(ys, ys + 4));
        // Clipping can turn a box inside out: on a page 595 wide, a link from 600 to 650 gets xMin
        // 600 and xMax 595 and is left out.
        if (!(link.xMax > link.xMin && link.yMax > link.yMin)) continue; // outside the page, or no area
        link.drop = resolveAction(doc, annotation->getAction(), link.target);
        // A link that leads nowhere is still listed with its reason, but with an empty target.
        if (link.drop != LinkDrop::None) link.target = LinkTarget{};
        links.push_back(std::move(link));
    }
    return links;
}

namespace {

// Writes the tree as a flat list, parent before children, with depth telling the nesting. Depth
// starts at 0 and maxDepth is itself allowed, so a maxDepth of 2 gives up to three levels.
void walkOutline(PDFDoc& doc, const std::vector<OutlineItem*>& items, int depth, std::size_t maxEntries,
                 int maxDepth, DocumentOutline& outline) {
    for (OutlineItem* item : items) {
        // Checked when a further item is waiting, so an outline of exactly maxEntries items is not
        // marked as cut. The entries are shared by all levels, so once they are full the callers'
        // loops stop here too.
        if (outline.entries.size() >= maxEntries) {
            outline.cut = true;
            return;
        }
        OutlineEntry entry;
        entry.title = utf8Of(item->getTitle(), item->getTitleLength());
        entry.depth = depth;
        // An entry without a usable target stays in the list, so its children keep their parent.
        if (resolveAction(doc, item->getAction(), entry.target) != LinkDrop::None)
            entry.target = LinkTarget{};
        outline.entries.push_back(std::move(entry));
        if (!item->hasKids()) continue;
        if (depth >= maxDepth) {
            outline.cut = true;
            continue;
        }
        // The children are loaded on opening; getKids has nothing to give before that.
        item->open();
        if (const std::vector<OutlineItem*>* kids = item->getKids(); kids != nullptr)
            walkOutline(doc, *kids, depth + 1, maxEntries, maxDepth, outline);
    }
}

} // namespace

DocumentOutline readOutline(PdfDocument& document, std::size_t maxEntries, int maxDepth) {
    DocumentOutline outline;
    auto& impl = PdfDocumentAccess::impl(document);
    if (!impl.ok) return outline;
    Outline* root = impl.doc->getOutline();
    if (root == nullptr || root->getItems() == nullptr) return outline;
    walkOutline(*impl.doc, *root->getItems(), 0, maxEntries, maxDepth, outline);
    return outline;
}

// The document information's title comes first. The XMP metadata is read when that title is
// missing or is blank after trimming, and without either the result is empty.
std::string readDocumentTitle(PdfDocument& document) {
    auto& impl = PdfDocumentAccess::impl(document);
    if (!impl.ok) return {};
    if (const std::unique_ptr<GooString> info = impl.doc->getDocInfoTitle(); info != nullptr) {
        std::string title = utf8OfTextString(*info);
        if (!title.empty()) return title;
    }
    if (const std::unique_ptr<GooString> metadata = impl.doc->readMetadata(); metadata != nullptr)
        return xmpTitle(metadata->toStr());
    return {};
}
