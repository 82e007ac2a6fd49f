#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkReply;

// Asks the update server for the published version: an HTTP GET of the version file (Product::
// kUpdatePath) whose text begins with the version number. The fetch goes on in the background and
// its end comes as the signal `finished`; nothing waits for it.
//
// The fetch keeps to limits: by default kConnectTimeoutMs to reach the server and send the request,
// kRequestTimeoutMs for the whole exchange, and never more than the first kMaxBodyBytes of the
// answer. An answer of any HTTP status counts, so an error page reads as 0.
class UpdateChecker final : public QObject {
    Q_OBJECT
  public:
    static constexpr int kConnectTimeoutMs = 10'000;
    static constexpr int kRequestTimeoutMs = 20'000;
    static constexpr int kMaxBodyBytes = 64 * 1024;

    // How long a fetch may take, in milliseconds.
    struct Limits {
        int connectMs = kConnectTimeoutMs; // to reach the server and send the request
        int requestMs = kRequestTimeoutMs; // for the whole exchange
    };

    // Why a fetch gave no version.
    enum class Failure {
        None,           // the server answered (whatever its status): the body was read
        NoAddress,      // the update host is empty or no host name
        ConnectTimeout, // the server was not reached, or took the request, within the connect limit
        RequestTimeout, // the whole exchange took longer than the request limit
        NetworkError,   // refused, host unknown, connection lost before the answer was read...
    };

    struct Result {
        Failure failure = Failure::None;
        float publishedVersion = 0.0f; // the number at the start of the answer, when it came
    };

    explicit UpdateChecker(QObject* parent = nullptr);
    ~UpdateChecker() override;

    // The limits of the following fetches (tests shorten them).
    void setLimits(Limits limits) { limits_ = limits; }

    // Starts fetching the version file from the update server `host` ("host", "host:port" or
    // "[v6 address]:port"; port 80 when none is given) and returns at once; `finished` follows, also
    // when no fetch could start. While a fetch is on its way, another call does nothing.
    void QueryLatestVersion(const QString& host);
    bool isChecking() const { return reply_ != nullptr; }

    // "http://<host>[:<port>]<path>" for a host setting "host", "host:port" or "[v6 address]:port";
    // an invalid address when the setting names no plain host (blanks, "/", "@", a bad port...).
    static QUrl serverAddress(const QString& host, const QString& path);

    // The number at the start of `text` by the C library's atof rules — white space skipped, an
    // optional sign, digits with a decimal point and an exponent, up to the first character that does
    // not fit, 0 when there is no number — with "." as the decimal point whatever the user's locale,
    // narrowed to a 32-bit float.
    static float parseVersion(const QByteArray& text);

  signals:
    void finished(const UpdateChecker::Result& result);

  private:
    void readBody();
    void replyFinished();
    void giveUp(Failure failure);

    QNetworkAccessManager network_;
    QNetworkReply* reply_ = nullptr;
    QTimer connectTimer_;
    QTimer requestTimer_;
    QByteArray body_;
    bool bodyCut_ = false;
    Failure failure_ = Failure::None;
    Limits limits_;
};
