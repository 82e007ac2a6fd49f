/*
 * Serves a tree of folders to a view and fills it only as the view asks. fetchMore marks a folder
 * and list reads its sub-folder names on another thread; merge takes the names, looks the folder
 * up by path and applies the difference as row removals and insertions. A folder merged once can
 * be watched, and a change in it goes through list and merge again. Model indexes carry bare Node
 * pointers, so the tree owns each node at a fixed address and keeps its row number in step with
 * its place.
 */
#include "FolderTreeModel.h"

#include "AsyncTask.h"
#include "FileSystem.h"
#include "TextBytes.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

namespace fs = std::filesystem;

struct FolderTreeModel::Node {
    // NotListed lets the view fetch, Listing blocks a second fetch, and Listed means the children
    // are known, even when there are none.
    enum class State { NotListed, Listing, Listed };

    std::string path;
    QString name;
    Node* parent = nullptr;
    // The place in the parent's children, or in top_. indexOf relies on it, so every insertion or
    // removal has to renumber.
    int row = 0;
    State state = State::NotListed;
    // Held by pointer so that a child keeps its address when the list grows or shifts; model
    // indexes and the grandchildren's `parent` point to it.
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

// The names of the folders in `folder` (links to folders included), without those that begin with
// ".". A folder that cannot be read has none. Runs on a listing thread.
std::vector<std::string> subfolderNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entry(folder, fs::directory_options::skip_permission_denied, error);
    // The error_code forms report failures without throwing. A failed open or step ends the loop,
    // and the names found so far are returned.
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        std::string name = entry->path().filename().native();
        if (name.empty() || name.front() == '.') continue;
        // A separate error, since `error` ends the loop: an entry whose type cannot be read is
        // passed over and the rest are still listed.
        std::error_code typeError;
        if (entry->is_directory(typeError)) names.push_back(std::move(name));
    }
    return names;
}

// Joins with exactly one "/": "/" and "usr" give "/usr", "/home" and "docs" give "/home/docs".
// Paths are compared as plain strings, so they must all be built alike.
std::string childPath(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() != '/' ? folder + "/" + name : folder + name;
}

} // namespace

FolderTreeModel::FolderTreeModel(QObject* parent) : QAbstractItemModel(parent) {
    folderIcon_ = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    homeIcon_ = QApplication::style()->standardIcon(QStyle::SP_DirHomeIcon);
    rootIcon_ = QApplication::style()->standardIcon(QStyle::SP_DriveHDIcon);

    const auto addTop = [this](std::string path, const QString& name) {
        auto folder = std::make_unique<Node>();
        folder->path = std::move(path);
        folder->name = name;
        folder->row = static_cast<int>(top_.size());
        top_.push_back(std::move(folder));
    };
    std::string home = HomeFolder();
    // A trailing "/" would keep the home path from matching the paths that childPath builds. The
    // root's own "/" stays.
    while (home.size() > 1 && home.back() == '/')
        home.pop_back();
    // Without a home folder, or with "/" as home, the root is the only top-level folder. Home goes
    // in first and the root last; homeIndex, rootIndex and closestIndex depend on that order.
    if (!home.empty() && home != "/") addTop(home, QStringLiteral("Home"));
    addTop(std::string(1, '/'), QStringLiteral("File System"));

    watcher_ = new QFileSystemWatcher(this);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this](const QString& changed) {
        // A listed folder keeps its state while it is read again, so its rows stay shown and merge
        // changes only what differs.
        if (const Node* folder = find(toBytes(changed));
            folder != nullptr && folder->state == Node::State::Listed)
            list(folder->path);
    });
}

// Listings still running finish on their own threads; their results go nowhere.
FolderTreeModel::~FolderTreeModel() = default;

QModelIndex FolderTreeModel::homeIndex() const {
    // One entry means that only the root was added.
    return top_.size() > 1 ? createIndex(0, 0, top_.front().get()) : QModelIndex();
}

QModelIndex FolderTreeModel::rootIndex() const {
    return createIndex(static_cast<int>(top_.size()) - 1, 0, top_.back().get());
}

