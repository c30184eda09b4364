/*
 * Holds the table of format readers, built on the first call and shared by all later ones.
 */
#include "platform/media/KPAudioFile.h"

#include <QList>

const QList<KPAudioFileFormat>& kpAudioFileFormats()
{
    static const QList<KPAudioFileFormat> formats = {
        {"WAV", &kpAudioFileWAVMatches, &kpAudioFileWAVRead},
        {"AIFF", &kpAudioFileAIFFMatches, &kpAudioFileAIFFRead},
    };
    return formats;
}
