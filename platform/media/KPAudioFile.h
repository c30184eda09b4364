#pragma once

#include <QByteArray>
#include <QString>

class KPError;
struct KPMovieSource;

// The sound data of an audio file as its header describes it: one run of interleaved frames.
struct KPAudioFileLayout
{
    double sampleRate = 0;
    quint16 channels = 0;
    quint16 bitsPerSample = 0;
    bool littleEndian = false;
    bool isFloat = false;
    qint64 dataOffset = 0;
    qint64 dataSize = 0;
    quint32 bytesPerFrame = 0;
    // The file's sample format: 'sowt', 'twos', 'raw ', 'in24', 'in32', 'fl32', 'fl64', …; 24- and 32-bit integers
    // and floats get an 'lpcm' sound description (version 2) instead.
    quint32 format = 0;
};

// One audio-file format: whether the first 12 bytes are its signature, and the reader of its
// header. A reader checks every chunk size against the file before it trusts it.
struct KPAudioFileFormat
{
    const char* name;
    bool (*matches)(const QByteArray& head);
    bool (*read)(const KPMovieSource& source, KPAudioFileLayout* layout, KPError* error);
};

// The formats, in the order they are tried.
const QList<KPAudioFileFormat>& kpAudioFileFormats();

bool kpAudioFileWAVMatches(const QByteArray& head);
bool kpAudioFileWAVRead(const KPMovieSource& source, KPAudioFileLayout* layout, KPError* error);
bool kpAudioFileAIFFMatches(const QByteArray& head);
bool kpAudioFileAIFFRead(const KPMovieSource& source, KPAudioFileLayout* layout, KPError* error);
