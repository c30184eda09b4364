/*
 * Helpers for the tests: formatting in the C locale, writing a file into a temporary folder, and
 * running an external program with optional input and output. The last two report failure by an
 * empty path, or by false with a message.
 */
#include "grading/model/tests/KGTestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <clocale>
#include <cstdarg>
#include <cstdio>
#include <locale.h>

QString kgPrintf(const char* format, ...)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    // uselocale() affects only the calling thread, and the previous locale is put back before
    // returning. Under a locale with a decimal comma, 0.5 would otherwise print as 0,5.
    const locale_t previous = uselocale(cLocale);
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    uselocale(previous);
    return QString::fromLatin1(line);
}

QString kgWriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QString();
    return path;
}

bool kgRunProgram(const QString& program, const QStringList& arguments, QString* failure, const QByteArray& input,
                  QByteArray* output)
{
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        *failure = program + QStringLiteral(" is not installed");
        return false;
    }
    QProcess process;
    process.start(program, arguments);
    if (!input.isEmpty())
        process.write(input);
    // A program that reads its standard input to the end would otherwise keep waiting until the
    // 120-second limit.
    process.closeWriteChannel();
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        *failure = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    return true;
}
