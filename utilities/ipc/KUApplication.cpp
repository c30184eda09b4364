/*
 * Runs a command-line tool around a delegate. The entry function creates the delegate by class
 * name, and runWithDelegate asks it for its configuration, sorts the raw arguments into plain
 * arguments, parameters and flags, hands them over and then waits in an event loop until the
 * finished flag is set. The same option list drives both the parsing and the usage text. Such
 * lists can be built from a property-list file or from flat lists of strings.
 */
#include "utilities/ipc/KUApplication.h"

#include "platform/core/KPClassRegistry.h"
#include "platform/core/KPException.h"
#include "platform/core/KPFormat.h"
#include "platform/core/KPPropertyList.h"
#include "platform/core/KPScanner.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstdio>

KP_REGISTER_ABSTRACT_CLASS(KUApplicationDelegate, KPObject);

KUApplicationOptionConfiguration::KUApplicationOptionConfiguration(const QString& longIdentifier,
                                                                   const QString& shortIdentifier,
                                                                   const QString& usageDescription)
    : mLongIdentifier(longIdentifier), mShortIdentifier(shortIdentifier), mUsageDescription(usageDescription)
{
}

std::shared_ptr<KUApplicationOptionConfiguration>
KUApplicationOptionConfiguration::optionConfigurationFromDictionary(const QVariantMap& d)
{
    // A missing key gives an empty string, so an incomplete dictionary still yields an object.
    return std::make_shared<KUApplicationOptionConfiguration>(
        d.value(KUApplicationOptionConfigurationLongIdentifier).toString(),
        d.value(KUApplicationOptionConfigurationShortIdentifier).toString(),
        d.value(KUApplicationOptionConfigurationUsageDescription).toString());
}

KUApplicationParameterConfiguration::KUApplicationParameterConfiguration(const QString& longIdentifier,
                                                                         const QString& shortIdentifier,
                                                                         const QString& usageDescription,
                                                                         int parameterType,
                                                                         const QString& parameterName)
    : KUApplicationOptionConfiguration(longIdentifier, shortIdentifier, usageDescription),
      mParameterType(parameterType), mParameterName(parameterName)
{
}

std::shared_ptr<KUApplicationParameterConfiguration>
KUApplicationParameterConfiguration::parameterConfigurationFromDictionary(const QVariantMap& d)
{
    // The type must be stored as a number: a missing key or a word such as "float" converts to 0,
    // which means text.
    return std::make_shared<KUApplicationParameterConfiguration>(
        d.value(KUApplicationParameterConfigurationLongIdentifier).toString(),
        d.value(KUApplicationParameterConfigurationShortIdentifier).toString(),
        d.value(KUApplicationParameterConfigurationUsageDescription).toString(),
        int(d.value(KUApplicationParameterConfigurationParameterType).toLongLong()),
        d.value(KUApplicationParameterConfigurationParameterName).toString());
}

KUApplicationConfiguration::KUApplicationConfiguration(const QString& usagePrefix, const QString& usageSuffix,
                                                       const KUApplicationOptionList& optionConfigurations)
    : mUsagePrefix(usagePrefix), mUsageSuffix(usageSuffix), mOptionConfigurations(optionConfigurations)
{
}

KUApplicationArguments::KUApplicationArguments(const QStringList& arguments, const QVariantMap& parameters,
                                               const QStringList& options)
    : mArguments(arguments), mParameters(parameters), mOptions(options)
{
}

bool KUApplicationArguments::isEqual(const KUApplicationArguments& other) const
{
    // The order of plain arguments and of flags counts, as does a repeated flag. Parameters
    // compare by key and value, whatever order they were given in.
    return mParameters == other.mParameters && mOptions == other.mOptions && mArguments == other.mArguments;
}

QString KUApplicationArguments::description() const
{
    return kpFormat("Arguments: %@ \n\n Parameters: %@ \n\n Options: %@", QVariant(mArguments), QVariant(mParameters),
                    QVariant(mOptions));
}

// Blanks include line ends here: an argument may come from a file or a pasted line.
int kuIntValue(const QString& text)
{
    int n = 0;
    // A failed scan also gives 0, so a caller cannot tell "0" from text without a number.
    return KPScanner(text).scanInt(&n) ? n : 0;
}

// Read in the C locale, whatever the process locale is.
float kuFloatValue(const QString& text)
{
    double n = 0;
    return KPScanner(text).scanDouble(&n) ? float(n) : 0.0f;
}

