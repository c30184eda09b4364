/*
 * Checks the gallery pages twice over: in this process, by rendering each registered page
 * directly, and from outside, by running the built tool and examining its exit code, its output
 * and the PNG files it leaves. Both ways take the expected pages from the same registration
 * function that the tool calls, so a newly registered page is covered without a change here. The
 * tests that start the tool share one launcher and one check of the rendered folder, and write
 * into temporary folders.
 */
#include "platform/core/tests/main/KorvaneTestPrinters.h"
#include "platform/ui/KPGallery.h"
#include "tools/gallery/KorvaneGalleryPages.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QList<KPGalleryPage> toolPages()
{
    KPGallery gallery;
    korvaneRegisterGalleryPages(gallery);
    return gallery.pages();
}

// Blank: every pixel the same colour.
bool isBlank(const QImage& image)
{
    // One common format makes the pixel comparison independent of how the image was stored or
    // loaded.
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    // Needs at least one pixel, which is why callers assert that the image is not null before they
    // ask.
    const QRgb first = rgb.pixel(0, 0);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (rgb.pixel(x, y) != first)
                return false;
    return true;
}

struct ToolRun
{
    // The tool's own code, or -1 when it crashed or ran out of time.
    int exitCode;
    QString out;
    QString err;
};

ToolRun runTool(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(120000)) {
        // The second wait lets the killed process end before the QProcess object is destroyed.
        process.kill();
        process.waitForFinished();
        return {-1, QString(), QStringLiteral("timed out")};
    }
    // QProcess gives a meaningful exit code only after a normal exit. A crash becomes -1, which
    // matches none of the codes 0, 1 and 2 the tests expect.
    const int code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return {code, QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

QString scratchFolder(QTemporaryDir& dir)
{
    // A fatal ASSERT needs a function that returns void, so this one can only record the failure
    // and go on.
    EXPECT_TRUE(dir.isValid());
    return dir.path();
}

// Every page of the list rendered by the tool into the folder, at its size and not blank.
void expectRenderedPages(const QString& folder)
{
    for (const KPGalleryPage& page : toolPages()) {
        const QImage image(QDir(folder).filePath(page.name + QStringLiteral(".png")));
        // A missing or undecodable file loads as a null image. The ASSERT leaves this helper, not
        // the test that called it.
        ASSERT_FALSE(image.isNull()) << page.name.toStdString();
        EXPECT_EQ(image.size(), page.size) << page.name.toStdString();
        EXPECT_FALSE(isBlank(image)) << page.name.toStdString();
    }
}

} // namespace

TEST(KorvaneGallery, EveryPageRendersAtItsSizeAndIsNotBlank)
{
    const QList<KPGalleryPage> pages = toolPages();
    QStringList names;
    for (const KPGalleryPage& page : pages) {
        names << page.name;
        const QImage image = KPGallery::render(page);
        ASSERT_FALSE(image.isNull()) << page.name.toStdString();
        EXPECT_EQ(image.size(), page.size) << page.name.toStdString();
        EXPECT_FALSE(isBlank(image)) << page.name.toStdString();
        EXPECT_FALSE(page.state.isEmpty()) << page.name.toStdString();
    }
    // An empty page list would pass the loop above without a single check; one known name rules
    // that out.
    EXPECT_TRUE(names.contains(QStringLiteral("extensions.layout.column")));
}

TEST(KorvaneGallery, ToolListsAndRendersPagesOffscreen)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM")); // the tool's own default
    const ToolRun list = runTool(QStringLiteral(KORVANE_GALLERY_TOOL), {QStringLiteral("--list")}, environment);
    ASSERT_EQ(list.exitCode, 0) << list.err.toStdString();
    QStringList listed;
    for (const QString& line : list.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        listed << line.section(QLatin1Char('\t'), 0, 0);
    QStringList expected;
    for (const KPGalleryPage& page : toolPages())
        expected << page.name;
    // The order is compared too: the tool must list pages as they were registered.
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(list.out.contains(QStringLiteral("extensions.layout.column\t240x200\t")));

    QTemporaryDir dir(QDir::home().filePath(QStringLiteral("gallery-XXXXXX")));
    // Neither "new" nor "pages" exists yet, so the tool has to create the parent folder as well.
    const QString folder = QDir(scratchFolder(dir)).filePath(QStringLiteral("new/pages"));
    const ToolRun all = runTool(QStringLiteral(KORVANE_GALLERY_TOOL), {QStringLiteral("--out"), folder}, environment);
    ASSERT_EQ(all.exitCode, 0) << all.err.toStdString();
    expectRenderedPages(folder);

    // An unknown page fails before anything is written; so does a missing folder argument.
    const QString other = QDir(dir.path()).filePath(QStringLiteral("other"));
    const ToolRun unknown =
        runTool(QStringLiteral(KORVANE_GALLERY_TOOL),
                {QStringLiteral("--out"), other, QStringLiteral("extensions.layout.column"), QStringLiteral("no.such.page")},
                environment);
    // The valid page comes first in the arguments, so a tool that resolved names while rendering
    // would already have made the folder.
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("no page named \"no.such.page\""))) << unknown.err.toStdString();
    EXPECT_FALSE(QDir(other).exists());
    EXPECT_EQ(runTool(QStringLiteral(KORVANE_GALLERY_TOOL), {QStringLiteral("--out")}, environment).exitCode, 2);
}

TEST(KorvaneGallery, RendersOnARealDisplay)
{
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfbRun.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed (package xvfb): no real display to render on";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set explicitly, since the tool would otherwise fall back to its offscreen default.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QTemporaryDir dir(QDir::home().filePath(QStringLiteral("gallery-XXXXXX")));
    const QString folder = scratchFolder(dir);
    // With -a, xvfb-run looks for a free display number itself, so a display already in use does
    // not fail the test.
    const ToolRun run = runTool(
        xvfbRun, {QStringLiteral("-a"), QStringLiteral(KORVANE_GALLERY_TOOL), QStringLiteral("--out"), folder}, environment);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    expectRenderedPages(folder);
}
