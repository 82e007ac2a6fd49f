// The update check: reading the published version, the update server's address, and the checker and
// the dialog against a real HTTP server on loopback — the request as the server sees it, the answers
// it may give, a server that cannot be reached or never answers, and a locale with a decimal comma.

#include "UpdateDialog.h"
#include "HttpTestServer.h"
#include "LinkLabel.h"
#include "ProductIdentity.h"
#include "RunProgram.h"
#include "SettingKeys.h"
#include "UiTestSupport.h"
#include "UpdateChecker.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <optional>

namespace {

// What the dialog showed.
struct Shown {
    QString title;
    QString running;
    QString latest;
    QString verdict;
    // True when the dialog has not explicitly hidden the link, which can hold even though the
    // dialog itself is never shown on screen.
    bool linkVisible = false;
    QString linkText;
    QUrl linkTarget;
};

QString labelText(QWidget* dialog, const char* name) {
    return child<QLabel>(dialog, name)->text();
}

// Asks the update server `host` as the About page does, and returns the result once it has come.
UpdateChecker::Result check(const std::string& host, UpdateChecker::Limits limits = {}) {
    // The checker lives only as long as this call, so every check starts from a new object and
    // nothing carries over from an earlier one.
    UpdateChecker checker;
    checker.setLimits(limits);
    // Stays empty until the finished signal arrives, which lets the wait below tell "no answer
    // yet" from an answer that reports a failure.
    std::optional<UpdateChecker::Result> result;
    // Connected before the query starts, so an answer that comes at once, such as for a host that
    // is refused, is caught too.
    QObject::connect(&checker, &UpdateChecker::finished,
                     [&result](const UpdateChecker::Result& answer) { result = answer; });
    checker.QueryLatestVersion(QString::fromStdString(host));
    // Runs the event loop while it waits, which the network transfer needs to make progress, and
    // returns as soon as a result is there. The minute is only a ceiling.
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 60000))
        qWarning("no answer within a minute");
    // After a timeout the caller still gets a Result, a NetworkError with version -1, and the
    // warning in the log is what shows that nothing came.
    return result.value_or(UpdateChecker::Result{UpdateChecker::Failure::NetworkError, -1.0f});
}

// What the update dialog shows of `result`.
Shown show(const UpdateChecker::Result& result) {
    // The dialog is built but never shown: its labels and link are already filled in by the
    // constructor, so no event loop and no user are needed to read them.
    UpdateDialog dialog(nullptr, result);
    Shown shown;
    shown.title = dialog.windowTitle();
    shown.running = labelText(&dialog, "runningVersion");
    shown.latest = labelText(&dialog, "latestVersion");
    shown.verdict = labelText(&dialog, "verdict");
    auto* link = child<LinkLabel>(&dialog, "downloadLink");
    // isHidden() rather than isVisible(): a child of a dialog that is not shown is never visible,
    // whereas isHidden() tells whether the link itself was hidden.
    shown.linkVisible = !link->isHidden();
    shown.linkText = link->text();
    shown.linkTarget = link->target();
    return shown;
}

