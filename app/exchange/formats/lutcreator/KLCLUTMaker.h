#pragma once

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>

class KLCLUTCreatorOperation;
class QIODevice;

// How one look becomes a LUT archive: a maker runs an operation's steps on the queue's worker,
// handing its step texts to operation.updateStatus(), and answers false with the operation's
// errorMessage set when the look fails.
class KLCLUTMaker
{
public:
    virtual ~KLCLUTMaker() = default;
    virtual bool isAvailable() const = 0;
    virtual QString unavailableReason() const = 0;
    // The preferences' line when available.
    virtual QString description() const = 0;
    virtual bool makeLUT(KLCLUTCreatorOperation& operation) = 0;
};

// A "lutServiceHost" value taken apart: a host name, an IPv4 address or a bracketed IPv6
// address, with an optional port. Anything else (a user, a password, a scheme, a path) is none.
struct KLCServiceHost
{
    QString host; // without brackets
    int port = -1;

    static std::optional<KLCServiceHost> parse(const QString& value);
    // "127.0.0.0/8", "::1" and "localhost" are reached over plain HTTP, every other host over HTTPS.
    bool isLoopback() const;
    QString scheme() const { return isLoopback() ? QStringLiteral("http") : QStringLiteral("https"); }
    // The host as it stands in an address (IPv6 in brackets) with its port.
    QString authority() const;
    // The service's base address: the scheme, "://", the authority and the service's path.
    QString baseAddress() const;
};

inline const QString KLCBadHostMessage = QStringLiteral("The LUT service host must be a host name with an optional port");

// The look's archive at the destination through a save file (temporary file, flushed to disk,
// renamed): nothing is left behind when it fails. errorMessage gets the failure's text.
bool klcWriteArchive(const QString& destination, const QByteArray& data, QString* errorMessage);

// The LUT service: per look the cookie step, the upload of the look, the LUT request and the
// download of the archive, over a network access manager that belongs to the worker thread.
class KLCLUTServiceMaker : public KLCLUTMaker
{
public:
    explicit KLCLUTServiceMaker(const QString& hostValue);
    bool isAvailable() const override { return mHost.has_value(); }
    QString unavailableReason() const override { return mHost ? QString() : KLCBadHostMessage; }
    QString description() const override;
    bool makeLUT(KLCLUTCreatorOperation& operation) override;

    std::optional<KLCServiceHost> host() const { return mHost; }
    // The addresses the steps request.
    QString cookieAddress() const;
    QString uploadAddress() const;
    QString lutRequestAddress(const QString& format) const;
    QString downloadAddress(const QString& archiveName) const;

    // The content type of the uploaded look, by its extension (case matters).
    static QString contentTypeForPath(const QString& path);
    // The archive's name from the LUT request's answer: the JSON member "file" reading
    // "zip/<name>" with a plain ".zip" name; none for anything else.
    static std::optional<QString> archiveNameFromAnswer(const QByteArray& answer);
    static constexpr qint64 kMaximumArchiveSize = 256LL * 1024 * 1024;
    // The largest download taken (kMaximumArchiveSize; tests set less).
    qint64 maximumArchiveSize() const { return mMaximumArchiveSize; }
    void setMaximumArchiveSize(qint64 bytes) { mMaximumArchiveSize = bytes; }

    bool loadCookie(KLCLUTCreatorOperation& operation);
    bool uploadFile(KLCLUTCreatorOperation& operation);
    bool getLutTest(KLCLUTCreatorOperation& operation);
    bool downloadLUT(KLCLUTCreatorOperation& operation);

private:
    std::optional<KLCServiceHost> mHost;
    int mTimeoutMilliseconds = 60000;
    qint64 mMaximumArchiveSize = kMaximumArchiveSize;
};

inline const QString KLCLocalFilterMissingMessage = QStringLiteral("The ALEXA look filter is not installed");
inline const QString KLCLocalFormatMessage = QStringLiteral("Only iridas (.cube) LUTs are made on this computer");

// Our own rendering of the look in place of the service: the look file read into an ALEXA look
// proxy, its filter baked over the full LogC range into a 33-point lattice, written as a ".cube"
// titled with the look's name and stored as the only entry "<look>.cube" of a zip archive.
class KLCLocalLUTMaker : public KLCLUTMaker
{
public:
    static constexpr int kLatticeSize = 33;
    bool isAvailable() const override;
    QString unavailableReason() const override;
    QString description() const override { return QStringLiteral("On this computer (ALEXA look filter)"); }
    bool makeLUT(KLCLUTCreatorOperation& operation) override;
    // The ".cube" text of the look file; empty with errorMessage set when it cannot be made.
    static QByteArray cubeTextForLook(const QString& lookPath, QString* errorMessage);
    // A zip archive of one deflated entry, its name in UTF-8.
    static QByteArray zipWithEntry(const QString& name, const QByteArray& data, QString* errorMessage);
};
