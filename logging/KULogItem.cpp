/*
 * Builds a log item and turns it into text. The constructor stamps the time, splits the tag string
 * and, if needed, has analyzePrettyFunctionOutput() pick the bare function name out of the full
 * one. description() later reads that name back through metaDataText(), so a missing key shows as
 * an empty field.
 */
#include "logging/KULogItem.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPLog.h"
#include "platform/core/KPValue.h"

KP_REGISTER_CLASS(KULogItem, KPObject);

KULogItem::KULogItem() : mTime(kpCurrentMilliseconds()), mMessage(QStringLiteral("")) {}

KULogItem::KULogItem(const QString& message, qint32 logLevel, const QString& moduleName,
                     const QString& colonSeperatedTags, const QVariantMap& metaData)
    : mTime(kpCurrentMilliseconds()), mMessage(message), mMetaData(metaData), mLogLevel(logLevel),
      mModuleName(moduleName)
{
    // Null and empty differ: an empty string gives a list holding one empty tag, and "a::b" gives
    // "a", "" and "b".
    if (!colonSeperatedTags.isNull()) {
        mTags = colonSeperatedTags.split(QLatin1Char(':'), Qt::KeepEmptyParts);
        mHasTags = true;
    }
    const QString prettyKey = QStringLiteral("prettyFunctionOutput");
    const QString functionKey = QStringLiteral("function");
    if (mMetaData.contains(prettyKey) && !mMetaData.contains(functionKey)) {
        // Only the function name is taken over; a class found by the analysis is not stored.
        const QVariant function =
            analyzePrettyFunctionOutput(kpDescription(mMetaData.value(prettyKey))).value(functionKey);
        // The key is set even when the text has no recognisable function, as with "void f(int)".
        mMetaData.insert(functionKey, function.isValid() ? function : QVariant(QStringLiteral("Unknown")));
    }
}

std::shared_ptr<KULogItem> KULogItem::logEntry(const QString& message, qint32 logLevel,
                                               const QString& moduleName, const QString& colonSeperatedTags,
                                               const QVariantMap& metaData)
{
    return std::make_shared<KULogItem>(message, logLevel, moduleName, colonSeperatedTags, metaData);
}

QVariantMap KULogItem::analyzePrettyFunctionOutput(const QString& prettyFunctionOutput)
{
    QVariantMap result;
    const QStringList words = prettyFunctionOutput.split(QLatin1Char(' '), Qt::KeepEmptyParts);
    if (words.size() == 1) {
        result.insert(QStringLiteral("function"), prettyFunctionOutput);
        return result;
    }
    // "-[KULogger init]" splits into "-[KULogger" and "init]", giving class "KULogger" and
    // function "init". With three or more words the first is skipped.
    const QString& w1 = words.size() == 2 ? words[0] : words[1];
    const QString& w2 = words.size() == 2 ? words[1] : words[2];
    if (w2.endsWith(QLatin1Char(']'))) result.insert(QStringLiteral("function"), w2.left(w2.size() - 1));
    // The bracket must be the second character, after the sign; mid(2) drops both.
    if (w1.indexOf(QLatin1Char('[')) == 1) result.insert(QStringLiteral("class"), w1.mid(2));
    return result;
}

QString KULogItem::metaDataText(const QString& key) const
{
    const auto found = mMetaData.constFind(key);
    return found != mMetaData.constEnd() ? kpDescription(*found) : QString();
}

QDateTime KULogItem::time() const
{
    return QDateTime::fromMSecsSinceEpoch(mTime);
}

QString KULogItem::description() const
{
    QString tags;
    if (!mHasTags) {
        // No tag list prints "(null)", while an empty list prints just the two parentheses on
        // separate lines.
        tags = QStringLiteral("(null)");
    } else {
        tags = QStringLiteral("(");
        for (qsizetype i = 0; i < mTags.size(); ++i) {
            if (i > 0) tags += QLatin1Char(',');
            tags += QStringLiteral("\n    ") + mTags[i];
        }
        tags += QStringLiteral("\n)");
    }
    return QString::fromLatin1(kpLogTimestamp(mTime)) + QStringLiteral("  tags:") + tags +
           QStringLiteral("  class:") + metaDataText(QStringLiteral("class")) +
           QStringLiteral("  function:") + metaDataText(QStringLiteral("function")) +
           QStringLiteral("  --  ") + mMessage;
}
