// Writes a plain-text document of the repository as a PDF resource, so that the documents the
// program opens are kept as text and built like code. The first line is the title; an empty line
// separates paragraphs.
// Usage: KorvaneTextToPDF <in.txt> <out.pdf>

#include <QFile>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: KorvaneTextToPDF <in.txt> <out.pdf>\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    QFile input(QString::fromLocal8Bit(argv[1]));
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "KorvaneTextToPDF: cannot read %s\n", argv[1]);
        return 1;
    }
    const QStringList paragraphs = QString::fromUtf8(input.readAll()).split(QStringLiteral("\n\n"));
    QString html;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        const QString text = paragraphs[i].trimmed().toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        html += i == 0 ? QStringLiteral("<h2>%1</h2>").arg(text) : QStringLiteral("<p>%1</p>").arg(text);
    }
    const QString outputPath = QString::fromLocal8Bit(argv[2]);
    const QString partial = outputPath + QStringLiteral(".partial");
    {
        QPdfWriter writer(partial);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setResolution(300);
        writer.setTitle(paragraphs.value(0).trimmed());
        writer.setCreator(QStringLiteral("Korvane"));
        QTextDocument document;
        document.setDefaultFont(QFont(QStringLiteral("Sans Serif"), 10));
        document.setHtml(html);
        document.print(&writer);
    }
    QFile::remove(outputPath);
    if (!QFile::rename(partial, outputPath)) {
        std::fprintf(stderr, "KorvaneTextToPDF: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
