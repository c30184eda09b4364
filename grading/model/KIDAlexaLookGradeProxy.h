#pragma once

#include "grading/model/XBThreeWayGradeProxy.h"

#include <QVariantList>

class KPBitmapImageRep;
class KPImage;

// The proxy of an ARRI ALEXA look: CDL slope, offset and power (the three channels),
// saturation, printer lights and a 4,096-sample tone map, applied together by the look filter
// "KorvaneAlexaFennick", the one filter a proxy makes for itself.
class KIDAlexaLookGradeProxy : public XBThreeWayGradeProxy
{
    KP_OBJECT(KIDAlexaLookGradeProxy)
public:
    // Printer lights 0, offset 0, slope 1, power 1, saturation 1, no tone map.
    KIDAlexaLookGradeProxy();
    ~KIDAlexaLookGradeProxy() override;
    // A new proxy holding the identity tone map.
    static std::shared_ptr<KIDAlexaLookGradeProxy> linearProxy();
    // Sample i = i for i in 0 … 4095.
    static QByteArray linearToneMapData();

    std::shared_ptr<KURGBTriple> offset() const { return firstChannelRGB(); }
    void setOffset(const std::shared_ptr<KURGBTriple>& triple) { setFirstChannelRGB(triple); }
    std::shared_ptr<KURGBTriple> power() const { return secondChannelRGB(); }
    void setPower(const std::shared_ptr<KURGBTriple>& triple) { setSecondChannelRGB(triple); }
    std::shared_ptr<KURGBTriple> slope() const { return thirdChannelRGB(); }
    void setSlope(const std::shared_ptr<KURGBTriple>& triple) { setThirdChannelRGB(triple); }
    std::shared_ptr<KURGBTriple> printerLights() const;
    void setPrinterLights(const std::shared_ptr<KURGBTriple>& triple);
    qint32 toneMapChannelCount() const;
    void setToneMapChannelCount(qint32 count);
    QByteArray toneMapData() const;
    void setToneMapData(const QByteArray& data);
    QVariantList toneMapEditElements() const;
    void setToneMapEditElements(const QVariantList& elements);

    // Equal triples and tone maps; saturation takes no part.
    bool isEqual(const KIDAlexaLookGradeProxy* other) const;
    bool isEdited() const override;
    // Thirteen numbers and, with a one-channel tone map, "inputToneMapLUTImage" as an image.
    QVariantMap filterParameters() const override;
    // The same with the tone map as a KPBitmapImageRep, which travels into render jobs.
    QVariantMap renderFilterParameters() const override;
    // The cached look filter, made on first use; null without the look filter's plug-in.
    std::shared_ptr<KPFilter> filter() const override;
    std::shared_ptr<KPImage> toneMapLutImage() const;
    std::shared_ptr<KPBitmapImageRep> toneMapLutBitmapRep() const;
    // A debugging aid: the lookup image as "lut.tiff" in a new private temporary folder; the
    // path, or empty without a lookup image or when it cannot be written.
    QString writeTestImageLutImage() const;
    QString description() const override;

    QSet<QString> transactionObservableKeyPaths() const override;
    static const XBClassValueTable& classValueTable();
    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

private:
    mutable std::mutex mAlexaMutex;
    std::shared_ptr<KURGBTriple> mPrinterLights;
    qint32 mToneMapChannelCount = 0;
    QByteArray mToneMapData;
    QVariantList mToneMapEditElements;
};
