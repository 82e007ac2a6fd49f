// The About page: its texts and links, Help, the update check started from the page (with the program
// kept painting and unusable while it waits), keys, accessibility, and the user guide that the build
// puts beside the programs.

#include "AboutPage.h"
#include "DesktopOpener.h"
#include "DialogUnits.h"
#include "FileSystem.h"
#include "HttpTestServer.h"
#include "LinkLabel.h"
#include "MainWindow.h"
#include "ProductIdentity.h"
#include "UiTestSupport.h"
#include "UpdateDialog.h"

#include <QAccessible>
#include <QFile>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <cmath>
#include <filesystem>

namespace {

// A file that cannot be opened gives an empty array, the same as an empty file, so a caller that
// compares contents has to rule out emptiness first.
QByteArray readFile(const char* path) {
    QFile file(QString::fromUtf8(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
  public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int count() const { return count_; }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++count_;
        // Returning false passes the event on, so the widget still paints as it would without the
        // counter.
        return false;
    }

  private:
    int count_ = 0;
};

} // namespace

// Qt Test runs each test slot between init() and cleanup(), so every test gets its own scratch
// folder and main window with the About page in front. Links and Help go through DesktopOpener,
// whose opener init() replaces with one that only records the address in `opened`. Tests that
// expect a dialog register its answer with answerNext() before the click that brings it up.
class AboutPageTest : public QObject {
    Q_OBJECT

  private:
    // Declared before the window and therefore destroyed after it, as the window is opened on this
    // scratch folder's store; cleanup() resets the two in the same order.
    std::unique_ptr<UiScratch> scratch;
    std::unique_ptr<MainWindow> frame;
    // Obtained from `frame` in init(), and not to be used once cleanup() has reset the frame.
    AboutPage* page = nullptr;
    QList<QUrl> opened;

    // The default type is enough where only geometry, focus or a click target is needed; name the
    // real class to reach its text or link target.
    template <class Widget = QWidget> Widget* control(const char* name) const {
        return child<Widget>(page, name);
    }

    // The tests call this when init() has already opened the window, so they depend on the update
    // check picking up the host after that. It has to come before the click on the update button.
    void useUpdateHost(const std::string& host) {
        scratch->writeSettings("[Settings]\nUpdateHost=" + host + "\n");
    }

    // Clicks a link inside its text.
    static void clickLink(LinkLabel* link) {
        QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, link->textRect().center());
    }

  private slots:
    void init() {
        scratch = std::make_unique<UiScratch>();
        frame = openMainWindow(scratch->store());
        QVERIFY(frame);
        opened.clear();
        // Returning true reports the address as opened, so no "Could not open" box comes up and no
        // browser or mail program starts during the tests.
        DesktopOpener::setOpener([this](const QUrl& target) {
            opened << target;
            return true;
        });
        // Index 3 is the About page in the navigation, the same number that currentPage() is
        // compared with further down; index 1 is the file list page.
        clickFrame(*frame, frame->navigationRect(3).center());
        page = frame->aboutPage();
        QVERIFY(page->isVisible());
    }

    void cleanup() {
        // The opener captures `this`, so it is taken out before the fixture's objects go. An empty
        // one brings back the desktop's own opener.
        DesktopOpener::setOpener({});
        frame.reset();
        scratch.reset();
    }

    void showsTheProgramTheMakerAndTheContacts() {
        QCOMPARE(AboutPage::titleLine(), QStringLiteral("Brindlex Lumarch  -  Version: 5.0"));
        const QList<QPair<const char*, QString>> texts = {
            {"titleLine", AboutPage::titleLine()},
            {"noticeLine", QStringLiteral("Copyright \u00a9 %1. All rights reserved.")
                               .arg(QString::fromUtf8(Product::kMaker))},
            {"supportText", QStringLiteral("We provide free technical support.")},
            {"homePageLabel", QStringLiteral("Home Page:")},
            {"emailLabel", QStringLiteral("If you have any questions, please email to:")},
        };
        // The name is passed along as the message, so a failure tells which label is missing or
        // too narrow for its text.
        for (const auto& [name, text] : texts) {
            auto* label = control<QLabel>(name);
            QVERIFY2(label != nullptr, name);
            QCOMPARE(label->text(), text);
            QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= label->width(), name); // it fits
        }
        QCOMPARE(control<QGroupBox>("supportGroup")->title(), QStringLiteral("Feedback and Support"));
        QCOMPARE(control<QPushButton>("updateButton")->text(), QStringLiteral("Check for Updates..."));
        QCOMPARE(control<QPushButton>("helpButton")->text(), QStringLiteral("Help"));

