#include "CUpDlg.h"

#include "DialogUnits.h"
#include "HyperLink.h"
#include "Settings.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>
#include <string>

namespace {

constexpr char kCaption[] = "Check for new version";
constexpr char kCannotConnect[] = "Cannot connect to remote server.";
constexpr char kHttpError[] = "The update server answered with error %1.";
constexpr char kNotAVersion[] = "The update server's answer was not a version number.";
constexpr char kDownloadLatest[] = "Download latest version:";
constexpr char kRunningLatest[] = "You are running the latest version.";

constexpr int kWidthUnits = 262;
constexpr int kHeightUnits = 93;

QLabel* makeLabel(QWidget* dialog, const char* objectName, const char* text, int x, int y, int width,
                  int height) {
    auto* label = new QLabel(QLatin1String(text), dialog);
    label->setObjectName(QLatin1String(objectName));
    DialogUnits::place(label, x, y, width, height);
    return label;
}

// While it lives, the program takes no input and lets no window close, while every window goes on
// painting: mouse buttons, the wheel, keys, shortcuts, context menus, drags, drops and touches are
// dropped before any widget sees them, and close requests (the window manager's, the taskbar's, the
// keyboard's) are refused. The pointer shows the program is busy.
class InputBlock final : public QObject {
  public:
    InputBlock() {
        qApp->installEventFilter(this);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~InputBlock() override {
        QApplication::restoreOverrideCursor();
        qApp->removeEventFilter(this);
    }
    InputBlock(const InputBlock&) = delete;
    InputBlock& operator=(const InputBlock&) = delete;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        case QEvent::Close:
            event->ignore(); // a close event that is not delivered would otherwise count as accepted
            return true;
        default:
            return false;
        }
    }
};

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

CUpDlg::FetchLimits& currentLimits() {
    static CUpDlg::FetchLimits limits;
    return limits;
}

} // namespace

void CUpDlg::setFetchLimits(FetchLimits limits) {
    currentLimits() = limits;
}

CUpDlg::FetchLimits CUpDlg::fetchLimits() {
    return currentLimits();
}

CUpDlg::CUpDlg(QWidget* owner) : QDialog(owner) {
    DialogUnits::setUpDialog(this, "updateDialog", QLatin1String(kCaption), kWidthUnits, kHeightUnits);
    createControls();
}

void CUpDlg::createControls() {
    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("okButton"));
    okButton_->setDefault(true);
    DialogUnits::place(okButton_, 204, 72, 50, 14);
    connect(okButton_, &QPushButton::clicked, this, &QDialog::accept);

    makeLabel(this, "runningVersionLabel", "Your version is: ", 12, 12, 52, 8);
    makeLabel(this, "latestVersionLabel", "Current version is:", 12, 30, 60, 8);
    runningVersion_ = makeLabel(this, "runningVersion", "", 78, 12, 174, 8);
    runningVersion_->setAccessibleDescription(QStringLiteral("The version of Lumarch you are running"));
    latestVersion_ = makeLabel(this, "latestVersion", "", 78, 30, 174, 8);
    latestVersion_->setAccessibleDescription(QStringLiteral("The latest version published by the maker"));
    verdict_ = makeLabel(this, "verdict", "", 12, 48, 240, 8);

    downloadLink_ = new HyperLink(this);
    downloadLink_->setObjectName(QStringLiteral("downloadLink"));
    downloadLink_->placeText(DialogUnits::toPixels(12, 60, 240, 8));
    downloadLink_->setAccessibleName(QStringLiteral("Download the latest version"));
    downloadLink_->hide();

    // The link, when it shows, comes before OK.
    setTabOrder(downloadLink_, okButton_);
}

int CUpDlg::DoModal() {
    OnInitDialog();
    return exec();
}

void CUpDlg::OnInitDialog() {
    runningVersion_->setText(formatVersion(kRunningVersion));
    okButton_->setFocus();
    if (!QueryLatestVersion()) {
        if (lastFailure_ == FetchFailure::HttpError)
            verdict_->setText(QString::fromLatin1(kHttpError).arg(lastStatus_));
        else if (lastFailure_ == FetchFailure::NotAVersion)
            verdict_->setText(QLatin1String(kNotAVersion));
        else
            verdict_->setText(QLatin1String(kCannotConnect));
        return;
    }
    latestVersion_->setText(formatVersion(publishedVersion_));
    if (publishedVersion_ > kRunningVersion) {
        verdict_->setText(QLatin1String(kDownloadLatest));
        const QUrl download = serverAddress(updateHost(), QLatin1String(kDownloadPath));
        downloadLink_->setText(download.toString());
        downloadLink_->setTarget(download);
        downloadLink_->setAccessibleDescription(
            QStringLiteral("Opens %1 in your web browser").arg(download.toString()));
        downloadLink_->show();
    } else {
        verdict_->setText(QLatin1String(kRunningLatest));
    }
}

