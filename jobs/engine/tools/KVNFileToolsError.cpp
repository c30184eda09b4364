/*
 * Turns the numeric codes of the file tools and the archive into texts for people. One shared
 * table serves the base error; the copy and verify errors look at their own codes first and fall
 * back to it for the rest. Their factories accept only the matching domain, because the same
 * number can mean different things in different tools. The run descriptions at the end join an
 * error's text, its code and the line the tool printed.
 */
#include "jobs/engine/tools/internal/KVNFileToolsError.h"

#include "platform/core/KPFormat.h"
#include "platform/core/KPLog.h"

#include <QHash>

namespace {
// Both pointers refer to string literals, which live as long as the process, so nothing is owned
// or freed here.
struct KVNToolErrorText
{
    const char* longText;
    const char* shortText;
};

// Built on the first call and then shared by reference. A code without an entry ends as "Unknown
// Error", so a new tool code needs a line here or in a table that is asked earlier.
const QHash<qint64, KVNToolErrorText>& kvnToolErrorTexts()
{
    static const QHash<qint64, KVNToolErrorText> texts{
        {100, {"Too few arguments.", "Wrong arguments"}},
        {101, {"Can't create destination folder.", "Destination failed."}},
        {102, {"Missing source movie or sequence.", "Missing source"}},
        {103, {"Missing destination path.", "Missing destination"}},
        {104, {"Source path does not exist", "Missing source"}},
        {105, {"Destination path does not exist or is not a directory.", "Missing destination"}},
        {106, {"Wrong arguments for preserving prefix.", "Wrong arguments"}},
        {107, {"Destination filename already exists.", "Destination exists"}},
        {108, {"Wrong arguments - -t must be followed by md5 or sha1.", "Wrong arguments"}},
        {109, {"Verify of destination file failed, wrong hash.", "Verify failed"}},
        {113, {"Can't parse sequence identifier.", "Input error"}},
        {114, {"Can't create folder for hashes.", "Destination failed."}},
        {115, {"Can't write hash file.", "Destination failed."}},
        {116, {"Filesize of source and destination doesn't match", "Filesize mismatch"}},
        {127, {"The tool could not be started.", "Tool missing"}},
        {200, {"Can't open source file.", "Source error"}},
        {201, {"Can't open destination file.", "Destination error"}},
        {211, {"Unexpected abort during write.", "Unexcpected abort"}},
        {212, {"No space left on device or file too large for file system.", "No space left"}},
        {220, {"Unexpected abort during read.", "Unexcpected abort"}},
        {222, {"Error creating the MHL file", "MHL error"}},
    };
    return texts;
}

// kvncopy ends with 116 when a copy is missing after copying (with "-n").
const KVNToolErrorText kKVNCopyMissingText{"Copy of destination file is missing or incomplete.", "Copy missing"};

// kvnverify's own meaning of four codes.
const QHash<qint64, KVNToolErrorText>& kvnVerifyOwnTexts()
{
    // Asked before the shared table, so for kvnverify 107 reads "Hash value has the wrong length."
    // and not "Destination filename already exists."
    static const QHash<qint64, KVNToolErrorText> texts{
        {105, {"Malformed or missing hash value.", "Wrong arguments"}},
        {106, {"Unknown hash algorithm.", "Wrong arguments"}},
        {107, {"Hash value has the wrong length.", "Wrong arguments"}},
        {115, {"No hash file found beside the file.", "Missing hash"}},
    };
    return texts;
}

const QString kKVNUnknownError = QStringLiteral("Unknown Error");

// A missing code gives the same text in the long and the short form. The caller can't tell it from
// a real entry, so a fallback to another table has to be decided before calling this.
QString kvnToolText(const QHash<qint64, KVNToolErrorText>& table, qint64 code, bool longText)
{
    const auto it = table.constFind(code);
    if (it == table.constEnd())
        return kKVNUnknownError;
    return QString::fromUtf8(longText ? it->longText : it->shortText);
}
} // namespace

KVNFileToolsError::KVNFileToolsError(const QString& domain, qint64 code, const QVariantMap& userInfo)
    : mDomain(domain), mCode(code), mUserInfo(userInfo)
{
}

QString KVNFileToolsError::localizedDescription() const
{
    return kvnToolText(kvnToolErrorTexts(), mCode, true);
}

QString KVNFileToolsError::shortDescription() const
{
    return kvnToolText(kvnToolErrorTexts(), mCode, false);
}

KPError KVNFileToolsError::error() const
{
    // Works on a copy, so the stored user info stays as it was given. The insert replaces a
    // description that the caller had put under the same key.
    QVariantMap info = mUserInfo;
    info.insert(KPLocalizedDescriptionKey, localizedDescription());
    return KPError(mDomain, mCode, info);
}

