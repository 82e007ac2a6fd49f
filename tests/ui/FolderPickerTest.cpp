// The folder picker, opened from the file list page's add-folder button: the tree of folders it
// shows, where it opens, its path field, folders made meanwhile, what OK and Cancel write, "Include
// Subfolder" from one opening to the next, and the PDFs the page then adds.

#include "FolderPicker.h"
#include "BackgroundAddition.h"
#include "FileListPage.h"
#include "FileListView.h"
#include "FolderTreeModel.h"
#include "MainWindow.h"
#include "UiTestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <filesystem>

namespace {

QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// The names of the folders listed under `parent`, once its listing has ended.
QStringList listed(FolderTreeModel* model, const QModelIndex& parent) {
    QStringList names;
    for (int row = 0; row < model->rowCount(parent); ++row)
        names << model->index(row, 0, parent).data().toString();
    return names;
}

// The index of the folder named `name` under `parent`; invalid when there is none.
QModelIndex folderNamed(FolderTreeModel* model, const QModelIndex& parent, const QString& name) {
    for (int row = 0; row < model->rowCount(parent); ++row)
        if (model->index(row, 0, parent).data().toString() == name) return model->index(row, 0, parent);
    return {};
}

} // namespace

class FolderPickerTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<UiScratch> scratch;
    std::unique_ptr<MainWindow> frame;

    void open() {
        frame = openMainWindow(scratch->store());
        QVERIFY(frame);
    }
    // Opens the picker from the add-folder button and hands it to `handle`, which closes it.
    void withPicker(std::function<void(FolderPicker*)> handle) {
        bool opened = false;
        answerNext<FolderPicker>([&](FolderPicker* picker) {
            opened = true;
            handle(picker);
            if (picker->isVisible()) picker->reject(); // a check inside failed: the test goes on to fail
        });
        QTest::mouseClick(child<QPushButton>(frame.get(), "addFolderButton"), Qt::LeftButton);
        QVERIFY(opened);
    }
    static QCheckBox* checkBox(FolderPicker* picker) {
        return child<QCheckBox>(picker, "includeSubfoldersCheck");
    }
    // Selects the folder `relative` below the home folder by clicking through the tree.
    static void selectHomeFolder(FolderPicker* picker, const QStringList& relative) {
        FolderTreeModel* model = picker->folders();
        QModelIndex folder = model->homeIndex();
        for (const QString& name : relative) {
            picker->shellTree()->expand(folder);
            QTRY_VERIFY(!model->isListing(folder));
            folder = folderNamed(model, folder, name);
            QVERIFY2(folder.isValid(), qPrintable(name));
        }
        picker->shellTree()->scrollTo(folder);
        QTest::mouseClick(picker->shellTree()->viewport(), Qt::LeftButton, {},
                          picker->shellTree()->visualRect(folder).center());
    }
    // The list's paths once the folder's addition, which goes on after the picker has closed, has ended.
    QStringList paths() const {
        if (!QTest::qWaitFor([this] { return !frame->fileListPage()->addition().isRunning(); }))
            qWarning("the folder's addition did not end");
        auto* list = child<FileListView>(frame.get(), "fileList");
        QStringList cells;
        for (int row = 0; row < list->model()->rowCount(); ++row)
            cells << list->model()->index(row, 0).data().toString();
        return cells;
    }

  private slots:
    void init() {
        scratch = std::make_unique<UiScratch>();
        for (const char* name :
             {"home/docs/b.pdf", "home/docs/A.PDF", "home/docs/notes.txt", "home/docs/sub/c.pdf",
              "home/Zeta/z.pdf", "home/.hidden/h.pdf", "home/file.pdf"})
            scratch->writeFile(name, "%PDF-1.4\n");
        std::filesystem::create_directory_symlink(scratch->home() + "/docs", scratch->home() + "/linked");
    }

    void cleanup() {
        frame.reset();
        scratch.reset();
    }

    void showsTheFoldersWithTheHomeFolderOpenAtTheTop() {
        open();
        withPicker([&](FolderPicker* picker) {
            QCOMPARE(picker->windowTitle(), QStringLiteral("Browse For Folder"));
            QCOMPARE(picker->size(), QSize(330, 297));
            FolderTreeModel* model = picker->folders();
            QCOMPARE(listed(model, QModelIndex()), (QStringList{"Home", "File System"}));
            QCOMPARE(model->path(model->homeIndex()), scratch->home());
            QCOMPARE(model->path(model->rootIndex()), std::string("/"));
            QVERIFY(picker->shellTree()->isExpanded(model->homeIndex()));
            // Folders only, in name order without regard to case; links to folders count, hidden folders
            // not.
            QTRY_COMPARE(listed(model, model->homeIndex()), (QStringList{"docs", "linked", "Zeta"}));
            QCOMPARE(model->path(folderNamed(model, model->homeIndex(), "Zeta")), scratch->home() + "/Zeta");

            // The home folder is current and selected, so what the tree frames is what OK takes; the
            // tree has the focus, no context menu, no drags.
            QCOMPARE(picker->shellTree()->selectionModel()->selectedRows(),
                     QModelIndexList{model->homeIndex()});
            QCOMPARE(picker->shellTree()->currentIndex(), model->homeIndex());
            QVERIFY(child<QPushButton>(picker, "okButton")->isEnabled());
            QCOMPARE(picker->focusWidget(), static_cast<QWidget*>(picker->shellTree()));
            QCOMPARE(picker->shellTree()->contextMenuPolicy(), Qt::PreventContextMenu);
            QCOMPARE(picker->shellTree()->dragDropMode(), QAbstractItemView::NoDragDrop);
            QVERIFY(!picker->shellTree()->acceptDrops());
            QVERIFY(!checkBox(picker)->isChecked());
            picker->reject();
        });
        QCOMPARE(scratch->settings(), std::string()); // Cancel writes nothing
        QCOMPARE(paths(), QStringList{});             // and adds nothing
    }

    void aFolderListsItsSubfoldersWhenOpened() {
        open();
        withPicker([&](FolderPicker* picker) {
            FolderTreeModel* model = picker->folders();
            QTRY_VERIFY(!model->isListing(model->homeIndex()));
            const QModelIndex docs = folderNamed(model, model->homeIndex(), "docs");
            QVERIFY(model->hasChildren(docs)); // until it is listed
            QCOMPARE(model->rowCount(docs), 0);
            picker->shellTree()->expand(docs);
            QTRY_COMPARE(listed(model, docs), QStringList{"sub"});
            QCOMPARE(model->path(model->index(0, 0, docs)), scratch->home() + "/docs/sub");
            const QModelIndex sub = model->index(0, 0, docs);
            picker->shellTree()->expand(sub);
            QTRY_VERIFY(!model->hasChildren(sub)); // no folders inside
            picker->reject();
        });
    }

    void aFolderNameThatIsNoUtf8KeepsItsPath() {
        const std::string latin1 = scratch->home() + "/caf\xe9";
        std::filesystem::create_directory(latin1);
        FolderTreeModel model;
        model.fetchMore(model.homeIndex());
        QTRY_VERIFY(!model.isListing(model.homeIndex()));
        bool found = false;
        for (int row = 0; row < model.rowCount(model.homeIndex()); ++row)
            found = found || model.path(model.index(row, 0, model.homeIndex())) == latin1;
        QVERIFY(found);
    }

    void okStoresTheCheckBoxAndTheFolderAndThePageAddsItsPdfs() {
        open();
        withPicker([&](FolderPicker* picker) {
            selectHomeFolder(picker, {"docs"});
            QTest::mouseClick(child<QPushButton>(picker, "okButton"), Qt::LeftButton);
        });
        QCOMPARE(scratch->settings(), "[Settings]\nsubdir=0\nopenDir=" + scratch->home() + "/docs\n");
        const QString docs = q(scratch->home() + "/docs/");
        QCOMPARE(paths(), (QStringList{docs + "A.PDF", docs + "b.pdf"}));
        QCOMPARE(child<QWidget>(frame.get(), "convertButton")->isEnabled(), true);

        // With the subfolders, confirmed with Enter.
        withPicker([&](FolderPicker* picker) {
            QTest::mouseClick(checkBox(picker), Qt::LeftButton);
            selectHomeFolder(picker, {"docs"});
            QTest::keyClick(picker->shellTree(), Qt::Key_Return);
            QVERIFY(!picker->isVisible());
        });
        QCOMPARE(scratch->settings(), "[Settings]\nsubdir=1\nopenDir=" + scratch->home() + "/docs\n");
        QCOMPARE(paths().mid(2), (QStringList{docs + "A.PDF", docs + "b.pdf", docs + "sub/c.pdf"}));

        // The home folder itself.
        withPicker([&](FolderPicker* picker) {
            QVERIFY(checkBox(picker)->isChecked());
            QTest::mouseClick(checkBox(picker), Qt::LeftButton);
            selectHomeFolder(picker, {});
            QTest::mouseClick(child<QPushButton>(picker, "okButton"), Qt::LeftButton);
        });
        QCOMPARE(scratch->settings(), "[Settings]\nsubdir=0\nopenDir=" + scratch->home() + "\n");
        QCOMPARE(paths().last(), q(scratch->home() + "/file.pdf"));
    }

    void theCheckBoxOpensAsLastConfirmed() {
        open();
        // With no folder selected OK cannot be pressed, by the mouse or with Enter; once one is, it can.
        withPicker([&](FolderPicker* picker) {
            QTest::mouseClick(checkBox(picker), Qt::LeftButton);
            auto* ok = child<QPushButton>(picker, "okButton");
            const QModelIndex home = picker->folders()->homeIndex();
            QTest::mouseClick(picker->shellTree()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                              picker->shellTree()->visualRect(home).center());
            QVERIFY(picker->shellTree()->selectionModel()->selectedRows().isEmpty());
            QVERIFY(!ok->isEnabled());
            QTest::mouseClick(ok, Qt::LeftButton);
            QTest::keyClick(picker->shellTree(), Qt::Key_Return);
            QVERIFY(picker->isVisible());
            selectHomeFolder(picker, {"docs"});
            QVERIFY(ok->isEnabled());
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        const std::string confirmed = "[Settings]\nsubdir=1\nopenDir=" + scratch->home() + "/docs\n";
        QCOMPARE(scratch->settings(), confirmed);
        QCOMPARE(paths().size(), 3);

        // Cancel and Escape do not store a change.
        withPicker([&](FolderPicker* picker) {
            QVERIFY(checkBox(picker)->isChecked());
            QTest::mouseClick(checkBox(picker), Qt::LeftButton);
            QTest::mouseClick(child<QPushButton>(picker, "cancelButton"), Qt::LeftButton);
        });
        withPicker([&](FolderPicker* picker) {
            QVERIFY(checkBox(picker)->isChecked());
            QTest::mouseClick(checkBox(picker), Qt::LeftButton);
            QTest::keyClick(picker->shellTree(), Qt::Key_Escape);
            QVERIFY(!picker->isVisible());
        });
        QCOMPARE(scratch->settings(), confirmed);

        // A stored value other than 1 opens unchecked.
        scratch->writeSettings("[Settings]\nsubdir=2\n");
        withPicker([&](FolderPicker* picker) {
            QVERIFY(!checkBox(picker)->isChecked());
            picker->reject();
        });
    }

    void theKeyboardReachesEveryControl() {
        open();
        QStringList visited;
        withPicker([&](FolderPicker* picker) {
            for (int i = 0; i < 4; ++i) {
                visited << picker->focusWidget()->objectName();
                QTest::keyClick(picker->focusWidget(), Qt::Key_Tab);
            }
            visited << picker->focusWidget()->objectName();
            QCOMPARE(picker->shellTree()->accessibleName(), QStringLiteral("Folders"));
            picker->reject();
        });
        QCOMPARE(visited, (QStringList{"folderTree", "folderPathField", "includeSubfoldersCheck", "okButton",
                                       "cancelButton"}));
    }

    // The picker opens at the folder chosen last, or at the nearest one above it that is still there;
    // the field shows the path of the folder selected.
    void opensAtTheFolderChosenLast() {
        std::filesystem::create_directories(scratch->path("outside/deep"));
        const struct {
            std::string stored, opened;
        } cases[] = {
            {scratch->home() + "/docs/sub", scratch->home() + "/docs/sub"},
            {scratch->home() + "/docs/sub/", scratch->home() + "/docs/sub"},
            {scratch->home() + "/docs/gone/deeper", scratch->home() + "/docs"}, // removed since
            {scratch->home() + "/.hidden", scratch->home()},                    // not shown in the tree
            {"~/Zeta", scratch->home() + "/Zeta"},
            {scratch->path("outside/deep"), scratch->path("outside/deep")}, // under "File System"
            {"", scratch->home()},
        };
        open();
        for (const auto& each : cases) {
            scratch->writeSettings("[Settings]\nopenDir=" + each.stored + "\n");
            withPicker([&](FolderPicker* picker) {
                QTRY_VERIFY_WITH_TIMEOUT(!picker->isGoingToStart(), 10000);
                const QModelIndexList selected = picker->shellTree()->selectionModel()->selectedRows();
                QCOMPARE(selected.size(), 1);
                QCOMPARE(picker->folders()->path(selected.constFirst()), each.opened);
                QCOMPARE(picker->shellTree()->currentIndex(), selected.constFirst());
                QCOMPARE(picker->pathField()->text(), q(each.opened));
                QVERIFY(picker->shellTree()
                            ->visualRect(selected.constFirst())
                            .intersects(picker->shellTree()->viewport()->rect()));
                QTest::mouseClick(child<QPushButton>(picker, "okButton"), Qt::LeftButton);
            });
            QCOMPARE(scratch->settings(), "[Settings]\nopenDir=" + each.opened + "\nsubdir=0\n");
            paths(); // the folder's addition has ended: the button takes presses again
        }
    }

    // A path typed or pasted into the field is what OK takes, once it names a folder.
    void aTypedPathIsTaken() {
        open();
        MessageBoxAnswerer answerer;
        withPicker([&](FolderPicker* picker) {
            QLineEdit* field = picker->pathField();
            field->selectAll();
            QTest::keyClicks(field, q(scratch->home() + "/nowhere"));
            QTest::keyClick(field, Qt::Key_Return);
            QVERIFY(picker->isVisible());
            QCOMPARE(answerer.boxes().size(), 1);
            QCOMPARE(answerer.boxes()[0].text,
                     "There is no folder \"" + q(scratch->home()) +
                         "/nowhere\".\nType the path of an existing folder, or choose one in the tree.");
            QCOMPARE(answerer.boxes()[0].icon, QMessageBox::Warning);
            field->setText(QStringLiteral("  ~/docs/  "));
            QTest::keyClick(field, Qt::Key_Return);
            QVERIFY(!picker->isVisible());
        });
        QCOMPARE(scratch->settings(), "[Settings]\nsubdir=0\nopenDir=" + scratch->home() + "/docs\n");
        const QString docs = q(scratch->home() + "/docs/");
        QCOMPARE(paths(), (QStringList{docs + "A.PDF", docs + "b.pdf"}));

        // Emptied, the field leaves the folder selected; a name with no folder before it is refused.
        withPicker([&](FolderPicker* picker) {
            QTRY_VERIFY(!picker->isGoingToStart());
            picker->pathField()->clear();
            QVERIFY(child<QPushButton>(picker, "okButton")->isEnabled());
            QTest::keyClicks(picker->pathField(), QStringLiteral("docs"));
            QTest::keyClick(picker->pathField(), Qt::Key_Return);
            QVERIFY(picker->isVisible());
            QCOMPARE(answerer.boxes().size(), 2);
            picker->pathField()->clear();
            QTest::keyClick(picker->pathField(), Qt::Key_Return);
            QVERIFY(!picker->isVisible());
        });
        QCOMPARE(scratch->settings(), "[Settings]\nsubdir=0\nopenDir=" + scratch->home() + "/docs\n");
    }

    // Folders made or removed while the picker is open, by another program too, show or go.
    void foldersMadeOrRemovedMeanwhileShowOrGo() {
        open();
        withPicker([&](FolderPicker* picker) {
            FolderTreeModel* model = picker->folders();
            QTRY_COMPARE(listed(model, model->homeIndex()), (QStringList{"docs", "linked", "Zeta"}));
            const QModelIndex docs = folderNamed(model, model->homeIndex(), "docs");
            picker->shellTree()->expand(docs);
            QTRY_COMPARE(listed(model, docs), QStringList{"sub"});

            std::filesystem::create_directory(scratch->home() + "/New folder");
            std::filesystem::create_directory(scratch->home() + "/docs/added");
            scratch->writeFile("home/plain-file", "");
            QTRY_COMPARE(listed(model, model->homeIndex()),
                         (QStringList{"docs", "linked", "New folder", "Zeta"}));
            QTRY_COMPARE(listed(model, docs), (QStringList{"added", "sub"}));
            QCOMPARE(model->path(folderNamed(model, docs, "added")), scratch->home() + "/docs/added");
            QCOMPARE(model->path(folderNamed(model, model->homeIndex(), "Zeta")), scratch->home() + "/Zeta");

            std::filesystem::remove_all(scratch->home() + "/Zeta");
            QTRY_COMPARE(listed(model, model->homeIndex()), (QStringList{"docs", "linked", "New folder"}));
            // The new folder can be chosen.
            selectHomeFolder(picker, {"New folder"});
            QCOMPARE(picker->pathField()->text(), q(scratch->home() + "/New folder"));
            picker->reject();
        });
    }
};

LUMARCH_UI_TEST_MAIN(FolderPickerTest)
#include "FolderPickerTest.moc"
