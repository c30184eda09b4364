/*
 * Installs a reader that opens the given path as a one-file CinemaDNG sequence and hands back its
 * metadata, or no value when no sequence results.
 */
#include "shared/media/KXCinemaDNGHeaderReader.h"

#include "decoders/cinemadng/sequence/KVCinemaDNGFileSequence.h"
#include "mediafiles/XBDNGSequenceClip.h"

void kxRegisterCinemaDNGHeaderReader()
{
    XBDNGSequenceClip::setMetadataReader([](const QString& path, QString* error) -> std::optional<QVariantMap> {
        const auto sequence = KVCinemaDNGFileSequence::sequenceWithFilenames({path}, error);
        if (!sequence)
            return std::nullopt;
        return sequence->metadata();
    });
}
