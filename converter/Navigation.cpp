/*
 * Gathers a document's links, outline and title into one structure, and turns targets into the
 * addresses that pages link with. Reading goes page by page through the links, then the outline,
 * noting each in-range place on the way. Those notes and the addresses share one rounding, so a
 * link's fragment matches the id written for its place.
 */
#include "Navigation.h"

#include <cmath>

namespace {

bool inRange(const LinkTarget& target, int first, int last) {
    return target.kind == LinkTarget::Kind::Page && target.page >= first && target.page <= last;
}

} // namespace

// A page without links gets a shared empty vector, so the lookup inserts nothing into the map.
const std::vector<PageLink>& DocumentNavigation::linksOf(int page) const {
    static const std::vector<PageLink> none;
    const auto found = links.find(page);
    return found == links.end() ? none : found->second;
}

const std::set<int>& DocumentNavigation::placesOf(int page) const {
    static const std::set<int> none;
    const auto found = places.find(page);
    return found == places.end() ? none : found->second;
}

// Rounds down, so 72.9 gives 72; negative, infinite and not-a-number tops give 0.
int placeOf(double top) {
    return std::isfinite(top) && top > 0 ? static_cast<int>(std::floor(top)) : 0;
}

std::string placeFragment(int top) {
    return "y" + std::to_string(top);
}

// Page 3 with top 72.9 gives "page3.html#y72" when 3 is in the range.
std::string targetHref(const LinkTarget& target, int first, int last) {
    if (target.kind == LinkTarget::Kind::Address) return target.address;
    if (!inRange(target, first, last)) return {};
    std::string href = "page" + std::to_string(target.page) + ".html";
    if (target.top) href += "#" + placeFragment(placeOf(*target.top));
    return href;
}

DocumentNavigation readNavigation(PdfDocument& document, int first, int last, std::size_t maxLinks) {
    DocumentNavigation navigation;
    navigation.first = first;
    navigation.last = last;
    const auto notePlace = [&navigation](const LinkTarget& target) {
        if (inRange(target, navigation.first, navigation.last) && target.top)
            navigation.places[target.page].insert(placeOf(*target.top));
    };
    // A `first` below 1 ends the loop at once, leaving the links empty.
    for (int page = first; page <= last && page > 0; ++page) {
        for (PageLink& link : readPageLinks(document, page)) {
            // Tested before the limit, so out-of-range links use up none of `maxLinks`.
            if (link.drop == LinkDrop::None && link.target.kind == LinkTarget::Kind::Page &&
                !inRange(link.target, first, last))
                link.drop = LinkDrop::OutsideRange;
            if (link.drop == LinkDrop::None && navigation.counts.made >= maxLinks)
                link.drop = LinkDrop::TooMany;
            if (link.drop != LinkDrop::None) {
                ++navigation.counts.dropped[link.drop];
                continue;
            }
            ++navigation.counts.made;
            // Must come before the move below, which may empty the target.
            notePlace(link.target);
            navigation.links[page].push_back(std::move(link));
        }
        if (page == last) break; // last may be the largest int
    }
    navigation.outline = readOutline(document, kMaxOutlineEntries, kMaxOutlineDepth);
    for (const OutlineEntry& entry : navigation.outline.entries)
        notePlace(entry.target);
    navigation.title = readDocumentTitle(document);
    return navigation;
}