std::optional<KVNCopyError> KVNCopyError::errorWithDomain(const QString& domain, qint64 code, const QVariantMap& userInfo)
{
    // A foreign domain is logged and gives no error object, so callers must test the result before
    // using it. The code itself is not checked; an unlisted one shows only later as the unknown
    // text.
    if (domain != KVNCopyErrorDomain) {
        kpLog(QStringLiteral("ERROR: KVNCopyError can only be used with domain kvncopy."));
        return std::nullopt;
    }
    return KVNCopyError(domain, code, userInfo);
}

QString KVNCopyError::localizedDescription() const
{
    // The shared table reads 116 as a size mismatch between source and destination; for kvncopy it
    // means a missing or incomplete copy, so it is caught before the fallback.
    return code() == 116 ? QString::fromUtf8(kKVNCopyMissingText.longText) : KVNFileToolsError::localizedDescription();
}

QString KVNCopyError::shortDescription() const
{
    return code() == 116 ? QString::fromUtf8(kKVNCopyMissingText.shortText) : KVNFileToolsError::shortDescription();
}

std::optional<KVNVerifyError> KVNVerifyError::errorWithDomain(const QString& domain, qint64 code, const QVariantMap& userInfo)
{
    // The same rule as for the copy error: only the tool's own domain passes, anything else is
    // logged and answered with nullopt.
    if (domain != KVNVerifyErrorDomain) {
        kpLog(QStringLiteral("ERROR: KVNVerifyError can only be used with domain kvnverify."));
        return std::nullopt;
    }
    return KVNVerifyError(domain, code, userInfo);
}

QString KVNVerifyError::localizedDescription() const
{
    // Tests with contains first, because the lookup would answer "Unknown Error" for a code such
    // as 109 that only the shared table knows.
    return kvnVerifyOwnTexts().contains(code()) ? kvnToolText(kvnVerifyOwnTexts(), code(), true)
                                                : KVNFileToolsError::localizedDescription();
}

QString KVNVerifyError::shortDescription() const
{
    return kvnVerifyOwnTexts().contains(code()) ? kvnToolText(kvnVerifyOwnTexts(), code(), false)
                                                : KVNFileToolsError::shortDescription();
}

// Kept apart from the tool tables since numbers overlap: 200 is "Unknown query." here but "Can't
// open source file." there. The domain must therefore be known before a table is chosen.
QString KVNArchiveErrorDescription(qint64 code)
{
    static const QHash<qint64, const char*> texts{
        {51, "All changer drives and slots are occupied. No possibility to change tapes."},
        {52, "Device is unavailable."},
        {53, "Not enough tapes in tape set."},
        {54, "All tapes from tape set are full."},
        {55, "Source path invalid"},
        {56, "Initialization failed, unsupported parameters?"},
        {57, "Destination path invalid"},
        {58, "Provided archive slices invalid."},
        {200, "Unknown query."},
        {201, "Tapes full, insert new empty tapes."},
        {202, "Next slice needed."},
    };
    const auto it = texts.constFind(code);
    return it == texts.constEnd() ? kKVNUnknownError : QString::fromUtf8(*it);
}

// Only the archive domain is translated from its code; an error of another domain answers with the
// description it carries.
QString KVNErrorDescription(const KPError& error)
{
    if (error.domain() == KVErrorDomainKorvaneArchive)
        return KVNArchiveErrorDescription(error.code());
    return error.localizedDescription();
}

QString KVNToolRunErrorDescription(const KVNFileToolsError& error, const QString& toolErrorText)
{
    // Code 104 with the tool text "/a/b" gives "Source path does not exist (104): /a/b"; with an
    // empty tool text the part from the colon on is left out.
    QString text = kpFormat(QStringLiteral("%@ (%@)"), error.localizedDescription(), QString::number(error.code()));
    // A wrong hash is all the tool's line says; its text stays the code's own.
    if (!toolErrorText.isEmpty() && error.code() != 109)
        text += QStringLiteral(": ") + toolErrorText;
    return text;
}

QString KVNCopyRunErrorDescription(const KVNCopyError& error, const QString& toolErrorText)
{
    // Only a wrong hash with a tool line is treated here, since that line tells which side failed.
    // The other cases take the common form.
    if (error.code() != 109 || toolErrorText.isEmpty())
        return KVNToolRunErrorDescription(error, toolErrorText);
    // The code alone names the destination, so the source case is recognised by this phrase. The
    // search is case-sensitive, and a line without the phrase keeps the destination wording.
    const bool source = toolErrorText.contains(QLatin1String("verify of source file"));
    const QString description =
        source ? QStringLiteral("Verify of source file failed, wrong hash.") : error.localizedDescription();
    return kpFormat(QStringLiteral("%@ (%@): %@"), description, QString::number(error.code()), toolErrorText);
}
