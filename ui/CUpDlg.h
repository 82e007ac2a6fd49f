#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

#include <optional>

class HyperLink;
class QLabel;
class QPushButton;

// The update check: a small modal dialog that tells whether a newer version than the running one has
// been published. While it initialises it fetches the version file "/update/corvaset.txt" over HTTP
// from the update server, reads the number at its start and shows both versions with a verdict: a
// download link to "/bin/corvaset.exe" on the same server when the published version is newer, "You
// are running the latest version." otherwise, "Cannot connect to remote server." when no answer came.
// Only a successful answer (an HTTP status of 2xx, the whole body read) whose body starts with a
// version number (see readVersion) counts: an error page says "The update server answered with
// error <status>.", any other answer "The update server's answer was not a version number."; neither
// shows a published version or a link.
// Nothing is downloaded or installed: the link only opens the address in the browser.
//
// The update server is the setting UpdateHost ("host" or "host:port", port 80 when none is given),
// or the build's LUMARCH_UPDATE_HOST when the settings file has no such key; the program reads the
// key and never writes it.
//
// The fetch runs before the dialog shows, within limits (by default kConnectTimeoutMs to reach the
// server and send the request, kRequestTimeoutMs for the whole exchange; never more than the first
// kMaxBodyBytes of the answer). Meanwhile every window goes on painting but the program takes no
// input and no window closes, so neither a second check nor a run can start under it; the pointer
// shows it is busy.
class CUpDlg final : public QDialog {
    Q_OBJECT
  public:
    static constexpr float kRunningVersion = 5.0f;
    static constexpr const char* kUpdateHostKey = "UpdateHost";
    static constexpr const char* kVersionFilePath = "/update/corvaset.txt";
    static constexpr const char* kDownloadPath = "/bin/corvaset.exe";
    static constexpr int kConnectTimeoutMs = 10'000;
    static constexpr int kRequestTimeoutMs = 20'000;
    // The longest version file read; a longer answer is no version file.
    static constexpr int kMaxBodyBytes = 64 * 1024;
    // Published versions are below this.
    static constexpr double kVersionLimit = 1000.0;

    // How long a fetch may take, in milliseconds.
    struct FetchLimits {
        int connectMs = kConnectTimeoutMs; // to reach the server and send the request
        int requestMs = kRequestTimeoutMs; // for the whole exchange
    };

    // The limits of every following fetch, of every dialog (tests shorten them); the defaults until set.
    static void setFetchLimits(FetchLimits limits);
    static FetchLimits fetchLimits();

    // Why the last fetch gave no version.
    enum class FetchFailure {
        None,           // the server answered with a version
        NoAddress,      // the update host is empty or no host name
        ConnectTimeout, // the server was not reached, or took the request, within the connect limit
        RequestTimeout, // the whole exchange took longer than the request limit
        NetworkError,   // refused, host unknown, connection lost before the answer was read...
        HttpError,      // the server answered with a status other than 2xx (see lastStatus)
        NotAVersion,    // a 2xx answer whose body is longer than kMaxBodyBytes or starts with no version
    };

    // A dialog owned by `owner` (the main window), neither initialised nor shown.
    explicit CUpDlg(QWidget* owner);

    // OnInitDialog, then runs the dialog modally until OK, Enter, Escape or its close button ends it.
    int DoModal();

    // Shows the running version, fetches the published one (QueryLatestVersion) and shows it with the
    // verdict, or the connection failure.
    void OnInitDialog();

    // Fetches the version file and reads the number at its start into publishedVersion. Returns false,
    // leaving publishedVersion alone, when no answer came within the limits, or the answer was no
    // version (lastFailure says which).
    bool QueryLatestVersion();

    float publishedVersion() const { return publishedVersion_; }
    FetchFailure lastFailure() const { return lastFailure_; }
    // The HTTP status of the last answer; 0 when none came.
    int lastStatus() const { return lastStatus_; }

    // The update server from the settings (UpdateHost), or the build's when the key is missing.
    static QString updateHost();

    // "http://<host>[:<port>]<path>" for a host setting "host", "host:port" or "[v6 address]:port";
    // an invalid address when the setting names no plain host (blanks, "/", "@", a bad port...).
    static QUrl serverAddress(const QString& host, const QString& path);

    // The version number at the start of `text`, narrowed to a 32-bit float: white space skipped (as
    // the C library's atof skips it), then a decimal number — an optional sign, digits with "." as
    // the decimal point whatever the user's locale, an optional exponent — up to the first character
    // that does not fit. nullopt when there is no such number, or it is not above 0 and below
    // kVersionLimit (no hexadecimal, infinity, "nan", or a number beyond a float).
    static std::optional<float> readVersion(const QByteArray& text);

    // "v 5.0": the version with one decimal, rounded as the C library's printf rounds (the exact value
    // of the float, a tie to the even digit), "." as the decimal point.
    static QString formatVersion(float version);

  private:
    void createControls();

    QLabel* runningVersion_ = nullptr;
    QLabel* latestVersion_ = nullptr;
    QLabel* verdict_ = nullptr;
    HyperLink* downloadLink_ = nullptr;
    QPushButton* okButton_ = nullptr;

    float publishedVersion_ = 0.0f;
    FetchFailure lastFailure_ = FetchFailure::None;
    int lastStatus_ = 0;
};