bool CUpDlg::QueryLatestVersion() {
    lastFailure_ = FetchFailure::None;
    lastStatus_ = 0;
    const QUrl address = serverAddress(updateHost(), QLatin1String(kVersionFilePath));
    if (!address.isValid()) {
        lastFailure_ = FetchFailure::NoAddress;
        return false;
    }

    InputBlock busy;
    QNetworkAccessManager network;
    network.setProxyFactory(new SystemProxyFactory);
    // No cache is set, so none is read; the request asks for nothing to be stored either. The network
    // library adds Host, Connection: Keep-Alive, Accept-Encoding and Accept-Language of its own.
    QNetworkRequest request(address);
    request.setRawHeader("Accept", "*/*");
    request.setHeader(QNetworkRequest::UserAgentHeader, QCoreApplication::applicationName());
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    QNetworkReply* reply = network.get(request);
    // One byte more than a version file may hold tells a body that is too long.
    constexpr int kReadLimit = kMaxBodyBytes + 1;
    reply->setReadBufferSize(kReadLimit);

    QByteArray body;
    bool bodyCut = false;
    FetchFailure failure = FetchFailure::None;
    QEventLoop loop;
    QTimer connectTimer;
    QTimer requestTimer;
    connectTimer.setSingleShot(true);
    requestTimer.setSingleShot(true);
    const auto readBody = [&] {
        body += reply->read(kReadLimit - body.size());
        if (body.size() > kMaxBodyBytes) {
            bodyCut = true;
            if (!reply->isFinished()) reply->abort();
        }
    };
    connect(reply, &QNetworkReply::readyRead, &loop, readBody);
    connect(reply, &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&connectTimer, &QTimer::timeout, &loop, [&] {
        failure = FetchFailure::ConnectTimeout;
        reply->abort();
    });
    connect(&requestTimer, &QTimer::timeout, &loop, [&] {
        failure = FetchFailure::RequestTimeout;
        reply->abort();
    });
    const FetchLimits limits = fetchLimits();
    connectTimer.start(limits.connectMs);
    requestTimer.start(limits.requestMs);
    if (!reply->isFinished()) loop.exec();
    if (!bodyCut && failure == FetchFailure::None) readBody();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (failure == FetchFailure::None && (!status.isValid() || (!bodyCut && isTransferError(reply->error()))))
        failure = FetchFailure::NetworkError;
    // What came in may not be whole: the body was cut short, or the reply ended with an error of its
    // own (a broken chunked transfer) after the server had begun its answer.
    const bool whole = !bodyCut && reply->error() == QNetworkReply::NoError;
    reply->disconnect();
    delete reply;

    lastStatus_ = status.isValid() ? status.toInt() : 0;
    std::optional<float> version;
    if (failure == FetchFailure::None) {
        if (lastStatus_ < 200 || lastStatus_ > 299)
            failure = FetchFailure::HttpError;
        else if (whole)
            version = readVersion(body);
        if (failure == FetchFailure::None && !version) failure = FetchFailure::NotAVersion;
    }
    lastFailure_ = failure;
    if (failure != FetchFailure::None) return false;
    publishedVersion_ = *version;
    return true;
}

QString CUpDlg::updateHost() {
    return QString::fromStdString(ReadSettingText(kUpdateHostKey, LUMARCH_UPDATE_HOST));
}

QUrl CUpDlg::serverAddress(const QString& setting, const QString& path) {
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

std::optional<float> CUpDlg::readVersion(const QByteArray& text) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const char* at = text.constData();
    const char* const end = at + text.size();
    while (at < end && (*at == ' ' || (*at >= '\t' && *at <= '\r')))
        ++at;
    const char* const start = at;
    if (at < end && (*at == '+' || *at == '-')) ++at;
    int digits = 0;
    for (; at < end && isDigit(*at); ++at)
        ++digits;
    if (at < end && *at == '.')
        for (++at; at < end && isDigit(*at); ++at)
            ++digits;
    if (digits == 0) return std::nullopt;
    if (at < end && (*at == 'e' || *at == 'E')) {
        const char* exponent = at + 1;
        if (exponent < end && (*exponent == '+' || *exponent == '-')) ++exponent;
        if (exponent < end && isDigit(*exponent)) {
            while (exponent < end && isDigit(*exponent))
                ++exponent;
            at = exponent;
        }
    }
    // Qt sets the C library's locale from the environment, where the decimal point may be a comma:
    // the number is read in the "C" locale of its own.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const std::string number(start, at);
    const double value = cLocale != static_cast<locale_t>(nullptr)
                             ? strtod_l(number.c_str(), nullptr, cLocale)
                             : std::strtod(number.c_str(), nullptr);
    if (!std::isfinite(value) || value <= 0.0 || value >= kVersionLimit) return std::nullopt;
    return static_cast<float>(value);
}

QString CUpDlg::formatVersion(float version) {
    // std::to_chars rounds like printf in the "C" locale, whatever the user's locale says.
    char digits[64];
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits,
                                                   static_cast<double>(version), std::chars_format::fixed, 1);
    if (end.ec != std::errc()) return QStringLiteral("v ?");
    return QStringLiteral("v ") + QString::fromLatin1(digits, end.ptr - digits);
}