        auto* home = control<LinkLabel>("homePageLink");
        const QString homePage = QString::fromUtf8(Product::kHomePage);
        const QString supportEmail = QString::fromUtf8(Product::kSupportEmail);
        QCOMPARE(home->text(), homePage);
        QCOMPARE(home->target(), QUrl(homePage));
        auto* email = control<LinkLabel>("emailLink");
        QCOMPARE(email->text(), supportEmail);
        QCOMPARE(email->target(), QUrl(QStringLiteral("mailto:") + supportEmail));
        // A link's live area is its whole text, rounded up to whole pixels.
        for (LinkLabel* link : {home, email})
            QCOMPARE(link->textRect().width(),
                     int(std::ceil(QFontMetricsF(link->font()).horizontalAdvance(link->text()))));

        // Laid out in dialog units; the links leave room for their focus frame around the text.
        using DialogUnits::toPixels;
        QCOMPARE(control("titleLine")->geometry(), toPixels(12, 12, 258, 8));
        QCOMPARE(control("noticeLine")->geometry(), toPixels(12, 24, 215, 8));
        QCOMPARE(control("updateButton")->geometry(), toPixels(294, 12, 90, 14));
        QCOMPARE(control("supportGroup")->geometry(), toPixels(12, 72, 372, 90));
        // The widget is 2 pixels larger on each side than its place in the layout, so it is 4
        // pixels wider and higher than the rectangle given in dialog units.
        QCOMPARE(home->geometry(), toPixels(24, 114, 348, 8).adjusted(-2, -2, 2, 2));
        QCOMPARE(email->geometry(), toPixels(24, 144, 348, 8).adjusted(-2, -2, 2, 2));
        QCOMPARE(control("helpButton")->geometry(), toPixels(24, 246, 50, 14));
        // Help is the lowest control checked here, ending at 246 + 14 = 260 dialog units, so this
        // catches a page too small for its layout.
        QVERIFY(page->rect().contains(control("helpButton")->geometry()));
    }

    void linksOpenTheirTargets() {
        auto* home = control<LinkLabel>("homePageLink");
        auto* email = control<LinkLabel>("emailLink");
        clickLink(home);
        QCOMPARE(opened, QList<QUrl>{home->target()});
        QVERIFY(home->isVisited());

        // Beside its text a link takes no click.
        opened.clear();
        // Three pixels from the right edge is inside the widget but beyond the end of the text, as
        // long as the address is shorter than the 348 units laid out for it.
        QTest::mouseClick(email, Qt::LeftButton, Qt::NoModifier,
                          QPoint(email->width() - 3, email->height() / 2));
        QCOMPARE(opened, QList<QUrl>());
        QVERIFY(!email->isVisited());

        // Space opens the focused link; Enter belongs to the window and does nothing here.
        email->setFocus();
        // Return comes first, while the link is focused and `opened` is still empty, so the single
        // entry after Space can only come from Space.
        QTest::keyClick(email, Qt::Key_Return);
        QCOMPARE(opened, QList<QUrl>());
        QTest::keyClick(email, Qt::Key_Space);
        QCOMPARE(opened,
                 QList<QUrl>{QUrl(QStringLiteral("mailto:") + QString::fromUtf8(Product::kSupportEmail))});
    }

    void helpOpensTheGuideBesideTheExecutable() {
        // A guide in the current folder is not the one.
        scratch->writeFile("cwd/help.html", "<p>wrong guide</p>");
        // The current folder belongs to the whole process. It is put back right after the click
        // and before any comparison, because a failed QCOMPARE returns from the function and would
        // leave later tests in the scratch folder.
        const std::filesystem::path savedFolder = std::filesystem::current_path();
        std::filesystem::current_path(scratch->path("cwd"));
        QTest::mouseClick(control("helpButton"), Qt::LeftButton);
        std::filesystem::current_path(savedFolder);

        QCOMPARE(QString::fromStdString(AboutPage::helpFile()),
                 QString::fromStdString(ExecutableFolder() + "help.html"));
        QCOMPARE(opened,
                 QList<QUrl>{QUrl::fromLocalFile(QString::fromStdString(ExecutableFolder() + "help.html"))});
        QVERIFY(page->isVisible());
    }

    void whatNoProgramOpensIsToldWithItsPathOrAddress() {
        DesktopOpener::setOpener({}); // the desktop's own opener, with a handler of the test's
        const QString help = QString::fromStdString(AboutPage::helpFile());
        const QString homePage = QString::fromUtf8(Product::kHomePage);
        const QString email = QStringLiteral("mailto:") + QString::fromUtf8(Product::kSupportEmail);
        // Holds copies of what a box showed, so that it can be checked after the box has been
        // accepted and is gone.
        struct Told {
            QString caption, text, informative, owner;
            Qt::TextInteractionFlags interaction;
        };
        QList<Told> told;
        // Registers an answer for one box only, so it is called again before each click that
        // should bring one up. The answer just records and accepts; the comparisons follow outside
        // the box.
        const auto expectBox = [&] {
            answerNext<QMessageBox>([&](QMessageBox* box) {
                told << Told{box->windowTitle(), box->text(), box->informativeText(),
                             box->parentWidget() != nullptr ? box->parentWidget()->window()->objectName()
                                                            : QString(),
                             box->textInteractionFlags()};
                box->accept();
            });
        };
        {
            // A handler that fails: each of Help and the links says so once it has ended.
            FakeDesktopHandler failing(1);
            expectBox();
            QTest::mouseClick(control("helpButton"), Qt::LeftButton);
            // The box appears only once the handler process has ended, hence the wait. Waiting
            // before the next click also keeps `told` in the order Help, home page, email, which
            // the loop over `targets` relies on.
            QTRY_COMPARE(told.size(), 1);
            expectBox();
            clickLink(control<LinkLabel>("homePageLink"));
            QTRY_COMPARE(told.size(), 2);
            expectBox();
            clickLink(control<LinkLabel>("emailLink"));
            QTRY_COMPARE(told.size(), 3);
            QCOMPARE(failing.targets(), (QStringList{help, homePage, email}));
        }
        const QStringList targets{help, homePage, email};
        for (int i = 0; i < told.size(); ++i) {
            QCOMPARE(told[i].caption, QStringLiteral("Lumarch"));
            QCOMPARE(told[i].text, QStringLiteral("Could not open \"%1\".").arg(targets[i]));
            QCOMPARE(told[i].informative,
                     QStringLiteral("No program to open it was found, or it failed. Open it by hand."));
            QVERIFY(told[i].interaction.testFlag(Qt::TextSelectableByMouse));
            // The box must belong to the main window, not to the page or to nothing.
            QCOMPARE(told[i].owner, frame->objectName());
        }

        // No handler at all.
        const QByteArray savedPath = qgetenv("PATH");
        // PATH now names a folder into which this test puts no programs. It is restored before the
        // waiting check, since a failed check returns from the function and would leave the
        // changed PATH to later tests.
        qputenv("PATH", QByteArray::fromStdString(scratch->path("no-programs")));
        expectBox();
        QTest::mouseClick(control("helpButton"), Qt::LeftButton);
        qputenv("PATH", savedPath);
        QTRY_COMPARE(told.size(), 4);
        QCOMPARE(told[3].text, QStringLiteral("Could not open \"%1\".").arg(help));

        // A handler that works says nothing: a box would find no answer and fail the test.
        FakeDesktopHandler working(0);
        QTest::mouseClick(control("helpButton"), Qt::LeftButton);
        QTRY_COMPARE(working.targets(), QStringList{help});
        // Gives a box that comes late time to show up. The four answers registered above were used
        // by the four boxes counted in `told`, so a fifth would have none.
        QTest::qWait(300);
    }

    void theBuildPutsTheGuideBesideThePrograms() {
        const QByteArray source = readFile(LUMARCH_HELP_SOURCE);
        // Without this, two unreadable files would compare as equal empty arrays and the test
        // would pass.
        QVERIFY(!source.isEmpty());
        QCOMPARE(readFile(LUMARCH_HELP_BESIDE_PROGRAM), source);
    }

    void theGuideStandsOnItsOwn() {
        const QString guide = QString::fromUtf8(readFile(LUMARCH_HELP_SOURCE));
        QVERIFY(guide.startsWith(QStringLiteral("<!DOCTYPE html>")));
        QVERIFY(guide.contains(QStringLiteral("<meta charset=\"utf-8\">")));
        // Every link within the guide leads to a part of it.
        QSet<QString> ids;
        // All ids are gathered before any link is looked at, as a link may lead to a part further
        // down the guide.
        for (const QRegularExpressionMatch& match :
             QRegularExpression(QStringLiteral(" id=\"([^\"]+)\"")).globalMatch(guide))
            ids << match.captured(1);
        int internalLinks = 0;
        for (const QRegularExpressionMatch& match :
             QRegularExpression(QStringLiteral("href=\"#([^\"]*)\"")).globalMatch(guide)) {
            // The link pattern also accepts an empty name while an id needs at least one
            // character, so a bare href="#" fails here.
            QVERIFY2(ids.contains(match.captured(1)), qPrintable(match.captured(0)));
            ++internalLinks;
        }
        // Guards against a pattern that matches nothing, which would let the loop pass without
        // checking a link.
        QVERIFY(internalLinks > 0);
        // It loads nothing from elsewhere: no scripts, style sheets or pictures from files or the network.
        QVERIFY(!guide.contains(QStringLiteral("<script")));
        QVERIFY(!guide.contains(QStringLiteral(" src=")));
        QVERIFY(!guide.contains(QStringLiteral("<link")));
    }

    void checkForUpdatesOpensTheDialogOverTheMainWindow() {
        HttpTestServer server;
        QVERIFY(server.ok());
        // 5.1 is higher than the 5.0 in the page's title line, so the dialog is expected to offer
        // a download.
        server.setResponse(HttpTestServer::response(200, "5.1"));
        useUpdateHost(server.host());
        bool checked = false;
        answerNext<UpdateDialog>([&](UpdateDialog* dialog) {
            QCOMPARE(dialog->parentWidget(), frame.get());
            QVERIFY(dialog->isModal());
            QCOMPARE(child<QLabel>(dialog, "verdict")->text(), QStringLiteral("Download latest version:"));
            // Set only after the comparisons: a failed one returns from the lambda alone, and the
            // flag left false then fails the wait below too.
            checked = true;
            dialog->accept();
        });
        QTest::mouseClick(control("updateButton"), Qt::LeftButton);
        QTRY_VERIFY(checked);
        QCOMPARE(server.requests().size(), std::size_t(1));
    }

    void whileTheCheckWaitsTheProgramPaintsButTakesNoInput() {
        // A server that takes the request and never answers: the check gives up after the request limit.
        page->updateChecker().setLimits({1000, 1500});
        HttpTestServer server(HttpTestServer::Behaviour::Silent);
        QVERIFY(server.ok());
        useUpdateHost(server.host());
        // Collects message boxes for the whole wait; the list is checked to be empty at the end,
        // so refused input must not bring up a box either.
        MessageBoxAnswerer answerer;
        PaintCounter paints(page);
        UpdateChecker::Failure failure{};
        // The dialog's text does not tell one kind of failure from another, so the kind is taken
        // from the checker's own signal.
        connect(&page->updateChecker(), &UpdateChecker::finished,
                [&failure](const UpdateChecker::Result& result) { failure = result.failure; });
        QString verdict;
        answerNext<UpdateDialog>([&](UpdateDialog* dialog) {
            verdict = child<QLabel>(dialog, "verdict")->text();
            dialog->accept();
        });
        QTest::mouseClick(control("updateButton"), Qt::LeftButton);
        // The click has returned and the check is still running, which is what lets the test go on
        // to try other input meanwhile.
        QVERIFY(page->updateChecker().isChecking());

        // Meanwhile the page paints; a second check, the file list page (from which a run starts),
        // closing the window and keys are refused.
        const int paintsBefore = paints.count();
        page->update();
        QTRY_VERIFY(paints.count() > paintsBefore);
        QTest::mouseClick(control("updateButton"), Qt::LeftButton);
        clickFrame(*frame, frame->navigationRect(1).center());
        QTest::keyClick(control("updateButton"), Qt::Key_Space);
        QVERIFY(!frame->close());
        // Still empty, so the dialog has not come yet and everything tried above fell within the
        // wait. Without this the refusals could be tested too late to mean anything.
        QVERIFY(verdict.isEmpty());

        QTRY_COMPARE_WITH_TIMEOUT(verdict, QStringLiteral("Cannot connect to remote server."), 10000);
        QCOMPARE(failure, UpdateChecker::Failure::RequestTimeout);
        QVERIFY(frame->isVisible());
        // The click on the file list page was refused and not stored up: the About page is still
        // in front after the check has ended.
        QCOMPARE(frame->currentPage(), 3);
        QVERIFY(answerer.boxes().isEmpty());
        // Nothing that was tried comes late: no second check is under way (its dialog would fail the
        // test as unanswered), and the server saw one request.
        QVERIFY(!page->updateChecker().isChecking());
        QCOMPARE(server.requests().size(), std::size_t(1));
        // And the program takes input again.
        clickFrame(*frame, frame->navigationRect(1).center());
        QCOMPARE(frame->currentPage(), 1);
    }

    void enterAndEscapeDoNothing() {
        // Each control gets the focus itself, since a key could be handled by the control or by
        // the window behind it. Return is the main key and Enter the one on the keypad, which Qt
        // reports as different keys.
        for (const char* name : {"updateButton", "homePageLink", "emailLink", "helpButton"}) {
            control(name)->setFocus();
            QTest::keyClick(control(name), Qt::Key_Return);
            QTest::keyClick(control(name), Qt::Key_Enter);
            QTest::keyClick(control(name), Qt::Key_Escape);
        }
        QVERIFY(!page->updateChecker().isChecking()); // no check started, so no dialog comes
        QCOMPARE(opened, QList<QUrl>());
        QVERIFY(frame->isVisible());
        QVERIFY(page->isVisible());
    }

    void everyControlIsNamedAndReachedByTab() {
        // Serves twice: as the list of controls that need a name and a description, and as the
        // order in which Tab must reach them.
        const QList<const char*> order = {"updateButton", "homePageLink", "emailLink", "helpButton"};
        for (const char* name : order) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control(name));
            QVERIFY2(accessible != nullptr, name);
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), name);
            QVERIFY2(!accessible->text(QAccessible::Description).isEmpty(), name);
        }
        for (const char* name : {"homePageLink", "emailLink"}) {
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control(name));
            QCOMPARE(accessible->role(), QAccessible::Link);
            // The press action is reached through this interface; accessibleLinkCanBePressed()
            // uses it without a check of its own.
            QVERIFY(accessible->actionInterface() != nullptr);
        }
        QCOMPARE(
            QAccessible::queryAccessibleInterface(control("homePageLink"))->text(QAccessible::Description),
            QStringLiteral("Opens %1 in your web browser").arg(QString::fromUtf8(Product::kHomePage)));

        // Tab goes from the update button through both links to Help.
        control("updateButton")->setFocus();
        // Starts at 1 because the first control was given the focus by hand: the first Tab must
        // lead from updateButton to homePageLink. The key goes to whichever widget has the focus,
        // so the loop follows the real chain.
        for (qsizetype i = 1; i < order.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), control(order[i]));
        }

        // A focused link shows it: a frame in the highlight colour around its text.
        auto* link = control<LinkLabel>("emailLink");
        link->setFocus();
        const QImage focused = link->grab().toImage();
        const QColor highlight = link->palette().color(QPalette::Highlight);
        // Column 0 at half height lies in the 2-pixel margin left of the text, so it shows the
        // focus frame or the page's background but no part of a letter.
        QCOMPARE(focused.pixelColor(0, link->height() / 2).rgb(), highlight.rgb());
        // Moving the focus away must remove the frame, leaving the white background at the same
        // pixel.
        control("helpButton")->setFocus();
        QCOMPARE(link->grab().toImage().pixelColor(0, link->height() / 2).rgb(), QColor(Qt::white).rgb());
    }

    // Pressing a link through the accessibility interface has to end at the same opener as a mouse
    // click, with the same address and only once.
    void accessibleLinkCanBePressed() {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control("homePageLink"));
        accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(opened, QList<QUrl>{QUrl(QString::fromUtf8(Product::kHomePage))});
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the code moc generates for it is included
// below, after the definition it needs to see.
LUMARCH_UI_TEST_MAIN(AboutPageTest)
#include "AboutPageTest.moc"