std::string FolderTreeModel::path(const QModelIndex& index) const {
    const Node* folder = node(index);
    return folder != nullptr ? folder->path : std::string();
}

bool FolderTreeModel::isListing(const QModelIndex& index) const {
    const Node* folder = node(index);
    return folder != nullptr && folder->state == Node::State::Listing;
}

bool FolderTreeModel::isListed(const QModelIndex& index) const {
    const Node* folder = node(index);
    return folder != nullptr && folder->state == Node::State::Listed;
}

namespace {

// Whether `path` is `folder` or lies below it.
bool isAtOrBelow(const std::string& path, const std::string& folder) {
    // The root needs its own test: its path already ends in "/", so the check below for a "/"
    // after the folder's path would fail for "/usr".
    if (folder == "/") return !path.empty() && path.front() == '/';
    // The "/" after the prefix keeps siblings apart: "/home/ab" begins with "/home/a", but its
    // next character is "b", so it is not below it.
    return path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                              path[folder.size()] == '/');
}

} // namespace

QModelIndex FolderTreeModel::closestIndex(const std::string& path) const {
    // The first match wins, and the root matches every absolute path. As Home stands before it, a
    // path at or below the home folder leads to Home.
    const auto top = std::find_if(top_.begin(), top_.end(),
                                  [&path](const auto& folder) { return isAtOrBelow(path, folder->path); });
    if (top == top_.end()) return {};
    Node* closest = top->get();
    // Goes down one level a pass until the path is met or no known child leads to it. If "/usr" is
    // known but not yet listed, "/usr/lib" ends at "/usr".
    for (bool deeper = true; deeper && closest->path != path;) {
        deeper = false;
        for (const auto& child : closest->children) {
            if (isAtOrBelow(path, child->path)) {
                closest = child.get();
                deeper = true;
                break;
            }
        }
    }
    return indexOf(closest);
}

FolderTreeModel::Node* FolderTreeModel::find(const std::string& path) const {
    Node* folder = node(closestIndex(path));
    // The closest folder may be just an ancestor; only an exact match counts as found.
    return folder != nullptr && folder->path == path ? folder : nullptr;
}

FolderTreeModel::Node* FolderTreeModel::node(const QModelIndex& index) const {
    // The pointer means a Node only in this model's own indexes; others give null.
    return index.isValid() && index.model() == this ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex FolderTreeModel::indexOf(Node* folder) const {
    return folder != nullptr ? createIndex(folder->row, 0, folder) : QModelIndex();
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    const auto& children = parent.isValid() ? node(parent)->children : top_;
    if (row >= static_cast<int>(children.size())) return {};
    return createIndex(row, 0, children[static_cast<std::size_t>(row)].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex& child) const {
    const Node* folder = node(child);
    // A top-level folder has a null parent, which becomes the invalid index that stands for the
    // tree's invisible root.
    return folder != nullptr ? indexOf(folder->parent) : QModelIndex();
}

int FolderTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0) return 0;
    return static_cast<int>((parent.isValid() ? node(parent)->children : top_).size());
}

int FolderTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant FolderTreeModel::data(const QModelIndex& index, int role) const {
    const Node* folder = node(index);
    if (folder == nullptr) return {};
    switch (role) {
    case Qt::DisplayRole:
        return folder->name;
    case Qt::ToolTipRole:
        // Only the top-level folders have names that do not show where they lie.
        return folder->parent == nullptr ? fromBytes(folder->path) : QVariant();
    case Qt::DecorationRole:
        if (folder->parent != nullptr) return folderIcon_;
        return folder == top_.back().get() ? rootIcon_ : homeIcon_;
    default:
        return {};
    }
}

bool FolderTreeModel::hasChildren(const QModelIndex& parent) const {
    if (!parent.isValid()) return !top_.empty();
    const Node* folder = node(parent);
    // Answering yes before the listing makes the view offer to expand the folder, and expanding is
    // what triggers fetchMore.
    return folder->state != Node::State::Listed || !folder->children.empty();
}

