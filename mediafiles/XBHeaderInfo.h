#pragma once

#include "platform/core/KPObject.h"
#include "mediafiles/rendering/KRHeaderInformation.h"

#include <QByteArray>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class KUTimecode;

// The technical metadata of one clip as its files carry it: one dictionary of raw values and
// typed questions about it. Its property-list form (data(), a binary property list) is what the
// library stores in a Metadata record, beside subclassName() and headerType(); rebuilding goes
// through headerInfoWithSubclassName().
//
// Header infos are made with the factories: headerInfoWithDictionary<T>() runs T's
// initWithDictionary(), headerInfoWithData<T>() its initWithData() (which continues with
// initWithDictionary()). A null QByteArray stands for no data.
class XBHeaderInfo : public KPObject, public KRHeaderInformation
{
    KP_OBJECT(XBHeaderInfo)
public:
    XBHeaderInfo() = default;

    template <typename T = XBHeaderInfo> static std::shared_ptr<T> headerInfoWithDictionary(const QVariantMap& dictionary)
    {
        auto info = std::make_shared<T>();
        info->initWithDictionary(dictionary);
        return info;
    }
    template <typename T = XBHeaderInfo> static std::shared_ptr<T> headerInfoWithData(const QByteArray& data)
    {
        auto info = std::make_shared<T>();
        return info->initWithData(data) ? info : nullptr;
    }

    // Rebuilding from a Metadata record: the registered class of that subclass name reads the
    // data. Null (and an error logged) for an unknown name or unreadable data.
    using DataFactory = std::function<std::shared_ptr<XBHeaderInfo>(const QByteArray& data)>;
    static void registerSubclass(const QString& subclassName, DataFactory factory);
    static std::shared_ptr<XBHeaderInfo> headerInfoWithSubclassName(const QString& subclassName,
                                                                     const QByteArray& data);
    static QStringList registeredSubclassNames();

    // Keeps the dictionary as metadata; subclasses extend it.
    virtual void initWithDictionary(const QVariantMap& dictionary);
    // Reads binary or XML property lists; false (and an error logged) for no data, data that is
    // no property list or a property list that is not a dictionary.
    virtual bool initWithData(const QByteArray& data);
    // The binary property list; a null QByteArray (and an error logged) on failure.
    virtual QByteArray data() const;
    QString description() const override;

    // The class name unless a class stores itself under another name.
    static QString subclassName() { return staticClassName(); }
    virtual QString instanceSubclassName() const { return subclassName(); }

    // Typed getters: none in the base; subclasses answer what their media carry.
    virtual std::shared_ptr<KUTimecode> startTimecode() const { return nullptr; }
    virtual std::shared_ptr<KUTimecode> endTimecodeInclusive() const { return nullptr; }
    virtual QVariant reelName() const { return QVariant(); }
    virtual QVariant pixelWidth() const { return QVariant(); }
    virtual QVariant rawPixelWidth() const { return QVariant(); }
    virtual QVariant rawPixelHeight() const { return QVariant(); }
    virtual QVariant rawCropOriginX() const { return QVariant(); }
    virtual QVariant rawCropOriginY() const { return QVariant(); }
    virtual QVariant keyFrameInterval() const { return QVariant(); }
    virtual QVariant pixelHeight() const { return QVariant(); }
    virtual QVariant asa() const { return QVariant(); }
    virtual QVariant clipFps() const { return QVariant(); }
    virtual QVariant whitepointKelvin() const { return QVariant(); }
    virtual QVariant whitepointCCShift() const { return QVariant(); }
    virtual QVariant scene() const { return QVariant(); }
    virtual QVariant take() const { return QVariant(); }
    virtual QVariant camera() const { return QVariant(); }
    virtual QVariant codec() const { return QVariant(); }

    // "%i K" of the white point (0 when none).
    QString whitepointKelvinString() const;
    virtual bool validTimecodeInfo() const { return false; }
    // The base logs that a sequence has no frame count and answers none.
    virtual QVariant frameCount() const;
    virtual QVariantMap displayDictionary() const;
    virtual QStringList auxKeys() const { return {}; }
    [[noreturn]] void abstractClassError() const;

    // KRHeaderInformation.
    qint32 headerType() const override { return 9; }
    QVariant headerValueForKey(const QString&) const override { return QVariant(); }
    QVariant headerValueForKey(const QString&, qint32) const override { return QVariant(); }
    QStringList headerKeys() const override { return keys(); }
    QVariantMap headerNiceKeys() const override { return niceKeys(); }
    QStringList headerDynamicKeys() const override { return dynamicKeys(); }

    // Class-level tables, asked of an instance.
    virtual QStringList keys() const { return {}; }
    virtual QVariantMap niceKeys() const { return {}; }
    virtual QString niceKeyFromAuxKey(const QString& key) const { return key; }
    virtual QStringList dynamicKeys() const { return {}; }

    std::optional<QVariantMap> metadata() const;
    void setMetadata(const std::optional<QVariantMap>& metadata);

protected:
    // Reads a dictionary from property-list data, logging the failures of initWithData().
    std::optional<QVariantMap> readPropertyListDictionary(const QByteArray& data) const;
    // Writes a binary property list, logging "Couldn't serialze metadata: %@" on failure.
    QByteArray writePropertyListDictionary(const QVariantMap& dictionary) const;
    QVariant metadataValue(const QString& key) const;

    mutable std::mutex mFieldMutex;

private:
    std::optional<QVariantMap> mMetadata;
};

using XBHeaderInfoRef = std::shared_ptr<XBHeaderInfo>;

struct XBHeaderInfoRegistration
{
    XBHeaderInfoRegistration(const QString& subclassName, XBHeaderInfo::DataFactory factory)
    {
        XBHeaderInfo::registerSubclass(subclassName, std::move(factory));
    }
};

// Registers a header-info class for rebuilding by its subclassName().
#define XB_REGISTER_HEADER_INFO(Class)                                                                     \
    static const XBHeaderInfoRegistration xbHeaderInfoRegistration_##Class(                   \
        Class::subclassName(),                                                                              \
        [](const QByteArray& data) -> XBHeaderInfoRef { return XBHeaderInfo::headerInfoWithData<Class>(data); })

// A header info of one movie file: it answers header values from the metadata.
class XBMovieHeaderInfo : public XBHeaderInfo
{
    KP_OBJECT(XBMovieHeaderInfo)
public:
    static QString subclassName() { return staticClassName(); }
    QString instanceSubclassName() const override { return subclassName(); }
    QVariant headerValueForKey(const QString& key) const override { return metadataValue(key); }
    QVariant headerValueForKey(const QString& key, qint32) const override { return metadataValue(key); }
};
