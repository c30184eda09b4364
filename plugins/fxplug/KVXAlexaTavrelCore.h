#pragma once

#include "plugins/fxplug/KVXEffectParameter.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <memory>
#include <optional>

class KPError;
class KPFilter;
class KPImage;
class KPUserDefaults;

// The ALEXA look effect without its host: the parameter table, the values the host would keep
// (one set, as the effect does not vary over time), loading a look file into them and the
// render of a frame through the look filter "KorvaneAlexaFennick". Renders run on the caller's
// thread; one thread uses a core at a time.
class KVXAlexaTavrelCore
{
public:
    static constexpr int kSaturationID = 10;
    static constexpr int kPrinterLightsRedID = 11;
    static constexpr int kSlopeRedID = 14;
    static constexpr int kOffsetRedID = 17;
    static constexpr int kPowerRedID = 20;
    static constexpr int kToneMapLUTID = 23;
    static constexpr int kLookFileID = 24;
    static constexpr int kFirstFloatID = 10;
    static constexpr int kFloatCount = 13;

    static const QString kFilterName;
    static const QString kLooksDirectoryDefaultsKey;

    // The values of parameters 10 … 22 (index = ID − 10) and the custom value of parameter 23:
    // 4096 unsigned 16-bit values, or none for the filter's default tone map.
    struct Values
    {
        std::array<float, kFloatCount> floats{};
        std::optional<QByteArray> toneMapData;

        float floatValue(int identifier) const { return floats.at(std::size_t(identifier - kFirstFloatID)); }
        void setFloatValue(int identifier, float value) { floats.at(std::size_t(identifier - kFirstFloatID)) = value; }
    };

    // Makes the look filter; a missing filter unit is logged and the core still made.
    KVXAlexaTavrelCore();
    ~KVXAlexaTavrelCore();

    // Parameters 10 … 24 in creation order.
    static const QList<KVXEffectParameter>& parameterTable();
    static const KVXEffectParameter* parameterWithID(int identifier);
    static Values defaultValues();

    Values values() const { return mValues; }
    void setValues(const Values& values) { mValues = values; }
    // Clamped to the parameter's bounds; false for an identifier that is no float slider.
    bool setFloatValue(int identifier, float value);

    // The tone-map data as a 64 × 64 float image (pixel i has red = green = blue = value i /
    // 4095, alpha 1); null without data, and null with "ERROR: couldn't create tone map lut
    // image" for data shorter than 4096 values.
    static std::shared_ptr<KPImage> toneMapLutImageFromData(const std::optional<QByteArray>& data);

    // Sets the parameters from a look file: the values set, or none (with the reason in error
    // and every parameter as it was) when the file cannot be read or parsed. Only what the
    // file holds is applied (an unset triple keeps its parameters), clamped to the bounds.
    std::optional<Values> loadLookFile(const QString& path, KPError* error = nullptr);

    // The folder a look-file panel opens in: the user default, else Documents in the home.
    static QString lookFileStartFolder(KPUserDefaults& defaults);
    // Stores the chosen file's folder in the user default.
    static void rememberLookFileFolder(KPUserDefaults& defaults, const QString& chosenFile);

    // The frame through the look filter with the values (the defaults applied first, so
    // "inputASA" stays 800); null for no input, and null with an "ERROR: " line without the
    // filter.
    std::shared_ptr<KPImage> renderFrame(const std::shared_ptr<KPImage>& input, const Values& values) const;
    std::shared_ptr<KPImage> renderFrame(const std::shared_ptr<KPImage>& input) const { return renderFrame(input, mValues); }

    bool hasFilter() const { return bool(mFilter); }

private:
    std::shared_ptr<KPFilter> mFilter;
    Values mValues;
};
