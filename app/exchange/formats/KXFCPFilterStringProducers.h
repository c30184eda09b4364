#pragma once

#include "mediafiles/XBFCPFilterStringProducer.h"
#include "model/KXModelForward.h"

#include <QString>
#include <memory>
#include <optional>

class XBGradeProxy;

// The Final Cut Pro 7 effect filters a clip element carries: each producer fills a copy of its
// template ("<name>.txt" among the resources) from the version's grade. Numbers are written
// with "%f" in the C locale. A producer lives for one version.
class KXFCPFilterStringProducer : public XBFCPFilterStringProducer
{
    KP_OBJECT(KXFCPFilterStringProducer)
public:
    explicit KXFCPFilterStringProducer(const QString& templateName);

    // The filled text, or nothing when the grade is not of the producer's kind or the template
    // is missing.
    std::optional<QString> filterStringForVideoVersion(const KXVideoVersion& version) const;
    virtual std::optional<QString> filterStringForGradeProxy(const XBGradeProxy* proxy) const;

    // The live proxy of the version's grade, null without one.
    static std::shared_ptr<XBGradeProxy> gradeProxyOfVersion(const KXVideoVersion& version);
};

// ALEXA LogC to video: the template unchanged.
class KXKorvaneAlexaLumbrelFilterStringProducer : public KXFCPFilterStringProducer
{
    KP_OBJECT(KXKorvaneAlexaLumbrelFilterStringProducer)
public:
    KXKorvaneAlexaLumbrelFilterStringProducer();
};

// The ALEXA look: saturation, printer lights, slope, power, offset and the tone map.
class KXKorvaneAlexaTavrelFilterStringProducer : public KXFCPFilterStringProducer
{
    KP_OBJECT(KXKorvaneAlexaTavrelFilterStringProducer)
public:
    KXKorvaneAlexaTavrelFilterStringProducer();
    std::optional<QString> filterStringForGradeProxy(const XBGradeProxy* proxy) const override;
};

// An extended CDL grade as a Colorista II primary: the 36-byte three-way block and saturation.
class KXColoristaIIFilterStringProducer : public KXFCPFilterStringProducer
{
    KP_OBJECT(KXColoristaIIFilterStringProducer)
public:
    KXColoristaIIFilterStringProducer();
    std::optional<QString> filterStringForGradeProxy(const XBGradeProxy* proxy) const override;
    // Nine little-endian floats: 1 + offset, power, slope (red, green, blue each).
    static QByteArray primaryThreeWayData(const XBGradeProxy& proxy);
};

// An extended CDL grade as lift (offset), gamma (power) and gain (slope).
class KXKorvaneLGGFilterStringProducer : public KXFCPFilterStringProducer
{
    KP_OBJECT(KXKorvaneLGGFilterStringProducer)
public:
    KXKorvaneLGGFilterStringProducer();
    std::optional<QString> filterStringForGradeProxy(const XBGradeProxy* proxy) const override;
};

// Canon Cinestyle to video: the template unchanged.
class KXKorvaneDSLRLumbrelFilterStringProducer : public KXFCPFilterStringProducer
{
    KP_OBJECT(KXKorvaneDSLRLumbrelFilterStringProducer)
public:
    KXKorvaneDSLRLumbrelFilterStringProducer();
};

// Sony S-Log2 to video: the template unchanged.
class KXKorvaneSLumbrelFilterStringProducer : public KXFCPFilterStringProducer
{
    KP_OBJECT(KXKorvaneSLumbrelFilterStringProducer)
public:
    KXKorvaneSLumbrelFilterStringProducer();
};
