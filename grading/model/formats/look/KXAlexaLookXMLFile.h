#pragma once

#include "grading/model/formats/look/KXSidecarXMLFile.h"

#include <QByteArray>
#include <memory>

class KURGBTriple;

// An ALEXA look file: root "adicam" holding "Saturation", "PrinterLight", an optional
// 4096-line "ToneMapLut" (rows 4096, cols 1) and an "SOPNode" with "Slope", "Offset" and
// "Power". The one reader and writer of these files. Numbers are read and written in the C
// locale whatever the user's; values that cannot be read are logged and stay unset.
class KXAlexaLookXMLFile : public KXSidecarXMLFile
{
    KP_OBJECT(KXAlexaLookXMLFile)
public:
    static constexpr int kToneMapValueCount = 4096;
    static constexpr int kToneMapMaximumValue = 4095;

    // Null when the file cannot be read or parsed; an empty look for an empty path.
    static std::shared_ptr<KXAlexaLookXMLFile> lookWithPath(const QString& path);
    // Null when the data is not UTF-8 or cannot be parsed; an empty look for null data.
    static std::shared_ptr<KXAlexaLookXMLFile> lookWithData(const QByteArray& data);

    // An empty look: saturation 0, no triples, no tone map.
    bool init();
    // The look read from the file (an empty look for a null path); false when it cannot be
    // read or parsed.
    bool initWithPath(const QString& path) override;
    // The same from data; an empty look for null data.
    bool initWithData(const QByteArray& data);

    // The file as written by this class (UTF-8, tab indents, "%.5f" numbers); atomically
    // through a save file when asked, so a failed write leaves any old file whole.
    bool writeToFile(const QString& path, bool atomically) const;
    // The text writeToFile writes.
    QByteArray fileData() const;
    QString description() const override;

    float saturation() const { return mSaturation; }
    void setSaturation(float saturation) { mSaturation = saturation; }
    std::shared_ptr<KURGBTriple> printerLights() const { return mPrinterLights; }
    void setPrinterLights(const std::shared_ptr<KURGBTriple>& triple) { mPrinterLights = triple; }
    std::shared_ptr<KURGBTriple> slope() const { return mSlope; }
    void setSlope(const std::shared_ptr<KURGBTriple>& triple) { mSlope = triple; }
    std::shared_ptr<KURGBTriple> offset() const { return mOffset; }
    void setOffset(const std::shared_ptr<KURGBTriple>& triple) { mOffset = triple; }
    std::shared_ptr<KURGBTriple> power() const { return mPower; }
    void setPower(const std::shared_ptr<KURGBTriple>& triple) { mPower = triple; }
    // 1 when a tone map of 4096 values was read, else 0 (no tone map is applied or written).
    int toneMapChannelCount() const { return mToneMapChannelCount; }
    void setToneMapChannelCount(int count) { mToneMapChannelCount = count; }
    // Unsigned 16-bit values in the machine's byte order: 4096 of them in a valid file; a
    // "ToneMapLut" of another length is kept here with channel count 0.
    QByteArray toneMapData() const { return mToneMapData; }
    void setToneMapData(const QByteArray& data) { mToneMapData = data; }
    // The values of toneMapData (null when it is empty).
    const quint16* toneMap() const
    {
        return mToneMapData.isEmpty() ? nullptr : reinterpret_cast<const quint16*>(mToneMapData.constData());
    }

    void elementEnded(const QString& name) override;

private:
    float mSaturation = 0.0f;
    std::shared_ptr<KURGBTriple> mPrinterLights;
    std::shared_ptr<KURGBTriple> mSlope;
    std::shared_ptr<KURGBTriple> mOffset;
    std::shared_ptr<KURGBTriple> mPower;
    int mToneMapChannelCount = 0;
    QByteArray mToneMapData;
};