bool FolderTreeModel::canFetchMore(const QModelIndex& parent) const {
    const Node* folder = node(parent);
    return folder != nullptr && folder->state == Node::State::NotListed;
}

void FolderTreeModel::fetchMore(const QModelIndex& parent) {
    Node* folder = node(parent);
    if (folder == nullptr || folder->state != Node::State::NotListed) return;
    // Set before the listing starts, so that repeated calls from the view do not start another.
    folder->state = Node::State::Listing;
    list(folder->path);
}

void FolderTreeModel::list(const std::string& path) {
    // The listing thread owns nothing of the model, which may be gone when it ends; its result is
    // then dropped. It finds its folder again by path, which may have gone meanwhile. Should no
    // thread start, the folder shows as empty.
    AsyncTask::runThenCallback(
        this, [path] { return subfolderNames(path); },
        [this, path](std::vector<std::string> names) { merge(path, std::move(names)); });
}

void FolderTreeModel::watch(const Node& folder) {
    // A name that is no UTF-8 cannot be handed to the watcher; that folder is listed once.
    if (isUtf8(folder.path)) watcher_->addPath(fromBytes(folder.path));
}

void FolderTreeModel::merge(const std::string& path, std::vector<std::string> names) {
    Node* folder = find(path);
    if (folder == nullptr) return; // gone meanwhile
    std::vector<std::pair<QString, std::string>> sorted;
    sorted.reserve(names.size());
    for (std::string& name : names)
        sorted.emplace_back(fromBytes(name), std::move(name));
    const auto before = [](const std::pair<QString, std::string>& a,
                           const std::pair<QString, std::string>& b) {
        // Names equal but for case fall back to their bytes, so "Docs" comes before "docs".
        // Different folders never tie, which gives the insertion walk below a fixed order.
        const int order = a.first.compare(b.first, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.second < b.second;
    };
    std::sort(sorted.begin(), sorted.end(), before);

    // Read before the state changes: only a first listing adds the watch and may need the signal
    // at the end.
    const bool firstListing = folder->state != Node::State::Listed;
    folder->state = Node::State::Listed;
    if (firstListing) watch(*folder);
    const QModelIndex parent = indexOf(folder);
    auto& children = folder->children;
    const auto renumber = [&children] {
        for (std::size_t row = 0; row < children.size(); ++row)
            children[row]->row = static_cast<int>(row);
    };

    // Folders no longer there go, with all that was listed below them.
    std::unordered_set<std::string> found;
    for (const auto& entry : sorted)
        found.insert(childPath(folder->path, entry.second));
    // From the last row up, so that an erased row does not shift those still to be checked.
    for (int row = static_cast<int>(children.size()) - 1; row >= 0; --row) {
        if (found.count(children[static_cast<std::size_t>(row)]->path) != 0) continue;
        beginRemoveRows(parent, row, row);
        children.erase(children.begin() + row);
        // Must precede endRemoveRows, as the view may then ask for indexes built from these
        // numbers.
        renumber();
        endRemoveRows();
    }
    // New folders come in at their place in the order.
    std::size_t at = 0;
    // Both lists are in the same order, so one walk is enough. With Alpha and Gamma shown and
    // Alpha, Beta and Gamma found, Alpha matches row 0, Beta goes in at row 1 before Gamma, and
    // Gamma then matches row 2.
    for (auto& [name, bytes] : sorted) {
        std::string newPath = childPath(folder->path, bytes);
        while (at < children.size() && children[at]->path != newPath &&
               before({children[at]->name, children[at]->path}, {name, newPath}))
            ++at;
        if (at < children.size() && children[at]->path == newPath) {
            ++at;
            continue;
        }
        const int row = static_cast<int>(at);
        beginInsertRows(parent, row, row);
        auto child = std::make_unique<Node>();
        child->path = std::move(newPath);
        child->name = name;
        child->parent = folder;
        children.insert(children.begin() + row, std::move(child));
        renumber();
        endInsertRows();
        ++at;
    }
    // A folder that offered sub-folders until now and has none: the view asks again.
    if (firstListing && children.empty()) emit dataChanged(parent, parent);
}
