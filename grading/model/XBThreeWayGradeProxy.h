#pragma once

#include "grading/model/XBGradeProxy.h"

class KURGBTriple;
class KUARLTriple;

// A grade of three colour-wheel channels and a saturation; the CDL and ALEXA look proxies
// name the channels offset, power and slope. The channel and ARL keys announce by hand, and
// only a triple that differs by 1e-5 or more in some component is announced (and kept);
// saturation announces on every set. Each ARL view is computed from its RGB channel.
class XBThreeWayGradeProxy : public XBGradeProxy
{
    KP_OBJECT(XBThreeWayGradeProxy)
public:
    XBThreeWayGradeProxy();
    ~XBThreeWayGradeProxy() override;

    std::shared_ptr<KURGBTriple> firstChannelRGB() const { return mFirst; }
    void setFirstChannelRGB(const std::shared_ptr<KURGBTriple>& triple);
    std::shared_ptr<KURGBTriple> secondChannelRGB() const { return mSecond; }
    void setSecondChannelRGB(const std::shared_ptr<KURGBTriple>& triple);
    std::shared_ptr<KURGBTriple> thirdChannelRGB() const { return mThird; }
    void setThirdChannelRGB(const std::shared_ptr<KURGBTriple>& triple);

    // The first channel with a linear level, the second and third with a logarithmic one.
    std::shared_ptr<KUARLTriple> firstChannelARL() const;
    void setFirstChannelARL(const std::shared_ptr<KUARLTriple>& triple);
    std::shared_ptr<KUARLTriple> secondChannelARL() const;
    void setSecondChannelARL(const std::shared_ptr<KUARLTriple>& triple);
    std::shared_ptr<KUARLTriple> thirdChannelARL() const;
    void setThirdChannelARL(const std::shared_ptr<KUARLTriple>& triple);

    float saturation() const { return mSaturation; }
    void setSaturation(float saturation);

    QSet<QString> transactionObservableKeyPaths() const override;
    static const XBClassValueTable& classValueTable();

    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    bool automaticallyNotifiesObserversForKey(const QString& key) const override;
    QStringList keyPathsForValuesAffectingValueForKey(const QString& key) const override;

protected:
    // The channel key behind a CDL view key ("offset", "power", "slope"), empty for any other:
    // the subclasses that name the channels announce those views by hand through their channel.
    static QString channelKeyForCDLView(const QString& key);
    // "inputSlopeR" … "inputPowerB" from the third, first and second channel, and
    // "inputSaturation", each a 32-bit float.
    QVariantMap cdlFilterParametersOfChannels() const;
    // Triple equality (within 1e-5, of the first's class) that takes two nothings as equal.
    static bool triplesEqual(const std::shared_ptr<KURGBTriple>& a, const std::shared_ptr<KURGBTriple>& b);
    static QString tripleDescription(const std::shared_ptr<KURGBTriple>& triple);

private:
    void setChannel(std::shared_ptr<KURGBTriple>& held, const std::shared_ptr<KURGBTriple>& triple, const QString& key);

    std::shared_ptr<KURGBTriple> mFirst;
    std::shared_ptr<KURGBTriple> mSecond;
    std::shared_ptr<KURGBTriple> mThird;
    float mSaturation = 0.0f;
};
