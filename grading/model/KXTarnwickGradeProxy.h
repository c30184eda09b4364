#pragma once

#include "grading/model/XBGradeProxy.h"

#include <array>

// The grade of the sibling product's kind: 23 float grade parameters, three values of the clip
// it starts from (defaultExposure, defaultWhiteBalance, defaultTint: stored, not graded) and
// the input keys of the colour filter that the camera-import framework supplies. Every
// property announces on every set; only the 23 parameters make up grading transactions.
class KXTarnwickGradeProxy : public XBGradeProxy
{
    KP_OBJECT(KXTarnwickGradeProxy)
public:
    // In declaration order.
    enum Property {
        ShadowsBlur,
        SoftContrast,
        Tint,
        HighlightSharpen,
        ShadowsSharpen,
        ShadowsMix,
        HighlightMix,
        Saturation,
        HighlightBlur,
        Contrast,
        Exposure,
        WhiteBalance,
        DefaultExposure,
        DefaultWhiteBalance,
        DefaultTint,
        DissolveTime,
        Contrast2,
        SoftContrast2,
        ShadowsRed2,
        ShadowsGreen2,
        ShadowsBlue2,
        HighlightsRed2,
        HighlightsGreen2,
        HighlightsBlue2,
        Sharpen2,
        Haze2,
        PropertyCount
    };

    // Every property 0.
    KXTarnwickGradeProxy();
    ~KXTarnwickGradeProxy() override;
    // A new proxy with the defaults of the kind (white balance 6500, saturation 1, …).
    static std::shared_ptr<KXTarnwickGradeProxy> defaultGradeProxy();

    float value(Property property) const;
    void setValue(Property property, float value);
    static QString propertyName(Property property);

    float shadowsBlur() const { return value(ShadowsBlur); }
    void setShadowsBlur(float v) { setValue(ShadowsBlur, v); }
    float softContrast() const { return value(SoftContrast); }
    void setSoftContrast(float v) { setValue(SoftContrast, v); }
    float tint() const { return value(Tint); }
    void setTint(float v) { setValue(Tint, v); }
    float highlightSharpen() const { return value(HighlightSharpen); }
    void setHighlightSharpen(float v) { setValue(HighlightSharpen, v); }
    float shadowsSharpen() const { return value(ShadowsSharpen); }
    void setShadowsSharpen(float v) { setValue(ShadowsSharpen, v); }
    float shadowsMix() const { return value(ShadowsMix); }
    void setShadowsMix(float v) { setValue(ShadowsMix, v); }
    float highlightMix() const { return value(HighlightMix); }
    void setHighlightMix(float v) { setValue(HighlightMix, v); }
    float saturation() const { return value(Saturation); }
    void setSaturation(float v) { setValue(Saturation, v); }
    float highlightBlur() const { return value(HighlightBlur); }
    void setHighlightBlur(float v) { setValue(HighlightBlur, v); }
    float contrast() const { return value(Contrast); }
    void setContrast(float v) { setValue(Contrast, v); }
    float exposure() const { return value(Exposure); }
    void setExposure(float v) { setValue(Exposure, v); }
    float whiteBalance() const { return value(WhiteBalance); }
    void setWhiteBalance(float v) { setValue(WhiteBalance, v); }
    float defaultExposure() const { return value(DefaultExposure); }
    void setDefaultExposure(float v) { setValue(DefaultExposure, v); }
    float defaultWhiteBalance() const { return value(DefaultWhiteBalance); }
    void setDefaultWhiteBalance(float v) { setValue(DefaultWhiteBalance, v); }
    float defaultTint() const { return value(DefaultTint); }
    void setDefaultTint(float v) { setValue(DefaultTint, v); }
    float dissolveTime() const { return value(DissolveTime); }
    void setDissolveTime(float v) { setValue(DissolveTime, v); }
    float contrast2() const { return value(Contrast2); }
    void setContrast2(float v) { setValue(Contrast2, v); }
    float softContrast2() const { return value(SoftContrast2); }
    void setSoftContrast2(float v) { setValue(SoftContrast2, v); }
    float shadowsRed2() const { return value(ShadowsRed2); }
    void setShadowsRed2(float v) { setValue(ShadowsRed2, v); }
    float shadowsGreen2() const { return value(ShadowsGreen2); }
    void setShadowsGreen2(float v) { setValue(ShadowsGreen2, v); }
    float shadowsBlue2() const { return value(ShadowsBlue2); }
    void setShadowsBlue2(float v) { setValue(ShadowsBlue2, v); }
    float highlightsRed2() const { return value(HighlightsRed2); }
    void setHighlightsRed2(float v) { setValue(HighlightsRed2, v); }
    float highlightsGreen2() const { return value(HighlightsGreen2); }
    void setHighlightsGreen2(float v) { setValue(HighlightsGreen2, v); }
    float highlightsBlue2() const { return value(HighlightsBlue2); }
    void setHighlightsBlue2(float v) { setValue(HighlightsBlue2, v); }
    float sharpen2() const { return value(Sharpen2); }
    void setSharpen2(float v) { setValue(Sharpen2, v); }
    float haze2() const { return value(Haze2); }
    void setHaze2(float v) { setValue(Haze2, v); }

    // The 21 filter inputs ("inputSaturation2" repeats the saturation).
    QVariantMap filterParameters() const override;
    // A grade parameter differs exactly from its reset value: exposure, white balance and tint
    // from the clip's value where that is set (not 0), every parameter else from the default
    // proxy's.
    bool isEdited() const override;

    QSet<QString> transactionObservableKeyPaths() const override;
    static const XBClassValueTable& classValueTable();
    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;

private:
    mutable std::mutex mValuesMutex;
    std::array<float, PropertyCount> mValues{};
};
