#pragma once

#include <QAbstractItemModel>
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
// offers to have sub-folders. Paths are kept as the file system's bytes, so every folder name, also
// one that is no valid UTF-8, gives back its real path. Interface thread only.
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

    // Whether the folder's sub-folders are being listed now.
    bool isListing(const QModelIndex& index) const;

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
    void addListed(Node* node, std::vector<std::string> names);

    std::vector<std::unique_ptr<Node>> top_;
    QIcon folderIcon_;
    QIcon homeIcon_;
    QIcon rootIcon_;
};
