#include "UpdateChecker.h"

#include "ProductIdentity.h"

#include <QCoreApplication>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

// One byte more than a version file may hold tells a body that is too long.
constexpr int kReadLimit = UpdateChecker::kMaxBodyBytes + 1;

// The proxy the desktop's configuration names for a request (http_proxy and no_proxy, or the desktop's
// own proxy settings), for this request only: the application-wide proxy setting stays untouched.
class SystemProxyFactory final : public QNetworkProxyFactory {
  public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        return systemProxyForQuery(query);
    }
};

// A failure of the transfer itself — the connection refused, lost or timed out, a broken answer —
// rather than an HTTP status the server answered with.
bool isTransferError(QNetworkReply::NetworkError error) {
    return (error > QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) ||
           error == QNetworkReply::ProtocolFailure;
}

} // namespace

UpdateChecker::UpdateChecker(QObject* parent) : QObject(parent) {
    network_.setProxyFactory(new SystemProxyFactory);
    connectTimer_.setSingleShot(true);
    requestTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, [this] { giveUp(Failure::ConnectTimeout); });
    connect(&requestTimer_, &QTimer::timeout, this, [this] { giveUp(Failure::RequestTimeout); });
}

UpdateChecker::~UpdateChecker() {
    if (reply_ != nullptr) {
        reply_->disconnect(this);
        reply_->abort();
    }
}

void UpdateChecker::QueryLatestVersion(const QString& host) {
    if (reply_ != nullptr) return;
    const QUrl address = serverAddress(host, QString::fromUtf8(Product::kUpdatePath));
    if (!address.isValid()) {
        // Told as a fetch's end is: once the caller has returned.
        QTimer::singleShot(0, this, [this] { emit finished(Result{Failure::NoAddress, 0.0f, 0}); });
        return;
    }

    body_.clear();
    bodyCut_ = false;
    failure_ = Failure::None;
    // No cache is set, so none is read; the request asks for nothing to be stored either. The network
    // library adds Host, Connection: Keep-Alive, Accept-Encoding and Accept-Language of its own.
    QNetworkRequest request(address);
    request.setRawHeader("Accept", "*/*");
    request.setHeader(QNetworkRequest::UserAgentHeader, QCoreApplication::applicationName());
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    reply_ = network_.get(request);
    reply_->setReadBufferSize(kReadLimit);
    connect(reply_, &QNetworkReply::readyRead, this, &UpdateChecker::readBody);
    connect(reply_, &QNetworkReply::requestSent, &connectTimer_, &QTimer::stop);
    connect(reply_, &QNetworkReply::finished, this, &UpdateChecker::replyFinished);
    connectTimer_.start(limits_.connectMs);
    requestTimer_.start(limits_.requestMs);
}

void UpdateChecker::readBody() {
    body_ += reply_->read(kReadLimit - body_.size());
    if (body_.size() > kMaxBodyBytes) {
        bodyCut_ = true;
        if (!reply_->isFinished()) reply_->abort();
    }
}

void UpdateChecker::giveUp(Failure failure) {
    if (reply_ == nullptr) return;
    failure_ = failure;
    reply_->abort();
}

void UpdateChecker::replyFinished() {
    connectTimer_.stop();
    requestTimer_.stop();
    if (!bodyCut_ && failure_ == Failure::None) readBody();
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (failure_ == Failure::None && (!status.isValid() || (!bodyCut_ && isTransferError(reply_->error()))))
        failure_ = Failure::NetworkError;
    // What came in may not be whole: the body was cut short, or the reply ended with an error of its
    // own (a broken chunked transfer) after the server had begun its answer.
    const bool whole = !bodyCut_ && reply_->error() == QNetworkReply::NoError;
    reply_->disconnect(this);
    reply_->deleteLater();
    reply_ = nullptr;

    Result result;
    result.status = status.isValid() ? status.toInt() : 0;
    std::optional<float> version;
    if (failure_ == Failure::None) {
        if (result.status < 200 || result.status > 299)
            failure_ = Failure::HttpError;
        else if (whole)
            version = readVersion(body_);
        if (failure_ == Failure::None && !version) failure_ = Failure::NotAVersion;
    }
    result.failure = failure_;
    if (version) result.publishedVersion = *version;
    emit finished(result);
}

QUrl UpdateChecker::serverAddress(const QString& setting, const QString& path) {
    QString host = setting.trimmed();
    QString portText;
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        if (close < 0) return {};
        const QString rest = host.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':'))) return {};
            portText = rest.mid(1);
            if (portText.isEmpty()) return {};
        }
        host = host.mid(1, close - 1);
        if (!host.contains(QLatin1Char(':'))) return {};
    } else if (host.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = host.indexOf(QLatin1Char(':'));
        portText = host.mid(colon + 1);
        host = host.left(colon);
        if (portText.isEmpty()) return {};
    } else if (host.contains(QLatin1Char(':'))) {
        return {};
    }
    if (host.isEmpty()) return {};

    QUrl address;
    address.setScheme(QStringLiteral("http"));
    address.setHost(host, QUrl::StrictMode);
    if (!address.isValid() || address.host().isEmpty()) return {};
    if (!portText.isEmpty()) {
        bool isNumber = false;
        const int port = portText.toInt(&isNumber, 10);
        const bool digitsOnly =
            std::all_of(portText.begin(), portText.end(), [](QChar c) { return c.isDigit(); });
        if (!isNumber || !digitsOnly || port < 1 || port > 65535) return {};
        address.setPort(port);
    }
    address.setPath(path);
    return address.isValid() ? address : QUrl();
}

std::optional<float> UpdateChecker::readVersion(const QByteArray& text) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    const char* at = text.constData();
    const char* const end = at + text.size();
    while (at < end && (*at == ' ' || (*at >= '\t' && *at <= '\r')))
        ++at;
    const char* const start = at;
    while (at < end && isDigit(*at))
        ++at;
    if (at == start) return std::nullopt;
    if (at < end && *at == '.') {
        const char* const fraction = ++at;
        while (at < end && isDigit(*at))
            ++at;
        if (at == fraction) return std::nullopt;
    }
    const char* const numberEnd = at;
    // The rest of the line holds nothing but blanks: "5.1\0..." or "9e2" is no version.
    while (at < end && isBlank(*at))
        ++at;
    if (at < end && *at != '\n' && *at != '\r') return std::nullopt;
    // Qt sets the C library's locale from the environment, where the decimal point may be a comma:
    // the number is read in the "C" locale of its own.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string number(start, numberEnd);
    const double value = cLocale != static_cast<locale_t>(nullptr)
                             ? strtod_l(number.c_str(), nullptr, cLocale)
                             : std::strtod(number.c_str(), nullptr);
    if (!std::isfinite(value) || value <= 0.0 || value >= kVersionLimit) return std::nullopt;
    return static_cast<float>(value);
}