// Goes through the arguments once, from left to right. What matches no configuration stays a plain
// argument, even with leading dashes. With an integer parameter count (c) and a flag verbose (v),
// the input -c 3 --verbose in.txt --other gives the parameter count = 3, the option verbose and
// the arguments in.txt and --other.
std::shared_ptr<KUApplicationArguments>
KUApplication::parseRawArguments(const QStringList& rawArguments,
                                 const std::shared_ptr<KUApplicationConfiguration>& configuration)
{
    const KUApplicationOptionList configurations =
        configuration ? configuration->optionConfigurations() : KUApplicationOptionList();
    QStringList arguments;
    QVariantMap parameters;
    QStringList options;
    for (qsizetype i = 0; i < rawArguments.size(); ++i) {
        const QString& a = rawArguments.at(i);
        std::shared_ptr<KUApplicationOptionConfiguration> found;
        // The double dash has to be tested first, since such an argument also starts with a single
        // one. The rest is compared whole, so --count=3 does not match the identifier count.
        if (a.startsWith(QLatin1String("--")))
            found = configurationWithLongIdentifier(a.mid(2), configurations);
        else if (a.startsWith(QLatin1Char('-')))
            found = configurationWithShortIdentifier(a.mid(1), configurations);
        if (!found) {
            arguments.append(a);
        } else if (found->isParameter()) {
            // A parameter that comes last has no value to take and appears nowhere in the result.
            if (i + 1 < rawArguments.size()) {
                // The cast relies on isParameter being true just for
                // KUApplicationParameterConfiguration and classes derived from it. Another class
                // that returns true there would break it.
                const auto* parameter = static_cast<const KUApplicationParameterConfiguration*>(found.get());
                // Moving the index on keeps the value from being parsed as an argument of its own.
                // It is taken as it stands, even with a leading dash, so -c -5 stores -5.
                const QString value = rawArguments.at(++i);
                QVariant stored;
                // The value passes through float before it is stored as a double, so "0.1" becomes
                // about 0.1000000015.
                if (parameter->parameterType() == 2)
                    stored = double(kuFloatValue(value));
                else if (parameter->parameterType() == 1)
                    stored = kuIntValue(value);
                else
                    stored = value;
                // The key is the long identifier, whichever form was typed. A repeated parameter
                // replaces the earlier value.
                parameters.insert(parameter->longIdentifier(), stored);
            }
        } else {
            // Flags are not made unique: -v -v adds the long identifier twice.
            options.append(found->longIdentifier());
        }
    }
    return std::make_shared<KUApplicationArguments>(arguments, parameters, options);
}

std::shared_ptr<KUApplicationOptionConfiguration>
KUApplication::configurationWithShortIdentifier(const QString& identifier,
                                                const KUApplicationOptionList& configurations)
{
    // The first match wins, so the list's order decides between entries with the same identifier.
    // Null entries are passed over.
    for (const auto& c : configurations)
        if (c && c->shortIdentifier() == identifier)
            return c;
    return nullptr;
}

std::shared_ptr<KUApplicationOptionConfiguration>
KUApplication::configurationWithLongIdentifier(const QString& identifier,
                                               const KUApplicationOptionList& configurations)
{
    // The same first-match search over the long identifiers, which are stored without their
    // dashes.
    for (const auto& c : configurations)
        if (c && c->longIdentifier() == identifier)
            return c;
    return nullptr;
}

