/*
 * Checks the command-line framework at three levels: parsing raw arguments against a
 * configuration, building that configuration from string lists or a property list, and running the
 * kudemo program as a separate process. The parsing cases share demoConfiguration(), so changing
 * its identifiers or types changes what the table must expect. The last test needs the built tool
 * on disk and compares its printed text and exit code.
 */
#include "platform/core/KPException.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPPropertyList.h"
#include "utilities/ipc/KUApplication.h"

#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// Both builders read flat string lists in fixed groups: three strings for an option, five for a
// parameter. This gives one option (verbose) and two parameters (fps as float, start as int).
std::shared_ptr<KUApplicationConfiguration> demoConfiguration()
{
    KUApplicationOptionList list =
        KUApplication::optionsWithLongIdentifierShortIdentifierAndUsage({"verbose", "v", "print more"});
    list += KUApplication::parametersWithLongIdentifierShortIdentifierUsageTypeAndName(
        {"fps", "f", "frame rate", "float", "rate", "start", "d", "start frame", "int", "frame"});
    return std::make_shared<KUApplicationConfiguration>("usage", "end", list);
}

// One command line and what parsing must make of it; options holds long identifiers, once for each
// time the option was given.
struct ParseCase
{
    QStringList raw;
    QStringList arguments;
    QVariantMap parameters;
    QStringList options;
};

TEST(KUApplication, ParsesOptionsParametersAndPlainArguments)
{
    // Identifiers match whole arguments, so "--fps=25" and "-vf" stay plain arguments. A parameter
    // takes the next argument even when it starts with a dash ("-d -1" gives -1), and a trailing
    // "-f" without a value disappears. Integers use the leading digits (12abc gives 12, abc gives
    // 0) and are capped at 2147483647. When a parameter is repeated, the last value wins.
    const ParseCase cases[] = {
        {{"-v", "--verbose"}, {}, {}, {"verbose", "verbose"}},
        {{"-x", "-", "--"}, {"-x", "-", "--"}, {}, {}},
        {{"-f", "25", "file"}, {"file"}, {{"fps", 25.0}}, {}},
        {{"file", "-f"}, {"file"}, {}, {}},
        {{"-d", "-1"}, {}, {{"start", -1}}, {}},
        {{"-d", "12abc"}, {}, {{"start", 12}}, {}},
        {{"-d", "abc"}, {}, {{"start", 0}}, {}},
        {{"-d", "99999999999"}, {}, {{"start", 2147483647}}, {}},
        {{"--fps=25"}, {"--fps=25"}, {}, {}},
        {{"-d", "1", "--start", "2"}, {}, {{"start", 2}}, {}},
        {{"-vf"}, {"-vf"}, {}, {}},
    };
    for (const auto& c : cases) {
        const auto parsed = KUApplication::parseRawArguments(c.raw, demoConfiguration());
        // Adds the command line to failure messages, since the checks below are the same source
        // lines for each case.
        SCOPED_TRACE(c.raw.join(' ').toStdString());
        EXPECT_EQ(parsed->arguments(), c.arguments);
        EXPECT_EQ(parsed->options(), c.options);
        // Comparing the key lists first catches extra or missing parameters, which the loop over
        // the expected keys would not fully show. The values are then compared as doubles, so
        // their stored type is not checked.
        ASSERT_EQ(parsed->parameters().keys(), c.parameters.keys());
        for (const QString& key : c.parameters.keys())
            EXPECT_EQ(parsed->parameters().value(key).toDouble(), c.parameters.value(key).toDouble());
    }
    // Without a configuration nothing is recognized, and even "-v" remains a plain argument.
    EXPECT_TRUE(KUApplication::parseRawArguments({"-v", "a"}, nullptr)->arguments() == QStringList({"-v", "a"}));
}

TEST(KUApplication, ListBuildersRefuseIncompleteGroups)
{
    // Caught by hand rather than with EXPECT_THROW because the name and reason are checked too.
    // Four strings do not divide into groups of three.
    try {
        KUApplication::optionsWithLongIdentifierShortIdentifierAndUsage({"a", "b", "c", "d"});
        FAIL() << "no exception";
    } catch (const KPException& e) {
        EXPECT_EQ(e.name(), KPInvalidArgumentException);
        EXPECT_EQ(e.reason(), QStringLiteral("number of variable arguments must be a multiple of 3"));
    }
    EXPECT_THROW(KUApplication::parametersWithLongIdentifierShortIdentifierUsageTypeAndName({"a"}), KPException);
}

TEST(KUApplication, ConfigurationFile)
{
    const QString path = KPFolders::makeTemporaryFolder("cli") + "/config.plist";
    // The option has no usageDescription on purpose of coverage: the file must load without it.
    // The expected list holds the parameter before the option.
    const QVariantMap config{
        {"parameters", QVariantList{QVariantMap{{"longIdentifier", "fps"},
                                                {"shortIdentifier", "f"},
                                                {"usageDescription", "rate"},
                                                {"parameterType", 2},
                                                {"parameterName", "rate"}}}},
        {"options", QVariantList{QVariantMap{{"longIdentifier", "verbose"}, {"shortIdentifier", "v"}}}}};
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kpPropertyListData(config, KPPropertyListFormat::XML));
    // Closing flushes the buffered data, so the loader reads the complete file.
    file.close();
    const auto list = KUApplication::applicationConfigurationFromFileAtPath(path);
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 2);
    EXPECT_TRUE(list->at(0)->isParameter());
    EXPECT_EQ(list->at(1)->longIdentifier(), QStringLiteral("verbose"));
    // A file that does not exist gives no list at all, not an empty one.
    EXPECT_FALSE(KUApplication::applicationConfigurationFromFileAtPath(path + ".missing").has_value());
}

TEST(KUApplication, DemoToolRunsAndPrintsUsage)
{
    const QString tool = QStringLiteral(KORVANE_BIN_DIR "/kudemo");
    QProcess usage;
    usage.start(tool, {"-h"});
    ASSERT_TRUE(usage.waitForFinished(20000));
    EXPECT_EQ(usage.exitCode(), 2);
    // The whole text is compared, so a change to the tool's options or to the usage layout must be
    // repeated here. Options are listed before parameters, each group in the order it was
    // declared.
    EXPECT_EQ(QString::fromUtf8(usage.readAllStandardOutput()),
              QStringLiteral("usage: kudemo [options] file\n\nOPTIONS\n"
                             "\t-v, --verbose\n\t\tprint more\n\n"
                             "\t-h, --help\n\t\tprint this text\n\n"
                             "\t-f, --fps <rate>\n\t\tframe rate\n\n"
                             "\t-d, --start <frame>\n\t\tstart frame\n\n"
                             "\t-r, --reel <name>\n\t\treel name\n\n"
                             "\ndone.\n"));

    QProcess run;
    // "-f" takes 25 and "-v" is an option, which leaves a and b as the two arguments counted by
    // the exit code. The usage run also exits with 2, so the output check is what tells the runs
    // apart.
    run.start(tool, {"-f", "25", "a", "-v", "b"});
    ASSERT_TRUE(run.waitForFinished(20000));
    EXPECT_EQ(run.exitCode(), 2); // two plain arguments
    const QString out = QString::fromUtf8(run.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith("Arguments: (\n    a,\n    b\n) \n\n Parameters: {\n    fps = 25;\n} \n\n Options: ("))
        << out.toStdString();
}

} // namespace
