// Reading ".cube" and ".3dl" text: sizes, keywords, malformed lines (each refusal names its
// line), the entry orders, and files that cannot be read.
#include "grading/model/formats/lut/KGFilmlightCubeLUT.h"
#include "grading/model/formats/lut/KGHDLinkCubeLUT.h"
#include "grading/model/formats/lut/KGIridasCubeLUT.h"
#include "grading/model/formats/lut/KGLUTFormatRegistry.h"
#include "grading/model/formats/lut/KGLustreLutLUT.h"
#include "grading/model/formats/lut/KGNucodaCMSLUT.h"
#include "grading/model/formats/lut/KGResolveDatLUT.h"
#include "grading/model/formats/lut/KGScratch3dlLUT.h"
#include "grading/model/formats/lut/KGVZT3DMeshLUT.h"
#include "grading/model/tests/KGTestSupport.h"

#include <QFile>
#include <clocale>
#include <gtest/gtest.h>

namespace {

// The value of entry i of a file (in file order), distinct for every entry.
void readerFileEntry(int i, float* rgb)
{
    // Entry 1234 becomes 0.234, 0.176 and 0.094, since 1234 / 7 is 176 and 1234 / 13 is 94. Three
    // decimals at most means that the six printed by readerCubeEntries lose nothing.
    rgb[0] = float(i % 1000) / 1000.0f;
    rgb[1] = float((i / 7) % 1000) / 1000.0f;
    rgb[2] = float((i / 13) % 1000) / 1000.0f;
}

QString readerCubeEntries(int count, int firstIndex = 0)
{
    QString text;
    // A line takes 27 characters: three numbers of eight, two blanks and the line end.
    text.reserve(count * 27);
    // firstIndex lets a caller put a line of its own between two runs while the entries after it
    // keep the values of their positions.
    for (int i = firstIndex; i < firstIndex + count; ++i) {
        float rgb[3];
        readerFileEntry(i, rgb);
        text += kgPrintf("%.6f %.6f %.6f\n", double(rgb[0]), double(rgb[1]), double(rgb[2]));
    }
    return text;
}

QString readerSpacingLine(const QString& last, const char* separator = " ")
{
    QStringList fields;
    // Gives 0, 33, 66 … 990, and the caller's last field makes it 32 values, one for each lattice
    // step.
    for (int i = 0; i < 31; ++i)
        fields << QString::number(i * 33);
    return (fields << last).join(QLatin1String(separator)) + QLatin1Char('\n');
}

QString readerSpacingLine(int maximum, const char* separator = " ")
{
    // The text overload does the work, so that tests can also end the line with something no int
    // holds, such as "1023x".
    return readerSpacingLine(QString::number(maximum), separator);
}

// 32³ lines of integer codes; entry 0 is "first", every other the index modulo the maximum.
QString readerThreeDLEntries(const QString& first, int maximum)
{
    QString text = first + QLatin1Char('\n');
    for (int i = 1; i < 32 * 32 * 32; ++i)
        text += QStringLiteral("%1 %2 %3\n").arg(i % (maximum + 1)).arg((i * 3) % (maximum + 1)).arg(0);
    return text;
}

struct ReaderCase
{
    const char* what;
    bool threeDL;
    QString text;
    bool loads;
    quint64 size;        // when it loads
    const char* message; // when refused: part of the logged message
    qint64 line;         // when refused: the 1-based line named (0: not checked)
};

QList<ReaderCase> readerCases()
{
    // The cases share 32 points, that is 32,768 entry lines, unless the size itself is being
    // tested.
    const int n32 = 32 * 32 * 32;
    const QString header32 = QStringLiteral("# test\nLUT_3D_SIZE 32\n");
    QString comments;
    for (int i = 0; i < 4000; ++i)
        comments += QStringLiteral("# comment %1\n").arg(i);
    // 4 good lines, the short one and n32 - 5 more add up to exactly n32, so the count is right
    // and only the short line can cause the refusal.
    QString shortLine = header32 + readerCubeEntries(4) + QStringLiteral("0.1 0.2\n") + readerCubeEntries(n32 - 5, 5);
    // 1e999 is a well-formed number too large for a double, so the refusal has to come from the
    // range and not from the syntax.
    QString nonFinite = header32 + readerCubeEntries(9) + QStringLiteral("0.1 1e999 0.3\n") + readerCubeEntries(n32 - 10, 10);
    QString negative = QStringLiteral("-0.25 +0.5 .5\n") + readerCubeEntries(n32 - 1, 1);
    // Messages count entries from 0 while the line column counts file lines from 1. With one entry
    // too few the last line is 2 + 32767 = 32769, with one too many 32771. The .3dl text given to
    // the .cube reader has a spacing line besides its 32,768 entries, hence the 32769 lines in
    // that message.
    return {
        {"32 points without keywords", false, readerCubeEntries(n32), true, 32, nullptr, 0},
        {"negative, signed and point components", false, negative, true, 32, nullptr, 0},
        {"4,000 comment lines", false, comments + readerCubeEntries(n32), true, 32, nullptr, 0},
        {"short entry line", false, shortLine, false, 0, "invalid format in 3Dlut line 4", 7},
        {"an entry too few", false, header32 + readerCubeEntries(n32 - 1), false, 0,
         "parsed 32767 lines, but expected 32768 (lut dim 32)", 2 + n32 - 1},
        {"an entry too many", false, header32 + readerCubeEntries(n32 + 1), false, 0,
         "parsed 32769 lines, but expected 32768 (lut dim 32)", 2 + n32 + 1},
        {"a 1D LUT", false, QStringLiteral("LUT_1D_SIZE 1024\n") + readerCubeEntries(n32), false, 0, "LUT_1D_SIZE", 1},
        {"a domain other than 0 … 1", false, QStringLiteral("# t\n\nDOMAIN_MAX 2 2 2\n") + readerCubeEntries(n32), false, 0,
         "DOMAIN_MAX", 3},
        {"a lower-case domain other than 0 … 1", false, QStringLiteral("# t\n\ndomain_max 2 2 2\n") + readerCubeEntries(n32),
         false, 0, "DOMAIN_MAX other than 1 1 1 is not supported, can't load 3D LUT.", 3},
        {"a Lustre mesh header to the .3dl reader", true,
         QStringLiteral("3DMESH\nMesh 5 12\n") + readerSpacingLine(1023) + readerThreeDLEntries(QStringLiteral("0 0 0"), 1023),
         false, 0, "3DMESH header", 1},
        {"an input range other than 0 … 1", false, QStringLiteral("LUT_3D_INPUT_RANGE 0 2\n") + readerCubeEntries(n32),
         false, 0, "LUT_3D_INPUT_RANGE", 1},
        {"a value out of range", false, nonFinite, false, 0, "value out of range in 3Dlut line 9", 12},
        {"an unaccepted declared size", false, QStringLiteral("LUT_3D_SIZE 17\n") + readerCubeEntries(17 * 17 * 17), false,
         0, "lut format KGIridasCubeLUT does not support size 17 (only 32, 33)", 1},
        {".3dl text to the .cube reader", false, readerSpacingLine(1023) + readerThreeDLEntries(QStringLiteral("0 0 0"), 1023),
         false, 0, "strange number of lines (32769)", 0},
        {".cube text to the .3dl reader", true, header32 + readerCubeEntries(n32), false, 0,
         "header line has an unreadable value \"0.000000\".", 3},
        {".3dl with maximum 4095", true, readerSpacingLine(4095) + readerThreeDLEntries(QStringLiteral("4095 2048 0"), 4095),
         true, 32, nullptr, 0},
        {".3dl with 12-bit codes under a 1023 spacing line", true,
         readerSpacingLine(1023) + readerThreeDLEntries(QStringLiteral("4095 2048 0"), 4095), true, 32, nullptr, 0},
        {".3dl spacing line aligned with two blanks", true,
         readerSpacingLine(1023, "  ") + readerThreeDLEntries(QStringLiteral("1023 0 0"), 1023), true, 32, nullptr, 0},
        {".3dl with a strange maximum", true, readerSpacingLine(1000) + readerThreeDLEntries(QStringLiteral("0 0 0"), 1000),
         false, 0, "header line has strange max value 1000, expected 1023.", 1},
        {".3dl spacing line ending 2^63 - 1", true,
         readerSpacingLine(QStringLiteral("9223372036854775807")) + readerThreeDLEntries(QStringLiteral("0 0 0"), 1023),
         false, 0, "header line has strange max value 9223372036854775807, expected 65535.", 1},
        {".3dl spacing line ending a number too long", true,
         readerSpacingLine(QStringLiteral("99999999999999999999999")) + readerThreeDLEntries(QStringLiteral("0 0 0"), 1023),
         false, 0, "header line has an unreadable value \"99999999999999999999999\".", 1},
        {".3dl spacing line ending 0", true, readerSpacingLine(0) + readerThreeDLEntries(QStringLiteral("0 0 0"), 1023),
         false, 0, "header line is not increasing at 0 after 990.", 1},
        {".3dl spacing line with a letter", true,
         readerSpacingLine(QStringLiteral("1023x")) + readerThreeDLEntries(QStringLiteral("0 0 0"), 1023), false, 0,
         "header line has an unreadable value \"1023x\".", 1},
        {".3dl with a code that does not fit", true,
         readerSpacingLine(1023) + readerThreeDLEntries(QStringLiteral("99999999999999999999999 0 0"), 1023), false, 0,
         "invalid format in 3Dlut line 0", 2},
        {".3dl with a code above 65535", true,
         readerSpacingLine(1023) + readerThreeDLEntries(QStringLiteral("70000 0 0"), 1023), false, 0,
         "code 70000 is above 65535", 0},
    };
}

TEST(KGLUTReader, TableOfTexts)
{
    for (const ReaderCase& c : readerCases()) {
        SCOPED_TRACE(c.what);
        // A new log for each case, so that a message from an earlier text cannot satisfy a later
        // one.
        KGScopedTestLog log;
        std::shared_ptr<KG3DLUT> lut;
        if (c.threeDL)
            lut = std::make_shared<KGScratch3dlLUT>();
        else
            lut = std::make_shared<KGIridasCubeLUT>();
        // The readers are called directly and not through the registry, which lets a text of one
        // format be given to the reader of the other.
        const bool loaded = lut->initWithLutString(c.text);
        EXPECT_EQ(loaded, c.loads) << log->messages().join(QLatin1Char('\n')).toStdString();
        if (loaded) {
            EXPECT_EQ(lut->lutSize(), c.size);
            // 16 bytes per entry: red, green, blue and alpha as floats. At 32 points that is
            // 524,288 bytes.
            EXPECT_EQ(quint64(lut->lutData().size()), c.size * c.size * c.size * 16);
            continue;
        }
        // A refused text must leave no partial lattice behind, even when the fault comes after
        // thousands of good entries.
        EXPECT_TRUE(lut->lutData().isEmpty());
        const KULogItemRef item = log->itemContaining(QString::fromUtf8(c.message));
        // ASSERT, because item is dereferenced next; a missing message therefore ends the table at
        // this case.
        ASSERT_TRUE(item) << log->messages().join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(item->moduleName(), QStringLiteral("KorvaneGrading"));
        if (c.line > 0) {
            EXPECT_EQ(item->metaData().value(QStringLiteral("line")).toLongLong(), c.line);
            EXPECT_FALSE(item->metaData().value(QStringLiteral("text")).toString().isEmpty());
        }
    }
}

TEST(KGLUTReader, CubeEntriesLandInLatticeOrder)
{
    const int n = 33;
    const QString text = QStringLiteral("TITLE \"test\"\nLUT_3D_SIZE 33\n") + readerCubeEntries(n * n * n);
    KGIridasCubeLUT lut;
    ASSERT_TRUE(lut.initWithLutString(text));
    ASSERT_EQ(lut.lutSize(), 33u);
    const float* e = kgEntries(lut.lutData());
    float expected[3];
    // Red varies fastest in the file: its second line is red 1, green 0, blue 0, which the
    // lattice keeps at (1 × n + 0) × n + 0; the file's line g·n + r is entry (r·n + g)·n.
    for (const auto& [fileIndex, latticeIndex] :
         {std::pair{0, 0}, {1, n * n}, {n, n}, {n * n, 1}, {5 + 7 * n + 2 * n * n, (5 * n + 7) * n + 2}}) {
        // The last pair is red 5, green 7, blue 2: file index 5 + 231 + 2178 = 2414 and lattice
        // index (165 + 7) × 33 + 2 = 5678. Its three indices differ, so exchanging any two axes
        // would be noticed.
        readerFileEntry(fileIndex, expected);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(e[4 * latticeIndex + k], expected[k], 5e-7) << fileIndex;
        EXPECT_EQ(e[4 * latticeIndex + 3], 1.0f);
    }
}

TEST(KGLUTReader, ThreeDLCodesAreScaled)
{
    struct Case
    {
        int spacingMaximum;
        int codeMaximum;
    };
    // The middle case is the telling one: codes up to 4095 under a spacing line ending in 1023
    // must be divided by 4095, so the scale follows the codes and not the spacing line.
    for (const Case c : {Case{4095, 4095}, Case{1023, 4095}, Case{1023, 1023}}) {
        SCOPED_TRACE(c.spacingMaximum);
        const QString first = c.codeMaximum == 4095 ? QStringLiteral("4095 2048 0") : QStringLiteral("1023 512 0");
        KGScratch3dlLUT lut;
        ASSERT_TRUE(lut.initWithLutString(readerSpacingLine(c.spacingMaximum) + readerThreeDLEntries(first, c.codeMaximum)));
        // maxValue() still reports the end of the spacing line, even where the codes are scaled by
        // another maximum.
        EXPECT_EQ(lut.maxValue(), c.spacingMaximum);
        const float* e = kgEntries(lut.lutData());
        EXPECT_FLOAT_EQ(e[0], 1.0f);
        // Neither middle code is exactly one half: 2048 / 4095 is 0.50012 and 512 / 1023 is
        // 0.50049, so a divisor of 4096 or 1024 would be caught.
        EXPECT_FLOAT_EQ(e[1], c.codeMaximum == 4095 ? 2048.0f / 4095.0f : 512.0f / 1023.0f);
        // Lattice order: the file's second entry is blue 1.
        EXPECT_FLOAT_EQ(e[4 + 0], 1.0f / float(c.codeMaximum));
        // The second line reads "1 3 0". It is compared with lattice entry 1, so blue varies
        // fastest in a .3dl file and its order is that of the lattice.
        EXPECT_FLOAT_EQ(e[4 + 1], 3.0f / float(c.codeMaximum));
    }
}

// A process whose numeric locale writes decimal commas reads and writes the same files.
TEST(KGLUTReader, NumbersIgnoreTheLocale)
{
    // Copied into a string, because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no de_DE.UTF-8 locale on this machine";
    KGIridasCubeLUT lut;
    const bool loaded = lut.initWithLutString(readerCubeEntries(32 * 32 * 32));
    const QString written = loaded ? lut.lutString() : QString();
    // Restored before the first ASSERT, which returns on failure; otherwise the comma locale would
    // stay in force for the tests that follow.
    std::setlocale(LC_NUMERIC, previous.c_str());
    ASSERT_TRUE(loaded);
    // The second entry line must come back with points. A writer that followed the locale would
    // produce "0,001000".
    EXPECT_TRUE(written.contains(QStringLiteral("\n0.001000 0.000000 0.000000\n")));
}

TEST(KGLUTReader, WriterOnlyFormatsReadNothing)
{
    const QString text = readerCubeEntries(17 * 17 * 17);
    for (const KGLUTFormat& format : KGLUTFormatRegistry::formats()) {
        // A format with an empty extension has no reader; the others are skipped here.
        if (!format.extension.isEmpty())
            continue;
        SCOPED_TRACE(format.className.toStdString());
        EXPECT_FALSE(format.create()->initWithLutString(text));
        // Tried with and without the size keyword, so the refusal does not depend on whether the
        // text declares its 17 points.
        EXPECT_FALSE(format.create()->initWithLutString(QStringLiteral("LUT_3D_SIZE 17\n") + text));
    }
}

TEST(KGLUTReader, FilesThatCannotBeReadYieldNothing)
{
    QTemporaryDir dir;
    const QByteArray good = readerCubeEntries(32 * 32 * 32).toUtf8();
    const QString goodPath = kgWriteFile(dir, QStringLiteral("good.cube"), good);
    // The same bytes load when nothing is wrong with them, so the refusal of the copy altered
    // below is due to the alteration.
    auto lut = KGLUTFormatRegistry::lutWithContentsOfPath(goodPath);
    ASSERT_TRUE(lut);
    EXPECT_EQ(lut->name(), QStringLiteral("good.cube"));

    QByteArray notUtf8 = good;
    // The bytes FF and FE never occur in UTF-8, wherever they stand.
    notUtf8.insert(40, "\xff\xfe");
    QFile big(dir.filePath(QStringLiteral("big.cube")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // 65 MiB is 68,157,440 bytes, just over the limit of 67,108,864. Resizing sets the length
    // without writing the data out.
    ASSERT_TRUE(big.resize(65 * 1024 * 1024));
    big.close();
    QDir().mkpath(dir.filePath(QStringLiteral("folder.cube")));
    struct Case
    {
        const char* what;
        QString path;
        const char* message;
    };
    const QList<Case> cases = {
        {"missing", dir.filePath(QStringLiteral("missing.cube")), "no LUT file"},
        {"not a file (root reads every file, so a folder stands for an unreadable one)",
         dir.filePath(QStringLiteral("folder.cube")), "not a file"},
        {"unreadable (reading it fails with EIO)", QStringLiteral("/proc/self/mem"), "can't read LUT file"},
        {"not UTF-8", kgWriteFile(dir, QStringLiteral("latin.cube"), notUtf8), "not UTF-8"},
        {"65 MiB", big.fileName(), "refused (at most 67108864)"},
    };
    // The path /proc/self/mem exists on Linux only, so that case depends on the platform.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KGScopedTestLog log;
        KGIridasCubeLUT reader;
        EXPECT_FALSE(reader.initWithPath(c.path));
        const KULogItemRef item = log->itemContaining(QString::fromLatin1(c.message));
        ASSERT_TRUE(item) << log->messages().join(QLatin1Char('\n')).toStdString();
        // The path is logged as metadata, so a refusal can be traced to its file whatever the
        // message says.
        EXPECT_EQ(item->metaData().value(QStringLiteral("file")).toString(), c.path);
    }
}

TEST(KGLUTFormatRegistry, ListsEightFormatsAndTwoReaders)
{
    const QStringList expected = {"KGIridasCubeLUT", "KGScratch3dlLUT", "KGFilmlightCubeLUT", "KGHDLinkCubeLUT",
                                  "KGLustreLutLUT",  "KGResolveDatLUT", "KGNucodaCMSLUT",     "KGVZT3DMeshLUT"};
    QStringList listed;
    for (const KGLUTFormat& format : KGLUTFormatRegistry::formats()) {
        listed << format.className;
        // Objects made by an entry must report the name it is registered under, since
        // formatNamed() finds formats by that name.
        EXPECT_EQ(format.create()->className(), format.className);
        EXPECT_TRUE(format.writable);
    }
    // Compares the order as well as the names, so a new or moved format needs a change here too.
    EXPECT_EQ(listed, expected);
    struct Case
    {
        const char* extension;
        const char* reader;
    };
    // Extensions match exactly: no upper case, no leading dot. "dat" and "cub" have no reader
    // although the list above has writers for such files, and the empty string must not match the
    // formats whose extension is empty.
    for (const Case c : {Case{"cube", "KGIridasCubeLUT"}, Case{"3dl", "KGScratch3dlLUT"}, Case{"CUBE", nullptr},
                         Case{".cube", nullptr}, Case{"dat", nullptr}, Case{"", nullptr}, Case{"cub", nullptr}}) {
        const KGLUTFormat* format = KGLUTFormatRegistry::readerForExtension(QString::fromLatin1(c.extension));
        // A missing format is compared as an empty name, so the test reports a failure and does
        // not dereference null.
        if (c.reader)
            EXPECT_EQ(format ? format->className : QString(), QString::fromLatin1(c.reader)) << c.extension;
        else
            EXPECT_EQ(format, nullptr) << c.extension;
    }
}

} // namespace
