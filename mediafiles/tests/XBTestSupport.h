#pragma once

#include "logging/KULogger.h"
#include "logging/KUUnitTestAppender.h"

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <gtest/gtest.h>
#include <memory>

// A fixture that collects the log lines of each test.
class XBLoggingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        appender = std::make_shared<KUUnitTestAppender>(3);
        KULogger::sharedLogger().subscribe(appender);
    }
    void TearDown() override { KULogger::sharedLogger().unsubscribe(appender); }
    bool logged(const QString& text) const { return appender->containsLogMessageContainingString(text); }

    std::shared_ptr<KUUnitTestAppender> appender;
};

// Writes a file of that many bytes.
inline void xbWriteSizedFile(const QString& path, int size)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

struct XBPythonResult
{
    int exitCode = -1;
    QByteArray output;
};

inline bool xbPythonAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty();
}

// Runs a python3 snippet with the arguments and the input; the standard output.
inline XBPythonResult xbRunPython(const QString& code, const QStringList& arguments = {},
                                  const QByteArray& input = QByteArray())
{
    QProcess process;
    process.start(QStringLiteral("python3"), QStringList{QStringLiteral("-c"), code} + arguments);
    if (!process.waitForStarted(10000))
        return {};
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput()};
}

#define XB_REQUIRE_PYTHON()                                                                                  \
    if (!xbPythonAvailable())                                                                                \
    GTEST_SKIP() << "python3 is not installed"

// A header reader's dictionary of the next frame of a sequence, made from the frame before and
// its dictionary, is the one read whole; the key tells the two frames apart.
template <typename Clip>
void xbExpectDictionaryAfter(const QByteArray& first, const QByteArray& next, const char* changedKey)
{
    const auto previous = Clip::headerForData(first);
    const auto header = Clip::headerForData(next);
    ASSERT_TRUE(previous && header);
    const QVariantMap previousInfo = previous->dictionary();
    const QVariantMap whole = header->dictionary();
    const QString key = QString::fromLatin1(changedKey);
    EXPECT_NE(whole.value(key), previousInfo.value(key));
    EXPECT_EQ(header->dictionaryAfter(*previous, previousInfo), whole);
}
