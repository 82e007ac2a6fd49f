#include "FolderTreeModel.h"

#include "AsyncTask.h"
#include "FileSystem.h"
#include "TextBytes.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

struct FolderTreeModel::Node {
    enum class State { NotListed, Listing, Listed };

    std::string path;
    QString name;
    Node* parent = nullptr;
    int row = 0;
    State state = State::NotListed;
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

// The names of the folders in `folder` (links to folders included), without those that begin with
// ".". A folder that cannot be read has none. Runs on a listing thread.
std::vector<std::string> subfolderNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator entry(folder, fs::directory_options::skip_permission_denied, error);
    for (; !error && entry != fs::directory_iterator(); entry.increment(error)) {
        std::string name = entry->path().filename().native();
        if (name.empty() || name.front() == '.') continue;
        std::error_code typeError;
        if (entry->is_directory(typeError)) names.push_back(std::move(name));
    }
    return names;
}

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
    const std::string home = HomeFolder();
    if (!home.empty() && home != "/") addTop(home, QStringLiteral("Home"));
    addTop(std::string(1, '/'), QStringLiteral("File System"));
}

// Listings still running finish on their own threads; their results go nowhere.
FolderTreeModel::~FolderTreeModel() = default;

QModelIndex FolderTreeModel::homeIndex() const {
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

FolderTreeModel::Node* FolderTreeModel::node(const QModelIndex& index) const {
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
    return folder->state != Node::State::Listed || !folder->children.empty();
}

bool FolderTreeModel::canFetchMore(const QModelIndex& parent) const {
    const Node* folder = node(parent);
    return folder != nullptr && folder->state == Node::State::NotListed;
}

void FolderTreeModel::fetchMore(const QModelIndex& parent) {
    Node* folder = node(parent);
    if (folder == nullptr || folder->state != Node::State::NotListed) return;
    folder->state = Node::State::Listing;

    // The listing thread owns nothing of the model, which may be gone when it ends; its result is
    // then dropped. Should no thread start, the folder shows as empty.
    AsyncTask::runThenCallback(
        this, [path = folder->path] { return subfolderNames(path); },
        [this, folder](std::vector<std::string> names) { addListed(folder, std::move(names)); });
}

void FolderTreeModel::addListed(Node* folder, std::vector<std::string> names) {
    std::vector<std::pair<QString, std::string>> sorted;
    sorted.reserve(names.size());
    for (std::string& name : names)
        sorted.emplace_back(fromBytes(name), std::move(name));
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        const int order = a.first.compare(b.first, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.second < b.second;
    });

    folder->state = Node::State::Listed;
    const QModelIndex parent = indexOf(folder);
    if (sorted.empty()) {
        // The folder offered sub-folders until now; the view asks again.
        emit dataChanged(parent, parent);
        return;
    }
    beginInsertRows(parent, 0, static_cast<int>(sorted.size()) - 1);
    for (auto& [name, bytes] : sorted) {
        auto child = std::make_unique<Node>();
        child->path = childPath(folder->path, bytes);
        child->name = name;
        child->parent = folder;
        child->row = static_cast<int>(folder->children.size());
        folder->children.push_back(std::move(child));
    }
    endInsertRows();
}
