#pragma once

#include "platform/core/KPObject.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <memory>
#include <optional>

inline const QString KUApplicationParameterConfigurationLongIdentifier = QStringLiteral("longIdentifier");
inline const QString KUApplicationParameterConfigurationShortIdentifier = QStringLiteral("shortIdentifier");
inline const QString KUApplicationParameterConfigurationUsageDescription = QStringLiteral("usageDescription");
inline const QString KUApplicationParameterConfigurationParameterType = QStringLiteral("parameterType");
inline const QString KUApplicationParameterConfigurationParameterName = QStringLiteral("parameterName");
inline const QString KUApplicationOptionConfigurationLongIdentifier = QStringLiteral("longIdentifier");
inline const QString KUApplicationOptionConfigurationShortIdentifier = QStringLiteral("shortIdentifier");
inline const QString KUApplicationOptionConfigurationUsageDescription = QStringLiteral("usageDescription");
inline const QString KUApplicationConfigurationParameters = QStringLiteral("parameters");
inline const QString KUApplicationConfigurationOptions = QStringLiteral("options");

// One flag option of a command-line tool.
class KUApplicationOptionConfiguration : public KPObject
{
    KP_OBJECT(KUApplicationOptionConfiguration)
public:
    KUApplicationOptionConfiguration(const QString& longIdentifier, const QString& shortIdentifier,
                                     const QString& usageDescription);
    static std::shared_ptr<KUApplicationOptionConfiguration> optionConfigurationFromDictionary(const QVariantMap& d);

    QString longIdentifier() const { return mLongIdentifier; }
    QString shortIdentifier() const { return mShortIdentifier; }
    QString usageDescription() const { return mUsageDescription; }
    void setLongIdentifier(const QString& v) { mLongIdentifier = v; }
    void setShortIdentifier(const QString& v) { mShortIdentifier = v; }
    void setUsageDescription(const QString& v) { mUsageDescription = v; }
    virtual bool isParameter() const { return false; }

private:
    QString mLongIdentifier;
    QString mShortIdentifier;
    QString mUsageDescription;
};

// An option that takes the next argument as its value: 0 text, 1 integer, 2 float.
class KUApplicationParameterConfiguration : public KUApplicationOptionConfiguration
{
    KP_OBJECT(KUApplicationParameterConfiguration)
public:
    KUApplicationParameterConfiguration(const QString& longIdentifier, const QString& shortIdentifier,
                                        const QString& usageDescription, int parameterType,
                                        const QString& parameterName);
    static std::shared_ptr<KUApplicationParameterConfiguration>
    parameterConfigurationFromDictionary(const QVariantMap& d);

    int parameterType() const { return mParameterType; }
    QString parameterName() const { return mParameterName; }
    void setParameterType(int v) { mParameterType = v; }
    void setParameterName(const QString& v) { mParameterName = v; }
    bool isParameter() const override { return true; }

private:
    int mParameterType = 0;
    QString mParameterName;
};

using KUApplicationOptionList = QList<std::shared_ptr<KUApplicationOptionConfiguration>>;

// A tool's declaration: usage prefix and suffix around its options and parameters.
class KUApplicationConfiguration : public KPObject
{
    KP_OBJECT(KUApplicationConfiguration)
public:
    KUApplicationConfiguration(const QString& usagePrefix, const QString& usageSuffix,
                               const KUApplicationOptionList& optionConfigurations);
    QString usagePrefix() const { return mUsagePrefix; }
    QString usageSuffix() const { return mUsageSuffix; }
    KUApplicationOptionList optionConfigurations() const { return mOptionConfigurations; }

private:
    QString mUsagePrefix;
    QString mUsageSuffix;
    KUApplicationOptionList mOptionConfigurations;
};

// The parsed command line.
class KUApplicationArguments : public KPObject
{
    KP_OBJECT(KUApplicationArguments)
public:
    KUApplicationArguments(const QStringList& arguments, const QVariantMap& parameters, const QStringList& options);
    QStringList arguments() const { return mArguments; }
    QVariantMap parameters() const { return mParameters; }
    QStringList options() const { return mOptions; }
    bool isEqual(const KUApplicationArguments& other) const;
    QString description() const override;

private:
    QStringList mArguments;
    QVariantMap mParameters;
    QStringList mOptions;
};

class KUApplication;

// What a tool supplies: its configuration and the start of its work.
class KUApplicationDelegate : public KPObject
{
    KP_OBJECT(KUApplicationDelegate)
public:
    // Null: every argument is plain.
    virtual std::shared_ptr<KUApplicationConfiguration> applicationConfiguration() const { return nullptr; }
    virtual void runWithArguments(KUApplication& application, const KUApplicationArguments& arguments) = 0;
};

class KUApplication : public KPObject
{
    KP_OBJECT(KUApplication)
public:
    std::shared_ptr<KUApplicationDelegate> delegate() const { return mDelegate; }
    bool finished() const { return mFinished; }
    void setFinished(bool finished) { mFinished = finished; }
    qint64 exitCode() const { return mExitCode; }
    void setExitCode(qint64 code) { mExitCode = code; }

    // Creates the delegate, parses the arguments, starts the work and turns the thread's event
    // loop in 0.2 s slices until the delegate sets finished.
    qint64 runWithDelegate(std::shared_ptr<KUApplicationDelegate> delegate, const QStringList& rawArguments);
    void printUsage() const;
    QString usageText() const;

    static std::shared_ptr<KUApplicationArguments>
    parseRawArguments(const QStringList& rawArguments, const std::shared_ptr<KUApplicationConfiguration>& configuration);
    static std::shared_ptr<KUApplicationOptionConfiguration>
    configurationWithShortIdentifier(const QString& identifier, const KUApplicationOptionList& configurations);
    static std::shared_ptr<KUApplicationOptionConfiguration>
    configurationWithLongIdentifier(const QString& identifier, const KUApplicationOptionList& configurations);
    // Null when the file is no readable dictionary or declares nothing.
    static std::optional<KUApplicationOptionList> applicationConfigurationFromFileAtPath(const QString& path);
    // Groups of five: long identifier, short identifier, usage, "float"/"int"/other, name.
    static KUApplicationOptionList parametersWithLongIdentifierShortIdentifierUsageTypeAndName(const QStringList& items);
    // Groups of three: long identifier, short identifier, usage.
    static KUApplicationOptionList optionsWithLongIdentifierShortIdentifierAndUsage(const QStringList& items);

private:
    std::shared_ptr<KUApplicationDelegate> mDelegate;
    bool mFinished = false;
    qint64 mExitCode = 0;
};

// A tool's entry point: the delegate class is created by name through the class registry.
int KURunApplicationWithDelegateClass(const QString& delegateClassName, int argc, char** argv);

// The platform's string-to-number rules: leading blanks skipped, the longest leading number
// read, 0 without one, integers clamped to 32 bits.
int kuIntValue(const QString& text);
float kuFloatValue(const QString& text);