std::optional<KUApplicationOptionList> KUApplication::applicationConfigurationFromFileAtPath(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QVariant root = kpPropertyListFromData(file.readAll());
    if (root.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    const QVariantMap map = root.toMap();
    KUApplicationOptionList out;
    // Parameters go in before options, so the look-ups find the parameter first when both use one
    // identifier. Entries that are no dictionaries are skipped, and a missing key counts as an
    // empty list.
    for (const QVariant& p : map.value(KUApplicationConfigurationParameters).toList())
        if (p.typeId() == QMetaType::QVariantMap)
            out.append(KUApplicationParameterConfiguration::parameterConfigurationFromDictionary(p.toMap()));
    for (const QVariant& o : map.value(KUApplicationConfigurationOptions).toList())
        if (o.typeId() == QMetaType::QVariantMap)
            out.append(KUApplicationOptionConfiguration::optionConfigurationFromDictionary(o.toMap()));
    if (out.isEmpty())
        return std::nullopt;
    return out;
}

KUApplicationOptionList KUApplication::parametersWithLongIdentifierShortIdentifierUsageTypeAndName(const QStringList& items)
{
    KUApplicationOptionList out;
    // Takes complete groups only. Seven items give one group from items 0 to 4, and the remainder
    // of 2 raises the exception below. An empty list is valid and gives an empty result.
    for (qsizetype i = 0; i + 5 <= items.size(); i += 5) {
        const QString& type = items.at(i + 3);
        // An unknown type name is not an error; the value is then kept as text.
        const int code = type == QLatin1String("float") ? 2 : type == QLatin1String("int") ? 1 : 0;
        out.append(std::make_shared<KUApplicationParameterConfiguration>(items.at(i), items.at(i + 1),
                                                                         items.at(i + 2), code, items.at(i + 4)));
    }
    if (items.size() % 5 != 0)
        KPException::raise(KPInvalidArgumentException, kpFormat("number of variable arguments must be a multiple of %d", 5));
    return out;
}

KUApplicationOptionList KUApplication::optionsWithLongIdentifierShortIdentifierAndUsage(const QStringList& items)
{
    KUApplicationOptionList out;
    // Works like the groups of five above: seven items give two options, and the remainder of 1
    // raises the exception.
    for (qsizetype i = 0; i + 3 <= items.size(); i += 3)
        out.append(std::make_shared<KUApplicationOptionConfiguration>(items.at(i), items.at(i + 1), items.at(i + 2)));
    if (items.size() % 3 != 0)
        KPException::raise(KPInvalidArgumentException, kpFormat("number of variable arguments must be a multiple of %d", 3));
    return out;
}

QString KUApplication::usageText() const
{
    // Without a delegate or a configuration, prefix and suffix are empty and the option section is
    // left out, so just line ends remain.
    const auto configuration = mDelegate ? mDelegate->applicationConfiguration() : nullptr;
    const KUApplicationOptionList configurations =
        configuration ? configuration->optionConfigurations() : KUApplicationOptionList();
    QString out = kpFormat("%s\n\n", configuration ? configuration->usagePrefix() : QString());
    if (!configurations.isEmpty())
        out += QStringLiteral("OPTIONS\n");
    for (const auto& c : configurations) {
        // A parameter also shows the name of its value, as in -c, --count <number>; a flag shows
        // just its two identifiers.
        if (c->isParameter())
            out += kpFormat("\t-%s, --%s <%s>\n", c->shortIdentifier(), c->longIdentifier(),
                            static_cast<const KUApplicationParameterConfiguration&>(*c).parameterName());
        else
            out += kpFormat("\t-%s, --%s\n", c->shortIdentifier(), c->longIdentifier());
        out += kpFormat("\t\t%s\n\n", c->usageDescription());
    }
    out += kpFormat("\n%s\n", configuration ? configuration->usageSuffix() : QString());
    return out;
}

void KUApplication::printUsage() const
{
    const QByteArray text = usageText().toUtf8();
    // Written by length and not as a format string, so percent signs in the usage text come out
    // unchanged. The flush makes the text appear at once, even if the tool keeps running.
    std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    std::fflush(stdout);
}

qint64 KUApplication::runWithDelegate(std::shared_ptr<KUApplicationDelegate> delegate, const QStringList& rawArguments)
{
    mDelegate = std::move(delegate);
    // Without a delegate nothing runs, and the exit code is the one already set, 0 by default.
    if (!mDelegate)
        return mExitCode;
    // Held here until the function returns, so the reference passed to the delegate stays valid
    // during work that goes on in the event loop.
    const auto arguments = parseRawArguments(rawArguments, mDelegate->applicationConfiguration());
    mDelegate->runWithArguments(*this, *arguments);
    // A delegate that sets the finished flag inside runWithArguments never enters the loop. The
    // flag is not cleared here, so an object already marked finished does not wait either.
    while (!mFinished) {
        QEventLoop slice;
        // Setting the finished flag wakes nothing, so the timer ends each slice to let the loop
        // condition be read again. Work that ends between two checks is noticed within about 0.2
        // s, provided no event handler blocks the thread.
        QTimer::singleShot(200, &slice, &QEventLoop::quit);
        slice.exec();
    }
    return mExitCode;
}

int KURunApplicationWithDelegateClass(const QString& delegateClassName, int argc, char** argv)
{
    // Declared first so that it is destroyed last, after the delegate and the application object.
    // An instance that already exists is used and left to its owner.
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QCoreApplication>(argc, argv);
    QStringList raw;
    // Starts at 1 because argv[0] is the program's name, which is no argument for the delegate.
    for (int i = 1; i < argc; ++i)
        raw.append(QString::fromUtf8(argv[i])); // invalid UTF-8 becomes replacement characters
    // Created after the QCoreApplication, so the delegate's constructor can already rely on one.
    auto delegate = KPClassRegistry::shared().create<KUApplicationDelegate>(delegateClassName);
    if (!delegate) {
        std::fprintf(stderr, "%s: no application delegate class %s\n", argc > 0 ? argv[0] : "",
                     delegateClassName.toUtf8().constData());
        return 1;
    }
    // Lives on this stack frame, so a delegate must not use the reference it receives after the
    // run has returned.
    KUApplication application;
    return int(application.runWithDelegate(std::move(delegate), raw));
}
