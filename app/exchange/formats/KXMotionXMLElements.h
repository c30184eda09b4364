#pragma once

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>

class KUColor;

// The fragments of a Motion project that carry a clip's grade: parameters (simple values,
// compound groups, colours) and filters, each rendering its XML text. Indentation is made of
// tabs for the filters' place three levels deep in the project's layer; every line ends with a
// line feed; texts are XML-escaped. Nil names and values and zero identifiers are programming
// errors and raise an invalid-argument exception.
class KXMotionXMLParameter
{
public:
    // A null name raises "Motion XML parameter name must not be nil", identifier 0 "Motion XML
    // parameter identifier must not be 0".
    KXMotionXMLParameter(const QString& name, std::uint32_t identifier);
    virtual ~KXMotionXMLParameter() = default;

    QString name() const { return mName; }
    std::uint32_t identifier() const { return mIdentifier; }
    // The element's text; null for the base class.
    virtual QString stringValue() const { return QString(); }

private:
    QString mName;
    std::uint32_t mIdentifier;
};
using KXMotionXMLParameterRef = std::shared_ptr<KXMotionXMLParameter>;

class KXMotionXMLSimpleParameter : public KXMotionXMLParameter
{
public:
    // A null value raises "Motion XML parameter value must not be nil".
    KXMotionXMLSimpleParameter(const QString& name, std::uint32_t identifier, const QString& value);
    QString value() const { return mValue; }
    // Four tabs and <parameter name="…" id="…" value="…"/>.
    QString stringValue() const override;

private:
    QString mValue;
};

class KXMotionXMLCompoundParameter : public KXMotionXMLParameter
{
public:
    using KXMotionXMLParameter::KXMotionXMLParameter;
    const QList<KXMotionXMLParameterRef>& subParameters() const { return mSubParameters; }
    void setSubParameters(QList<KXMotionXMLParameterRef> parameters) { mSubParameters = std::move(parameters); }
    // The start tag with flags="4176", the sub-parameters in order, the end tag.
    QString stringValue() const override;

private:
    QList<KXMotionXMLParameterRef> mSubParameters;
};

class KXMotionXMLColorParameter : public KXMotionXMLCompoundParameter
{
public:
    // "Red" 1, "Green" 2, "Blue" 3, "Opacity" 4 with "%f" values; a null colour raises "Motion
    // XML color parameter color value must not be nil".
    KXMotionXMLColorParameter(const QString& name, std::uint32_t identifier, const KUColor* color);
};

class KXMotionXMLFilter
{
public:
    // Checked in order: "Motion XML filter name must not be nil", "… identifier must not be nil",
    // "… pluginName must not be nil", "… factoryIdentifier must not be 0".
    KXMotionXMLFilter(const QString& name, const QString& identifier, const QString& pluginName,
                      std::uint32_t factoryIdentifier);

    QString name() const { return mName; }
    QString identifier() const { return mIdentifier; }
    QString pluginName() const { return mPluginName; }
    std::uint32_t factoryIdentifier() const { return mFactoryIdentifier; }
    std::uint32_t inPoint() const { return mInPoint; }
    void setInPoint(std::uint32_t frame) { mInPoint = frame; }
    std::uint32_t outPoint() const { return mOutPoint; }
    void setOutPoint(std::uint32_t frame) { mOutPoint = frame; }
    const QList<KXMotionXMLParameterRef>& parameters() const { return mParameters; }
    void setParameters(QList<KXMotionXMLParameterRef> parameters) { mParameters = std::move(parameters); }

    QString stringValue() const;

private:
    QString mName;
    QString mIdentifier;
    QString mPluginName;
    std::uint32_t mFactoryIdentifier;
    std::uint32_t mInPoint = 0;
    std::uint32_t mOutPoint = 0;
    QList<KXMotionXMLParameterRef> mParameters;
};
using KXMotionXMLFilterRef = std::shared_ptr<KXMotionXMLFilter>;
