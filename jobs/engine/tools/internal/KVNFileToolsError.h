#pragma once

#include "platform/core/KPError.h"

#include <QString>
#include <QVariantMap>
#include <optional>

// The domain of the archive tool's errors.
inline const QString KVErrorDomainKorvaneArchive = QStringLiteral("KVErrorDomainKorvaneArchive");
inline const QString KVNCopyErrorDomain = QStringLiteral("kvncopy");
inline const QString KVNVerifyErrorDomain = QStringLiteral("kvnverify");

// A tool error: domain, code and user information, with a long and a short text computed
// from the code. Unknown codes read "Unknown Error".
class KVNFileToolsError
{
public:
    KVNFileToolsError(const QString& domain, qint64 code, const QVariantMap& userInfo = {});
    virtual ~KVNFileToolsError() = default;

    QString domain() const { return mDomain; }
    qint64 code() const { return mCode; }
    QVariantMap userInfo() const { return mUserInfo; }
    virtual QString localizedDescription() const;
    virtual QString shortDescription() const;
    // The error as a value, its description stored.
    KPError error() const;

private:
    QString mDomain;
    qint64 mCode;
    QVariantMap mUserInfo;
};

// Only for the domain "kvncopy": any other gives nothing (and a system-log line).
class KVNCopyError : public KVNFileToolsError
{
public:
    static std::optional<KVNCopyError> errorWithDomain(const QString& domain, qint64 code, const QVariantMap& userInfo = {});
    QString localizedDescription() const override;
    QString shortDescription() const override;

private:
    using KVNFileToolsError::KVNFileToolsError;
};

// Only for the domain "kvnverify": the verify tool's own texts for 105, 106, 107 and 115.
class KVNVerifyError : public KVNFileToolsError
{
public:
    static std::optional<KVNVerifyError> errorWithDomain(const QString& domain, qint64 code, const QVariantMap& userInfo = {});
    QString localizedDescription() const override;
    QString shortDescription() const override;

private:
    using KVNFileToolsError::KVNFileToolsError;
};

// The description of an error of the archive domain by its code; "Unknown Error" for others.
QString KVNArchiveErrorDescription(qint64 code);
// The description of any error: the archive texts for the archive domain, the error's own
// description otherwise.
QString KVNErrorDescription(const KPError& error);

// The text of a failed kvncopy or kvnverify run: "%@ (%@)" with the long text and the code,
// then ": " and the tool's own error text when it printed one. The tool's text is what the
// run's controller publishes under KXTaskStatusInfoLastToolError.
QString KVNToolRunErrorDescription(const KVNFileToolsError& error, const QString& toolErrorText);
// The same for a kvncopy run, whose 109 line says which file failed its verification: the text
// blames the source where that line names it ("Verify of source file failed, wrong hash.") and
// carries the line.
QString KVNCopyRunErrorDescription(const KVNCopyError& error, const QString& toolErrorText);
