/*
 * Loads the built plug-ins, turns float pixels into images and back, captures log text and runs
 * python3 scripts. A test asks for a filter by name, which first loads the units, feeds it images
 * made from float vectors and renders the output into a float vector again. Failures come back as
 * empty or null results for the test to assert on. The process shares two pieces of state: the
 * record of load failures, filled once, and the standard error descriptor, which a log capture
 * swaps for its lifetime.
 */
#include "plugins/filters/tests/KVFilterUnitTestSupport.h"

#include "platform/core/KPError.h"
#include "platform/core/KPFolders.h"
#include "platform/core/KPLog.h"
#include "platform/image/KPFilterRegistry.h"
#include "platform/image/KPImageContext.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

bool kvtLoadUnits(QString* message)
{
    static std::once_flag once;
    static QString failures;
    // Threads that arrive during the first load wait for it to finish, and the failures are not
    // written afterwards. A failing unit does not stop the ones after it.
    std::call_once(once, [] {
        const QDir folder(QStringLiteral(KORVANE_FILTERS_BUILD_DIR));
        for (const QString& entry : folder.entryList({QStringLiteral("*.plugin")}, QDir::Dirs, QDir::Name)) {
            KPError error;
            if (!KPPlugIn::loadPlugIn(folder.filePath(entry), &error))
                failures += entry + QStringLiteral(": ") + error.localizedFailureReason() + QLatin1Char('\n');
        }
    });
    if (message)
        *message = failures;
    return failures.isEmpty();
}

std::shared_ptr<KPFilter> kvtFilter(const QString& name)
{
    // The load result is ignored here, so a filter whose own unit loaded can still be had when
    // another unit failed.
    kvtLoadUnits();
    return KPFilterRegistry::shared().filterWithName(name);
}

QVariant kvtClassOperation(const QString& filter, const QString& operation, const QVariantList& arguments)
{
    kvtLoadUnits();
    return KPFilterRegistry::shared().classOperation(filter, operation, arguments);
}

std::shared_ptr<KPImage> kvtImage(const std::vector<float>& rgba, int width, int height)
{
    const QByteArray data(reinterpret_cast<const char*>(rgba.data()), qsizetype(rgba.size() * sizeof(float)));
    // 16 bytes make a pixel: four floats of 4 bytes.
    return KPImage::imageWithBitmap(data, width, height, qsizetype(width) * 16, KPPixelFormat::RGBAf);
}

std::vector<float> kvtRender(const KPImage& image)
{
    const KPRect extent = image.extent();
    if (extent.isEmpty() || extent.isInfinite())
        return {};
    std::vector<float> pixels(std::size_t(extent.width) * std::size_t(extent.height) * 4);
    KPImageContext context(2);
    if (!context.render(image, extent, pixels.data(), qsizetype(extent.width) * 16, KPPixelFormat::RGBAf))
        return {};
    return pixels;
}

std::vector<float> kvtRender(const std::shared_ptr<KPImage>& image)
{
    return image ? kvtRender(*image) : std::vector<float>();
}

KVTLogCapture::KVTLogCapture() : mSaved(kpStandardErrorDescriptor())
{
    mPath = KPFolders::makeTemporaryFolder(QStringLiteral("log")) + QStringLiteral("/log.txt");
    mFile = ::open(QFile::encodeName(mPath).constData(), O_CREAT | O_RDWR | O_TRUNC | O_CLOEXEC, 0600);
    kpSetStandardErrorDescriptor(mFile);
}

KVTLogCapture::~KVTLogCapture()
{
    // The old descriptor goes back first, so that no log line is sent to the closed file.
    kpSetStandardErrorDescriptor(mSaved);
    ::close(mFile);
    QFile::remove(mPath);
}

QString KVTLogCapture::text()
{
    // Opening the path afresh reads from the start and leaves the capture's write position alone.
    QFile file(mPath);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QByteArray kvtPython(const QString& script, const QStringList& arguments, QString* error)
{
    QProcess process;
    process.start(QStringLiteral("/usr/bin/python3"),
                  QStringList{QStringLiteral(KORVANE_FILTERS_TEST_DIR) + QLatin1Char('/') + script} + arguments);
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(process.readAllStandardError());
        return QByteArray();
    }
    QByteArray out = process.readAllStandardOutput();
    // A script that succeeds without printing must not look like a failure, so null becomes empty.
    if (out.isNull())
        out = QByteArray("");
    return out;
}

std::vector<double> kvtNumbers(const QByteArray& text)
{
    std::vector<double> numbers;
    for (const QByteArray& word : text.simplified().split(' '))
        if (!word.isEmpty())
            numbers.push_back(word.toDouble());
    return numbers;
}
