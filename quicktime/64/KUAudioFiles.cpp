/*
 * One map carries the path in and the outcome back out.
 */
#include "quicktime/64/KUAudioFiles.h"

#include "platform/core/KPError.h"
#include "platform/core/KPLog.h"
#include "platform/media/KPMovie.h"

void KUAudioFiles::loadAudioFile(QVariantMap& dictionary)
{
    const QString path = dictionary.value(QStringLiteral("filePath")).toString();
    KPError error;
    const std::shared_ptr<KPMovie> movie = KPMovie::movieWithFile(path, &error);
    // The error decides, whatever the pointer holds; returning here keeps this call from storing a
    // movie beside the error.
    if (error) {
        dictionary.insert(QStringLiteral("error"), QVariant::fromValue(error));
        kpLogFormat(QStringLiteral("Error: Could not load audio file at path: %@"), path);
        kpLogFormat(QStringLiteral("Error: %@"), error.localizedDescription());
        return;
    }
    // With no error and no movie, neither key is added.
    if (movie)
        dictionary.insert(QStringLiteral("movie"), QVariant::fromValue(movie));
}
