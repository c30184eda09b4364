#pragma once

#include "logging/KUAbstractLogAppender.h"

#include <memory>

// Standard output: "<now in the short date and medium time style of the user's locale>: message".
class KUPrintfLogAppender : public KUAbstractLogAppender
{
    KP_OBJECT(KUPrintfLogAppender)

public:
    KUPrintfLogAppender();
    explicit KUPrintfLogAppender(qint32 listeningLogLevel,
                                 const QString& applicationName = QStringLiteral("unknown"),
                                 const QStringList& onlyForTags = {}, const QStringList& onlyForModules = {});
    ~KUPrintfLogAppender() override;
    void addLogItem(const KULogItemRef& item) override;
    // The current date and time through the formatter, made on first use.
    QString formattedNow();

private:
    struct Formatter;
    std::unique_ptr<Formatter> mFormatter;
};
