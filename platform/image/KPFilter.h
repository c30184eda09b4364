#pragma once

#include "platform/core/KPKeyedArchiver.h"
#include "platform/core/KPObject.h"

#include <QStringList>
#include <QVariantMap>
#include <memory>

class KPImage;

// The attribute keys of filter inputs, as the platform names them.
inline const QString kKPFilterAttributeType = QStringLiteral("CIAttributeType");
inline const QString kKPFilterAttributeDefault = QStringLiteral("CIAttributeDefault");
inline const QString kKPFilterAttributeMin = QStringLiteral("CIAttributeMin");
inline const QString kKPFilterAttributeMax = QStringLiteral("CIAttributeMax");
inline const QString kKPFilterAttributeSliderMin = QStringLiteral("CIAttributeSliderMin");
inline const QString kKPFilterAttributeSliderMax = QStringLiteral("CIAttributeSliderMax");
inline const QString kKPFilterAttributeIdentity = QStringLiteral("CIAttributeIdentity");
inline const QString kKPFilterAttributeFilterName = QStringLiteral("CIAttributeFilterName");
// Attribute types.
inline const QString kKPFilterAttributeTypeScalar = QStringLiteral("CIAttributeTypeScalar");
inline const QString kKPFilterAttributeTypeInteger = QStringLiteral("CIAttributeTypeInteger");
inline const QString kKPFilterAttributeTypeImage = QStringLiteral("CIAttributeTypeImage");
inline const QString kKPFilterAttributeTypeVector = QStringLiteral("CIAttributeTypeVector");
inline const QString kKPFilterAttributeTypeRectangle = QStringLiteral("CIAttributeTypeRectangle");
inline const QString kKPFilterAttributeTypeTransform = QStringLiteral("CIAttributeTypeTransform");
inline const QString kKPFilterAttributeTypeData = QStringLiteral("CIAttributeTypeData");

inline const QString kKPFilterInputImageKey = QStringLiteral("inputImage");
inline const QString kKPFilterOutputImageKey = QStringLiteral("outputImage");

// A filter: named inputs set by key (numbers, images, KPVector, KPAffineTransform, data), each
// with its attributes, and an output image made on demand from a copy of the inputs.
class KPFilter : public KPObject, public KPCoding
{
public:
    explicit KPFilter(const QString& name);
    ~KPFilter() override;

    QString name() const { return mName; }
    // A filter's class is its name (image units define classes of their own names).
    QString className() const override { return mName; }
    static QString staticClassName() { return QStringLiteral("KPFilter"); }

    virtual QStringList inputKeys() const { return mInputKeys; }
    virtual QStringList outputKeys() const { return {kKPFilterOutputImageKey}; }
    // Key → attribute dictionary of each input.
    virtual QVariantMap customAttributes() const;
    QVariantMap attributes() const;
    virtual void setDefaults();

    // The output image of the current inputs, or null (no input image, say).
    virtual std::shared_ptr<KPImage> outputImage() const;

    // Inputs, "outputImage" and "name" by key; every other key goes to the undefined-key
    // handlers, which raise the platform's exception unless a subclass says otherwise.
    QVariant valueForKey(const QString& key) const override;
    void setValueForKey(const QVariant& value, const QString& key) override;
    virtual QVariant valueForUndefinedKey(const QString& key) const;
    virtual void setValueForUndefinedKey(const QVariant& value, const QString& key);

    QStringList archiveClassNames() const override { return {className(), QStringLiteral("KPFilter")}; }
    void encodeWithCoder(KPKeyedArchiver& coder) const override;
    bool initWithCoder(const KPKeyedUnarchiver& coder) override;

protected:
    // Declares an input with its attributes; the default (if any) becomes its value.
    void declareInput(const QString& key, const QVariantMap& attributes);
    QVariant inputValue(const QString& key) const { return mInputs.value(key); }
    double inputNumber(const QString& key) const;
    std::shared_ptr<KPImage> inputImage() const;
    // The image of the current inputs; the base answers null.
    virtual std::shared_ptr<KPImage> makeOutputImage() const;

private:
    QString mName;
    QStringList mInputKeys;
    QVariantMap mInputs;
    QVariantMap mAttributes;
};
