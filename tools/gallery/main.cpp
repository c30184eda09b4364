// korvane-gallery: renders named pages of the user interface (a view or window in a stated
// state with sample data) to PNG files, offscreen unless QT_QPA_PLATFORM names a platform.
#include "decoders/cinemadng/rendering/KRCinemaDNGFrameSource.h"
#include "platform/ui/KPGallery.h"
#include "tools/gallery/KorvaneGalleryPages.h"

#include <QApplication>
#include <QDir>
#include <QSaveFile>
#include <cstdio>

namespace {

// The caller picks the stream: --help prints to stdout and ends with 0, a malformed command line
// prints to stderr and ends with 2.
void printUsage(FILE* to)
{
    std::fputs("usage: korvane-gallery --out FOLDER [PAGE...]\n"
               "       korvane-gallery --list\n"
               "Renders the named pages (all pages when none is named) to FOLDER/PAGE.png;\n"
               "--list prints each page's name, size and state.\n",
               to);
}

// Messages go to stderr, which leaves stdout to the page list and the paths of written files.
void printError(const QString& message)
{
    std::fprintf(stderr, "korvane-gallery: %s\n", message.toLocal8Bit().constData());
}

bool writePng(const QImage& image, const QString& path)
{
    // Written aside and renamed: a failed write leaves no file that looks complete.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!image.save(&file, "PNG")) {
        file.cancelWriting();
        return false;
    }
    // The rename happens here, and commit also reports earlier write errors, so its result
    // decides.
    return file.commit();
}

} // namespace

int main(int argc, char** argv)
{
    // QApplication picks its platform plugin while it is constructed, so the default must be set
    // first. A variable that is set but empty counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    kvRegisterCinemaDNGFrameSource();
    const QStringList arguments = app.arguments().mid(1);

    KPGallery gallery;
    korvaneRegisterGalleryPages(gallery);

    // The whole argument list is compared, so --list followed by a page name falls through to the
    // usage error.
    if (arguments == QStringList{QStringLiteral("--list")}) {
        for (const KPGalleryPage& page : gallery.pages())
            std::printf("%s\t%dx%d\t%s\n", qPrintable(page.name), page.size.width(), page.size.height(),
                        page.state.toUtf8().constData());
        return 0;
    }
    if (arguments == QStringList{QStringLiteral("--help")}) {
        printUsage(stdout);
        return 0;
    }
    // A second argument that starts with "--" means the folder was left out, as in "--out --list".
    if (arguments.size() < 2 || arguments.front() != QLatin1String("--out") || arguments[1].startsWith(QLatin1String("--"))) {
        printUsage(stderr);
        return 2;
    }
    const QString folder = arguments[1];
    QList<KPGalleryPage> pages;
    if (arguments.size() == 2)
        pages = gallery.pages();
    // Names are resolved before the folder is made, so one unknown name ends the run with nothing
    // written.
    for (const QString& name : arguments.mid(2)) {
        const KPGalleryPage* page = gallery.page(name);
        if (!page) {
            printError(QStringLiteral("no page named \"%1\" (--list shows the pages)").arg(name));
            return 1;
        }
        pages.append(*page);
    }
    if (!QDir().mkpath(folder)) {
        printError(QStringLiteral("cannot make the folder %1").arg(folder));
        return 1;
    }
    // A page that fails does not stop the others; one failure is enough for exit code 1.
    int failed = 0;
    for (const KPGalleryPage& page : pages) {
        const QImage image = KPGallery::render(page);
        const QString path = QDir(folder).filePath(page.name + QStringLiteral(".png"));
        if (image.isNull()) {
            printError(QStringLiteral("page %1 could not be built").arg(page.name));
            ++failed;
        } else if (!writePng(image, path)) {
            printError(QStringLiteral("cannot write %1").arg(path));
            ++failed;
        } else {
            std::printf("%s\n", qPrintable(path));
        }
    }
    return failed ? 1 : 0;
}
