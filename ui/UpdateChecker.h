#pragma once

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <optional>

class QNetworkReply;

// Asks the update server for the published version: an HTTP GET of the version file (Product::
// kUpdatePath) whose text begins with the version number. The fetch goes on in the background and
// its end comes as the signal `finished`; nothing waits for it.
//
// The fetch keeps to limits: by default kConnectTimeoutMs to reach the server and send the request,
// kRequestTimeoutMs for the whole exchange, and never more than the first kMaxBodyBytes of the
// answer. Only a successful answer (an HTTP status of 2xx, the whole body read) whose body starts with
// a version number (see readVersion) gives a version.
class UpdateChecker final : public QObject {
    Q_OBJECT
  public:
    static constexpr int kConnectTimeoutMs = 10'000;
    static constexpr int kRequestTimeoutMs = 20'000;
    // The longest version file read; a longer answer is no version file.
    static constexpr int kMaxBodyBytes = 64 * 1024;
    // Published versions are below this.
    static constexpr double kVersionLimit = 1000.0;

    // How long a fetch may take, in milliseconds.
    struct Limits {
        int connectMs = kConnectTimeoutMs; // to reach the server and send the request
        int requestMs = kRequestTimeoutMs; // for the whole exchange
    };

    // Why a fetch gave no version.
    enum class Failure {
        None,           // the server answered with a version
        NoAddress,      // the update host is empty or no host name
        ConnectTimeout, // the server was not reached, or took the request, within the connect limit
        RequestTimeout, // the whole exchange took longer than the request limit
        NetworkError,   // refused, host unknown, connection lost before the answer was read...
        HttpError,      // the server answered with a status other than 2xx (see Result::status)
        NotAVersion,    // a 2xx answer whose body is longer than kMaxBodyBytes or starts with no version
    };

    struct Result {
        Failure failure = Failure::None;
        float publishedVersion = 0.0f; // the number at the start of the answer, when it came
        int status = 0;                // the HTTP status of the answer; 0 when none came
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

    // The version number at the start of `text`, narrowed to a 32-bit float: after white space,
    // digits, optionally a "." and more digits (the point is "." whatever the user's locale), and then
    // nothing but blanks up to the line's end or the text's. nullopt when the line holds anything
    // else (a sign, an exponent, a zero byte, words) or the number is not above 0 and below
    // kVersionLimit.
    static std::optional<float> readVersion(const QByteArray& text);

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
