#pragma once

#include <QAbstractItemModel>
#include <QFileSystemWatcher>
#include <QIcon>

#include <memory>
#include <string>
#include <vector>

// The folder picker's tree of the file system, folders only. It has two top-level folders: the user's
// home folder ("Home"), so that it is at hand at the top, and the file system's root ("File System",
// "/"), under which everything else lies. Files and folders whose names begin with "." are left out;
// links to folders count as folders.
//
// A folder's sub-folders are listed the first time the view asks for them (when the folder is
// expanded), on a thread of their own, so a slow or hung file system never stops the window; they
// appear when the listing ends, sorted by name without regard to letter case. Until then every folder
// offers to have sub-folders. A folder once listed is watched: folders made or removed in it, by this
// program or another, show or go while the tree is open (listed again on a thread of their own).
// Paths are kept as the file system's bytes, so every folder name, also one that is no valid UTF-8,
// gives back its real path. Interface thread only.
class FolderTreeModel final : public QAbstractItemModel {
    Q_OBJECT
  public:
    explicit FolderTreeModel(QObject* parent = nullptr);
    ~FolderTreeModel() override;

    // The two top-level folders.
    QModelIndex homeIndex() const;
    QModelIndex rootIndex() const;

    // The folder's path: "/" for the root, the home folder's path, otherwise without a trailing "/";
    // empty for an invalid index.
    std::string path(const QModelIndex& index) const;

    // Whether the folder's sub-folders are being listed now, and whether they have been listed.
    bool isListing(const QModelIndex& index) const;
    bool isListed(const QModelIndex& index) const;

    // The folder of the tree nearest to `path` (an absolute path without "/" at its end, but for "/"):
    // the folder itself when it is shown, else the deepest shown folder above it (for a path below
    // the home folder, one below Home).
    QModelIndex closestIndex(const std::string& path) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

  private:
    struct Node;
    Node* node(const QModelIndex& index) const;
    QModelIndex indexOf(Node* node) const;
    // Lists the folder at `path` on a thread of its own; merge takes the names it found.
    void list(const std::string& path);
    void merge(const std::string& path, std::vector<std::string> names);
    Node* find(const std::string& path) const;
    void watch(const Node& folder);

    std::vector<std::unique_ptr<Node>> top_;
    QFileSystemWatcher* watcher_ = nullptr;
    QIcon folderIcon_;
    QIcon homeIcon_;
    QIcon rootIcon_;
};