// Checks with `host` and shows the result; `failure` receives why no version came.
Shown checkAndShow(const std::string& host, UpdateChecker::Failure* failure = nullptr,
                   UpdateChecker::Limits limits = {}) {
    // The result passes through the checker first and then through the dialog, so one call covers
    // the way from the server's bytes to the words on screen.
    const UpdateChecker::Result result = check(host, limits);
    if (failure != nullptr) *failure = result.failure;
    return show(result);
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot of
// the same name, which then runs once per row and reads its columns with QFETCH by the names given
// there.
class UpdateDialogTest : public QObject {
    Q_OBJECT

  private:
    // Holds the settings and the files of the test that is running; it is null between tests.
    std::unique_ptr<UiScratch> scratch;

  private slots:
    // Runs before every test and before every row of a table, so settings written by one never
    // reach the next.
    void init() { scratch = std::make_unique<UiScratch>(); }
    void cleanup() { scratch.reset(); }

    void readsTheVersionAtTheStart_data() {
        QTest::addColumn<QByteArray>("text");
        // -1 can stand for "no version" because negative numbers are themselves refused, as the
        // row "negative" shows.
        QTest::addColumn<float>("version"); // -1: no version
        QTest::newRow("5.0") << QByteArray("5.0") << 5.0f;
        QTest::newRow("5") << QByteArray("5") << 5.0f;
        QTest::newRow("5.01") << QByteArray("5.01") << 5.01f;
        QTest::newRow(".5") << QByteArray(".5") << 0.5f;
        QTest::newRow("line break and words after it") << QByteArray("5.1\r\nFaster page images\r\n") << 5.1f;
        QTest::newRow("white space and a sign before it") << QByteArray(" \t\r\n+5.2") << 5.2f;
        // 0.6e1 is 0.6 x 10 = 6: an exponent is part of the number when digits follow the e.
        QTest::newRow("exponent") << QByteArray("0.6e1") << 6.0f;
        QTest::newRow("an e without digits ends the number") << QByteArray("5.1e") << 5.1f;
        // Reading stops at the comma, leaving 5, whatever the locale's decimal sign is.
        QTest::newRow("comma is no decimal point") << QByteArray("5,1") << 5.0f;
        // The length 4 is given because the literal holds a zero byte: without it the array would
        // end at the 5, and the bytes after the zero would never reach the reader.
        QTest::newRow("zero byte ends the text") << QByteArray("5\0.9", 4) << 5.0f;
        // Together with the row "1000" this marks the upper end: 999.9 is still a version, 1000 is
        // not.
        QTest::newRow("999.9") << QByteArray("999.9") << 999.9f;
        QTest::newRow("negative") << QByteArray("-4") << -1.0f;
        QTest::newRow("zero") << QByteArray("0.0") << -1.0f;
        QTest::newRow("1000") << QByteArray("1000") << -1.0f;
        // 1e39 fits a double but not a float, whose largest value is about 3.4e38, so it has to be
        // refused before or while it is narrowed.
        QTest::newRow("1e39, beyond a float") << QByteArray("1e39") << -1.0f;
        QTest::newRow("1e999, beyond a double") << QByteArray("1e999") << -1.0f;
        QTest::newRow("a million digits") << QByteArray(1000000, '9') << -1.0f;
        // C's strtod would read this as 1.5 x 4 = 6. Here it must not count as a version, and the
        // same goes for the words inf and nan below, which strtod also takes.
        QTest::newRow("hexadecimal") << QByteArray("0x1.8p2") << -1.0f;
        QTest::newRow("infinity") << QByteArray("inf") << -1.0f;
        QTest::newRow("not a number") << QByteArray("nan") << -1.0f;
        QTest::newRow("a letter first") << QByteArray("Version 5.1") << -1.0f;
        QTest::newRow("a point alone") << QByteArray(".") << -1.0f;
        QTest::newRow("empty") << QByteArray() << -1.0f;
    }

    void readsTheVersionAtTheStart() {
        QFETCH(QByteArray, text);
        QFETCH(float, version);
        const std::optional<float> read = UpdateChecker::readVersion(text);
        // QCOMPARE compares floats with a small relative tolerance, so 5.01 matches 5.01f but not
        // 5.0f. An empty optional becomes the -1 of the table.
        QCOMPARE(read.value_or(-1.0f), version);
    }

    void formatsWithOneDecimal_data() {
        QTest::addColumn<float>("version");
        QTest::addColumn<QString>("text");
        QTest::newRow("5") << 5.0f << "v 5.0";
        QTest::newRow("5.01") << 5.01f << "v 5.0";
        // The stored float decides the rounding, not the decimal in the source: 5.05f lies just
        // above the half and goes up to 5.1, while 4.95f below lies just under it and goes down to
        // 4.9.
        QTest::newRow("5.05 (5.0500002 as a float)") << 5.05f << "v 5.1";
        QTest::newRow("4.95 (4.9499998 as a float)") << 4.95f << "v 4.9";
        QTest::newRow("0") << 0.0f << "v 0.0";
        // 12.25 is exact in binary and so a true tie; it goes to the even digit, 12.2, not up to
        // 12.3.
        QTest::newRow("12.25") << 12.25f << "v 12.2";
    }

    void formatsWithOneDecimal() {
        QFETCH(float, version);
        QFETCH(QString, text);
        QCOMPARE(UpdateDialog::formatVersion(version), text);
    }

    void updateServerAddress_data() {
        QTest::addColumn<QString>("host");
        // Every row that is accepted ends in the same fixed path; the setting supplies only the
        // host and, if wanted, a port.
        QTest::addColumn<QString>("address"); // empty: refused
        QTest::newRow("host name") << "updates.example.org"
                                   << "http://updates.example.org/update/corvaset.txt";
        QTest::newRow("blanks around it") << "  updates.example.org "
                                          << "http://updates.example.org/update/corvaset.txt";
        QTest::newRow("with a port") << "127.0.0.1:8080"
                                     << "http://127.0.0.1:8080/update/corvaset.txt";
        // 80 is the default port of http, yet a port that was written out stays in the address.
        QTest::newRow("port 80") << "example.org:80"
                                 << "http://example.org:80/update/corvaset.txt";
        QTest::newRow("IPv6 with a port") << "[::1]:8080"
                                          << "http://[::1]:8080/update/corvaset.txt";
        QTest::newRow("IPv6") << "[::1]"
                              << "http://[::1]/update/corvaset.txt";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("a blank inside") << "updates example.org"
                                        << "";
        // If this were pasted in front of the path, the path would end up inside the query
        // (other?x=/update/...) and another page would be asked for.
        QTest::newRow("a path") << "example.org/other?x="
                                << "";
        QTest::newRow("a user") << "me@example.org"
                                << "";
        QTest::newRow("a scheme") << "https://example.org"
                                  << "";
        QTest::newRow("no port after the colon") << "example.org:"
                                                 << "";
        // This row and the next mark the range of a port: 1 to 65535.
        QTest::newRow("port 0") << "example.org:0"
                                << "";
        QTest::newRow("port 65536") << "example.org:65536"
                                    << "";
        // Number parsers often take a leading sign, so "+80" has to be refused explicitly; a port
        // is digits only.
        QTest::newRow("port with a sign") << "example.org:+80"
                                          << "";
        QTest::newRow("port with letters") << "example.org:80x"
                                           << "";
        // Without brackets the colons of an IPv6 address cannot be told from the one before a
        // port: "::1" could be read as a host followed by port 1.
        QTest::newRow("IPv6 without brackets") << "::1"
                                               << "";
        QTest::newRow("IPv6 bracket not closed") << "[::1"
                                                 << "";
        QTest::newRow("text after IPv6 brackets") << "[::1]x"
                                                  << "";
    }

    void updateServerAddress() {
        QFETCH(QString, host);
        QFETCH(QString, address);
        const QUrl url = UpdateChecker::serverAddress(host, QString::fromUtf8(Product::kUpdatePath));
        // A refused host comes back as an invalid URL, which is turned into the empty string that
        // the table uses for "refused".
        QCOMPARE(url.isValid() ? url.toString() : QString(), address);
    }

    void theUpdateHostIsASettingWithTheBuildsDefault() {
        // Checked before anything is written, while the scratch settings hold no update host, so
        // the value must come from the build's default.
        QCOMPARE(scratch->store().readText(SettingKeys::UpdateHost), std::string(Product::kUpdateHost));
        const std::string host = HttpTestServer::closedHost();
        // The key is written in small letters here and read below through SettingKeys::UpdateHost.
        const std::string settings = "[Settings]\nupdatehost=" + host + "\n";
        scratch->writeSettings(settings);
        // The store is asked for again after the file was written, so the value read is the one in
        // the file and no longer the default.
        QCOMPARE(scratch->store().readText(SettingKeys::UpdateHost), host);
        // Reading it writes nothing.
        QCOMPARE(scratch->settings(), settings);
    }

    void sendsOnePlainGet() {
        HttpTestServer server;
        QVERIFY(server.ok());
        server.setResponse(HttpTestServer::response(200, "5.0"));
        // The result is dropped, as only the request matters here. check() returns once the answer
        // has come, so by then the server has seen the request.
        check(server.host());

        const std::vector<std::string> requests = server.requests();
        // Exactly one: no probe beforehand and no second attempt after a good answer.
        QCOMPARE(requests.size(), std::size_t(1));
        const QStringList lines = QString::fromStdString(requests[0]).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.value(0), QStringLiteral("GET /update/corvaset.txt HTTP/1.1"));
        QMap<QString, QString> headers;
        // The first line is the request line; the headers follow it.
        for (const QString& line : lines.mid(1)) {
            // The blank line that ends the headers, and the empty piece that split() leaves after
            // the last line break.
            if (line.isEmpty()) continue;
            const qsizetype colon = line.indexOf(QLatin1Char(':'));
            // Also catches a body: a line of text with no colon, or with one at its very start, is
            // no header and fails here.
            QVERIFY2(colon > 0, qPrintable(line));
            // Tested before the insert, because the map would silently replace the first of two
            // headers with the same name.
            QVERIFY2(!headers.contains(line.left(colon).toLower()), qPrintable(line));
            headers.insert(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
        }
        QCOMPARE(headers.value("host"), QString::fromStdString(server.host()));
        QCOMPARE(headers.value("accept"), QStringLiteral("*/*"));
        QCOMPARE(headers.value("user-agent"), QCoreApplication::applicationName());
        QCOMPARE(headers.value("connection").toLower(), QStringLiteral("keep-alive"));
        // Nothing else of ours: no cache directives, no cookies, no body; the network library adds
        // only what it says what it can decode and which languages the user reads.
        QStringList others = headers.keys();
        // removeAll() does nothing for a name that is absent, so accept-encoding and
        // accept-language may be sent but need not be. The first four were already compared above.
        for (const char* ours :
             {"host", "accept", "user-agent", "connection", "accept-encoding", "accept-language"})
            others.removeAll(QLatin1String(ours));
        // Compared with an empty list rather than by size, so a failure prints the headers that
        // were not expected.
        QCOMPARE(others, QStringList());
    }

    void showsTheVerdict_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("latest");
        QTest::addColumn<bool>("newer");

        const auto ok = [](const std::string& body) {
            return QByteArray::fromStdString(HttpTestServer::response(200, body));
        };
        // The running version is 5.0, so an equal number is not newer.
        QTest::newRow("5.0") << ok("5.0") << "v 5.0" << false;
        QTest::newRow("5") << ok("5") << "v 5.0" << false;
        QTest::newRow("4.9") << ok("4.9") << "v 4.9" << false;
        QTest::newRow("5.1") << ok("5.1") << "v 5.1" << true;
        // The numbers are compared before they are rounded for display: 5.01 is above 5.0, so the
        // link is offered although both labels read "v 5.0".
        QTest::newRow("5.01: newer, shown as 5.0") << ok("5.01") << "v 5.0" << true;
        QTest::newRow("words after the number") << ok("5.1\r\nFaster page images\r\n") << "v 5.1" << true;
        // Two chunks, "5." of 2 bytes and "2" of 1 byte, make up 5.2. Reading the number after the
        // first chunk alone would give 5.
        QTest::newRow("chunked")
            << QByteArray(
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n5.\r\n1\r\n2\r\n0\r\n\r\n")
            << "v 5.2" << true;
        // With neither a length nor chunks, the closing of the connection is the regular end of
        // the body and not an error.
        QTest::newRow("no length, ends with the connection")
            << QByteArray("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n6.5") << "v 6.5" << true;
        // kMaxBodyBytes - 1 blanks and the 6 fill the limit exactly, so a body of that length is
        // still read whole, up to its last byte.
        QTest::newRow("number ending at 64 KiB")
            << ok(std::string(UpdateChecker::kMaxBodyBytes - 1, ' ') + "6") << "v 6.0" << true;
    }

    void showsTheVerdict() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, latest);
        QFETCH(bool, newer);
        HttpTestServer server;
        QVERIFY(server.ok());
        server.setResponse(answer.toStdString());

        UpdateChecker::Failure failure{};
        const Shown shown = checkAndShow(server.host(), &failure);
        QCOMPARE(failure, UpdateChecker::Failure::None);
        QCOMPARE(shown.title, QStringLiteral("Check for new version"));
        QCOMPARE(shown.running, QStringLiteral("v 5.0"));
        QCOMPARE(shown.latest, latest);
        QCOMPARE(shown.verdict, newer ? QStringLiteral("Download latest version:")
                                      : QStringLiteral("You are running the latest version."));
        QCOMPARE(shown.linkVisible, newer);
        // Link text and target are checked only where the link is offered.
        if (newer) {
            // The page where the package is published, not a file on the update server.
            const QString download = QString::fromUtf8(Product::kDownloadPage);
            QCOMPARE(shown.linkText, download);
            QCOMPARE(shown.linkTarget, QUrl(download));
        }
    }

    // Only a 2xx answer read whole whose body starts with a version counts. Anything else shows no
    // published version and no link, and says what came instead.
    void answersThatAreNoVersionOfferNothing_data() {
        QTest::addColumn<QByteArray>("answer");
        // -1 in this column means that either of two failures is accepted; see the last two rows.
        QTest::addColumn<int>("failure"); // UpdateChecker::Failure
        QTest::addColumn<QString>("verdict");

        const auto ok = [](const std::string& body) {
            return QByteArray::fromStdString(HttpTestServer::response(200, body));
        };
        const QString notAVersion = QStringLiteral("The update server's answer was not a version number.");
        const int noVersion = int(UpdateChecker::Failure::NotAVersion);
        const int httpError = int(UpdateChecker::Failure::HttpError);
        QTest::newRow("1e999") << ok("1e999") << noVersion << notAVersion;
        QTest::newRow("1e39") << ok("1e39") << noVersion << notAVersion;
        QTest::newRow("a million digits") << ok(std::string(1000000, '9')) << noVersion << notAVersion;
        // Exactly at the length limit, so the body is not too long; it is refused because its
        // number is far above the largest version.
        QTest::newRow("digits that fill 64 KiB")
            << ok(std::string(UpdateChecker::kMaxBodyBytes, '9')) << noVersion << notAVersion;
        QTest::newRow("1000") << ok("1000") << noVersion << notAVersion;
        QTest::newRow("0") << ok("0") << noVersion << notAVersion;
        QTest::newRow("-6") << ok("-6") << noVersion << notAVersion;
        QTest::newRow("inf") << ok("inf") << noVersion << notAVersion;
        QTest::newRow("a letter first") << ok("Version 5.1") << noVersion << notAVersion;
        QTest::newRow("empty") << ok("") << noVersion << notAVersion;
        // A success without a body: the status passes, and the empty text then holds no version.
        QTest::newRow("204 No Content")
            << QByteArray("HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n") << noVersion << notAVersion;
        // A version file is small: a longer answer is no version file, whatever it starts with.
        QTest::newRow("10 MB that start with 5.1")
            << ok("5.1 " + std::string(10 * 1024 * 1024, 'x')) << noVersion << notAVersion;
        // The blanks alone use up the limit and the number starts just past it. Were the body cut
        // at the limit and then read, or read on regardless, the outcome would depend on the cut;
        // a body this long is refused as a whole.
        QTest::newRow("number right after 64 KiB")
            << ok(std::string(UpdateChecker::kMaxBodyBytes, ' ') + "5.1") << noVersion << notAVersion;
        // 9.9 would read as a version, so the row shows that the status decides before the body is
        // looked at.
        QTest::newRow("404 whose page starts with 9.9")
            << QByteArray::fromStdString(HttpTestServer::response(404, "9.9 Not Found", "text/html"))
            << httpError << QStringLiteral("The update server answered with error 404.");
        QTest::newRow("500 whose page starts with a number")
            << QByteArray::fromStdString(HttpTestServer::response(500, "7 errors")) << httpError
            << QStringLiteral("The update server answered with error 500.");
        // A redirect with no Location header cannot be followed, so the 301 itself is the final
        // answer, and the 9.9 in its body does not count.
        QTest::newRow("301 without a place to go")
            << QByteArray(
                   "HTTP/1.1 301 Moved Permanently\r\nContent-Length: 3\r\nConnection: close\r\n\r\n9.9")
            << httpError << QStringLiteral("The update server answered with error 301.");
        // Broken transfers. A body shorter than its length is a connection lost.
        QTest::newRow("shorter than its length")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n9.9")
            << int(UpdateChecker::Failure::NetworkError)
            << QStringLiteral("Cannot connect to remote server.");
        // "zz" is not a hexadecimal size. The check then ends without a network error but with
        // nothing that reads as a version, hence NotAVersion and not NetworkError.
        QTest::newRow("chunk size that is no number")
            << QByteArray("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: "
                          "close\r\n\r\nzz\r\n9.9\r\n0\r\n\r\n")
            << noVersion << notAVersion;
        // A chunked body that the server cuts off: the network library reports the connection lost,
        // or now and then takes the part for the whole (it then reports no error). Either way what
        // came is no version here, so one of the two failures shows (-1).
        QTest::newRow("chunked, cut before its last chunk")
            << QByteArray(
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n4\r\nv9.9\r\n")
            << -1 << QString();
        // The size is hexadecimal: 40 announces 64 bytes, and only the 6 of "<html>" come.
        QTest::newRow("chunk longer than what comes")
            << QByteArray(
                   "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n40\r\n<html>")
            << -1 << QString();
    }

    void answersThatAreNoVersionOfferNothing() {
        QFETCH(QByteArray, answer);
        QFETCH(int, failure);
        QFETCH(QString, verdict);
        HttpTestServer server;
        QVERIFY(server.ok());
        server.setResponse(answer.toStdString());

        UpdateChecker::Failure reported{};
        const Shown shown = checkAndShow(server.host(), &reported);
        QCOMPARE(shown.running, QStringLiteral("v 5.0"));
        // The label is empty, not "v 0.0" or "v -1.0": a failed check has no number to show.
        QCOMPARE(shown.latest, QString());
        QVERIFY(!shown.linkVisible);
        QCOMPARE(shown.linkText, QString());
        // For the rows with -1 the verdict depends on which failure was reported, so only the
        // failure is checked, against the two that are possible.
        if (failure >= 0) {
            QCOMPARE(shown.verdict, verdict);
            QCOMPARE(int(reported), failure);
        } else {
            QVERIFY2(reported == UpdateChecker::Failure::NetworkError ||
                         reported == UpdateChecker::Failure::NotAVersion,
                     qPrintable(shown.verdict));
        }
    }

    void fetchesAgainAtEveryCheck() {
        HttpTestServer server;
        QVERIFY(server.ok());
        // One checker for both checks, so an answer kept by the object or by its network layer
        // would show up as a second 4.0.
        UpdateChecker checker;
        QList<float> versions;
        QObject::connect(
            &checker, &UpdateChecker::finished,
            [&versions](const UpdateChecker::Result& result) { versions << result.publishedVersion; });
        server.setResponse(HttpTestServer::response(200, "4.0"));
        checker.QueryLatestVersion(QString::fromStdString(server.host()));
        // The first check has to be over before the next begins, since a query made during a check
        // starts nothing.
        QTRY_COMPARE(versions.size(), 1);
        server.setResponse(HttpTestServer::response(200, "6.0"));
        checker.QueryLatestVersion(QString::fromStdString(server.host()));
        QTRY_COMPARE(versions.size(), 2);
        QCOMPARE(versions, (QList<float>{4.0f, 6.0f}));
        // Both numbers came from the server: each check made its own request.
        QCOMPARE(server.requests().size(), std::size_t(2));
    }

    void aCheckUnderWayIsNotStartedTwice() {
        // A server that never answers keeps the first check open for as long as the second query
        // needs to fall into it.
        HttpTestServer server(HttpTestServer::Behaviour::Silent);
        QVERIFY(server.ok());
        UpdateChecker checker;
        // Short limits let the check give up quickly instead of holding up the test.
        checker.setLimits({300, 600});
        int answers = 0;
        QObject::connect(&checker, &UpdateChecker::finished,
                         [&answers](const UpdateChecker::Result&) { ++answers; });
        checker.QueryLatestVersion(QString::fromStdString(server.host()));
        // True as soon as the query returns, before the event loop has run, so a second call right
        // behind it is already recognised.
        QVERIFY(checker.isChecking());
        checker.QueryLatestVersion(QString::fromStdString(server.host()));
        // Both calls together give one finished signal, the one for the first check running out of
        // time.
        QTRY_COMPARE(answers, 1);
        QVERIFY(!checker.isChecking());
        // One request is the proof that the second call did not reach the server.
        QTRY_COMPARE(server.requests().size(), std::size_t(1));
    }

    void noServer() {
        UpdateChecker::Failure failure{};
        const Shown shown = checkAndShow(HttpTestServer::closedHost(), &failure);
        QCOMPARE(failure, UpdateChecker::Failure::NetworkError);
        QCOMPARE(shown.running, QStringLiteral("v 5.0"));
        QCOMPARE(shown.latest, QString());
        QCOMPARE(shown.verdict, QStringLiteral("Cannot connect to remote server."));
        QVERIFY(!shown.linkVisible);
    }

    void noUpdateHost() {
        UpdateChecker::Failure failure{};
        // An empty host is refused before any connection is tried. The user reads the same words
        // as for a server that cannot be reached; only the failure code differs.
        QCOMPARE(checkAndShow("", &failure).verdict, QStringLiteral("Cannot connect to remote server."));
        QCOMPARE(failure, UpdateChecker::Failure::NoAddress);
    }

    void aFailedCheckShowsNoVersionOfAnEarlierOne() {
        HttpTestServer server;
        QVERIFY(server.ok());
        server.setResponse(HttpTestServer::response(200, "5.5"));
        UpdateChecker checker;
        QList<UpdateChecker::Result> results;
        QObject::connect(&checker, &UpdateChecker::finished,
                         [&results](const UpdateChecker::Result& result) { results << result; });
        checker.QueryLatestVersion(QString::fromStdString(server.host()));
        QTRY_COMPARE(results.size(), 1);
        QCOMPARE(results[0].publishedVersion, 5.5f);
        // The same checker now asks a host that refuses the connection, while it could still
        // remember 5.5 from the first check.
        checker.QueryLatestVersion(QString::fromStdString(HttpTestServer::closedHost()));
        QTRY_COMPARE(results.size(), 2);
        QCOMPARE(results[1].failure, UpdateChecker::Failure::NetworkError);
        // The dialog must leave the label empty, with no trace of the 5.5.
        QCOMPARE(show(results[1]).latest, QString());
    }

    void serverThatDoesNotAnswerGivesUp_data() {
        // The enum values travel as int, so the table needs no type of its own for them; the test
        // casts back.
        QTest::addColumn<int>("behaviour"); // HttpTestServer::Behaviour
        QTest::addColumn<int>("failure");   // UpdateChecker::Failure
        // The connection attempt is never answered: the check gives up after the connect limit.
        QTest::newRow("unreachable") << int(HttpTestServer::Behaviour::Unreachable)
                                     << int(UpdateChecker::Failure::ConnectTimeout);
        // The server takes the request and never answers: the check gives up after the request limit.
        QTest::newRow("silent") << int(HttpTestServer::Behaviour::Silent)
                                << int(UpdateChecker::Failure::RequestTimeout);
    }

    void serverThatDoesNotAnswerGivesUp() {
        QFETCH(int, behaviour);
        QFETCH(int, failure);
        HttpTestServer server(static_cast<HttpTestServer::Behaviour>(behaviour));
        QVERIFY(server.ok());
        UpdateChecker::Failure reported{};
        // Different failures for the two rows show which limit ran out, although the dialog words
        // them alike.
        const Shown shown = checkAndShow(server.host(), &reported, {300, 800});
        QCOMPARE(int(reported), failure);
        QCOMPARE(shown.running, QStringLiteral("v 5.0"));
        QCOMPARE(shown.verdict, QStringLiteral("Cannot connect to remote server."));
        QCOMPARE(shown.latest, QString());
        QVERIFY(!shown.linkVisible);
    }

    void readsTheNumberInALocaleWithADecimalComma() {
        // A German locale of the test's own: the machine need not have one generated.
        const std::string locales = scratch->path("locales");
        std::filesystem::create_directories(locales);
        // Compiles the locale into the scratch folder, away from the system's own locales.
        const ProgramRun made =
            runProgram({"localedef", "-i", "de_DE", "-f", "UTF-8", locales + "/de_DE.UTF-8"});
        QVERIFY2(made.exitCode == 0 || made.exitCode == 1, // 1: made, with warnings
                 "localedef could not make de_DE.UTF-8 (the Debian package locales is needed)");
        // LOCPATH tells the C library where to look for locales, so it must be set before
        // setlocale() is called. The old value is kept for the end of the test.
        const QByteArray savedLocpath = qgetenv("LOCPATH");
        qputenv("LOCPATH", QByteArray::fromStdString(locales));
        // Copied into a string at once, because the pointer setlocale() returns may no longer be
        // valid after the next call.
        const std::string savedLocale = std::setlocale(LC_ALL, nullptr);
        // Only noted here and checked further down: a failing QVERIFY2 returns from the function,
        // and the rest of the run would keep the changed environment.
        const bool switched = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
        // Evidence that the comma locale is really in force: atof("5.1") then stops at the point
        // and gives 5. Without it the test could pass in a plain C locale and prove nothing.
        const double plainAtof = std::atof("5.1");

        HttpTestServer server;
        server.setResponse(HttpTestServer::response(200, "5.1"));
        const Shown shown = checkAndShow(server.host());

        // Everything is put back before the first check that can end the test.
        std::setlocale(LC_ALL, savedLocale.c_str());
        // A null array means the variable was not set, which differs from set but empty, so it is
        // removed again rather than set to nothing.
        if (savedLocpath.isNull())
            qunsetenv("LOCPATH");
        else
            qputenv("LOCPATH", savedLocpath);
        QVERIFY2(switched, "the de_DE.UTF-8 locale could not be set");
        QCOMPARE(plainAtof, 5.0); // the locale's atof stops at the point
        QCOMPARE(shown.latest, QStringLiteral("v 5.1"));
        QVERIFY(shown.linkVisible);
    }

    void controlsAreNamedAndReachedByTab() {
        QStringList names;
        QList<QWidget*> focusOrder;
        QString linkRole;
        // Registered before showModal(), which does not return until the dialog closes; the
        // handler runs while it is open. What it finds is collected and compared afterwards, so a
        // mismatch cannot leave the dialog open.
        answerNext<UpdateDialog>([&](UpdateDialog* dialog) {
            // The same order as the expected list below, which is compared position by position.
            for (const char* name :
                 {"okButton", "downloadLink", "runningVersion", "latestVersion", "verdict"})
                names << QAccessible::queryAccessibleInterface(child<QWidget>(dialog, name))
                             ->text(QAccessible::Name);
            auto* link = child<QWidget>(dialog, "downloadLink");
            linkRole =
                QAccessible::queryAccessibleInterface(link)->role() == QAccessible::Link ? "link" : "other";
            // OK has the focus at first; Tab goes to the link and back. The dialog is shown before
            // it is active, and keys go to the focus widget only an active window has.
            if (QTest::qWaitForWindowActive(dialog)) {
                focusOrder << QApplication::focusWidget();
                // Two presses are enough for a full round, as the link and OK are the only stops.
                for (int i = 0; i < 2; ++i) {
                    // The focus widget is asked for anew each time, because the previous Tab has
                    // moved it.
                    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                    focusOrder << QApplication::focusWidget();
                }
            }
            // Ends showModal() below, so the test goes on.
            dialog->accept();
        });
        // 5.1 is newer than the running 5.0, so the link is shown and can take the focus.
        UpdateDialog dialog(nullptr, {UpdateChecker::Failure::None, 5.1f});
        dialog.showModal();
        QCOMPARE(names, (QStringList{"OK", "Download the latest version", "v 5.0", "v 5.1",
                                     "Download latest version:"}));
        QCOMPARE(linkRole, QStringLiteral("link"));
        // The dialog is closed but still exists here, so its children can be looked up and
        // compared by address.
        QCOMPARE(focusOrder, (QList<QWidget*>{child<QWidget>(&dialog, "okButton"),
                                              child<QWidget>(&dialog, "downloadLink"),
                                              child<QWidget>(&dialog, "okButton")}));
    }

    void okEnterAndEscapeClose_data() {
        // 0 is no Qt key code used here, so it can stand for a mouse click on the button.
        QTest::addColumn<int>("key"); // 0: the OK button
        QTest::newRow("OK") << 0;
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("Escape") << int(Qt::Key_Escape);
    }

    void okEnterAndEscapeClose() {
        QFETCH(int, key);
        bool closed = false;
        answerNext<UpdateDialog>([&](UpdateDialog* dialog) {
            if (key == 0)
                QTest::mouseClick(child<QPushButton>(dialog, "okButton"), Qt::LeftButton);
            else
                QTest::keyClick(dialog, static_cast<Qt::Key>(key));
            // Noted before the fallback below, so a dialog that had to be closed by force still
            // counts as not closed.
            closed = !dialog->isVisible();
            // Without this, a key that does nothing would leave showModal() waiting for good; so
            // the test fails instead of hanging.
            if (!closed) dialog->reject();
        });
        // A failed check, so the dialog has no link, and closing is tried with OK as its one way
        // out.
        UpdateDialog dialog(nullptr, {UpdateChecker::Failure::NetworkError, 0.0f});
        dialog.showModal();
        QVERIFY(closed);
    }
};

LUMARCH_UI_TEST_MAIN(UpdateDialogTest)
#include "UpdateDialogTest.moc"
