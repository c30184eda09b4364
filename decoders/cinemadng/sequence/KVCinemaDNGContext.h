#pragma once

#include "platform/core/KPObject.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class cd_ClipConverter;
class cd_imageLoader;
class cd_locateRows;
class cd_getLinearRaw;
class cd_DNGTags;
struct MetaConvertClip;

// The processing stages behind one CinemaDNG sequence: the converter, the loader, the row locator,
// the linearisation, the first frame's tag record (with its derived geometry and colour) and the
// conversion record. Created only through the two factories; a failure gives none and its text.
class KVCinemaDNGContext : public KPObject
{
    KP_OBJECT(KVCinemaDNGContext)

public:
    // Every frame is read from its own path; the tags come from the first file.
    static std::unique_ptr<KVCinemaDNGContext> createWithFilenames(const QStringList& paths, QString* error = nullptr);
    // Whole DNG files in memory, read in place; the tags come from the first one.
    static std::unique_ptr<KVCinemaDNGContext> createWithImageData(const QList<QByteArray>& files, QString* error = nullptr);
    ~KVCinemaDNGContext() override;
    KVCinemaDNGContext(const KVCinemaDNGContext&) = delete;
    KVCinemaDNGContext& operator=(const KVCinemaDNGContext&) = delete;

    // The first BlackLevel value as a fraction of the code range (2^BitsPerSample − 1).
    double blackLevel() const;
    // Stores value × (2^BitsPerSample − 1), truncated to a whole number, as the first BlackLevel
    // value and configures the converter again. Returns false (and the text) when it refuses.
    bool setBlackLevel(double value, QString* error = nullptr);

    cd_ClipConverter* converter() const { return fConverter.get(); }
    cd_imageLoader* loader() const { return fLoader.get(); }
    cd_locateRows* locateRows() const { return fLocateRows.get(); }
    cd_getLinearRaw* linearizer() const { return fLinearizer.get(); }
    cd_DNGTags* dngTags() const { return fTags.get(); }
    MetaConvertClip* conversionRecord() const { return fConParams.get(); }

private:
    KVCinemaDNGContext();
    bool configureStages(const char* selector, QString* error);

    std::unique_ptr<cd_ClipConverter> fConverter;
    std::unique_ptr<cd_imageLoader> fLoader;
    std::unique_ptr<cd_locateRows> fLocateRows;
    std::unique_ptr<cd_getLinearRaw> fLinearizer;
    std::unique_ptr<cd_DNGTags> fTags;
    std::unique_ptr<MetaConvertClip> fConParams;
    QList<QByteArray> fFiles;
};

// Logs a refusal of a processing stage as "### <class>::<selector> ### an exception occured:" and
// returns the refusal's text.
QString kvLogCinemaDNGException(const char* className, const char* selector, const char* text);
