// Writing the eight formats: headers, footers and entries byte by byte (pinned clock), the
// clamping of integer codes, and non-finite entries.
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
#include "platform/core/KPBundle.h"

#include <QTimeZone>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// The pinned header clock and the header's "<version> <date>" as a reader of the file sees it.
struct PinnedClock
{
    PinnedClock() { KG3DLUT::setHeaderDateForTesting(date); }
    ~PinnedClock() { KG3DLUT::setHeaderDateForTesting(QDateTime()); }
    QDateTime date = QDateTime(QDate(2013, 6, 1), QTime(14, 5, 9), QTimeZone::utc());
    QString stamp() const
    {
        const QDateTime local = date.toLocalTime();
        const int offset = local.offsetFromUtc() / 60;
        const QString zone = QStringLiteral("%1%2%3")
                                 .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                                 .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                                 .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
        const QString version =
            KPBundle::mainBundle().objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString")).toString();
        return version + QLatin1Char(' ') + local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + zone;
    }
};

// Values from −0.1 to 1.1, so that the integer formats clamp.
void writerColour(float r, float g, float b, float* out)
{
    kgSkewedColour(r, g, b, out);
    for (int k = 0; k < 3; ++k)
        out[k] = out[k] * 1.2f - 0.1f;
}

QString writerEntries(const QByteArray& lattice, int n, bool redFastest, const std::function<QString(const float*)>& line)
{
    const float* e = kgEntries(lattice);
    QString text;
    for (int slow = 0; slow < n; ++slow)
        for (int mid = 0; mid < n; ++mid)
            for (int fast = 0; fast < n; ++fast) {
                const int index = redFastest ? (fast * n + mid) * n + slow : (slow * n + mid) * n + fast;
                text += line(e + 4 * index);
            }
    return text;
}

QString writerFloats(const float* v, int decimals)
{
    return kgPrintf("%.*f %.*f %.*f\n", decimals, double(v[0]), decimals, double(v[1]), decimals, double(v[2]));
}

QString writerCodes(const float* v, double scale, bool singlePrecision, int maximum)
{
    int codes[3];
    for (int k = 0; k < 3; ++k) {
        const double scaled = singlePrecision ? double(v[k] * float(scale)) : double(v[k]) * scale;
        codes[k] = std::isnan(scaled) ? 0 : int(std::min(std::max(scaled, 0.0), double(maximum)));
    }
    return QStringLiteral("%1 %2 %3\n").arg(codes[0]).arg(codes[1]).arg(codes[2]);
}

TEST(KGLUTWriter, EveryFormatByteForByte)
{
    PinnedClock clock;
    const QString s = clock.stamp();
    QString nucodaShaper;
    for (int i = 0; i < 4096; ++i) {
        const double v = 16.99999 * (double(i) / 4095.0);
        nucodaShaper += kgPrintf("%.6f %.6f %.6f\n", v, v, v);
    }
    QStringList spacing;
    for (int i = 0; i < 32; ++i)
        spacing << QString::number(33 * i);
    struct Case
    {
        const char* className;
        int size;
        QString header;
        QString footer;
        bool redFastest;
        std::function<QString(const float*)> line;
    };
    const QList<Case> cases = {
        {"KGIridasCubeLUT",
         33,
         QStringLiteral("# iridas cube\n# created by Vellicor %1\n\nLUT_3D_SIZE 33\n").arg(s),
         {},
         true,
         [](const float* v) { return writerFloats(v, 6); }},
        {"KGIridasCubeLUT",
         32,
         QStringLiteral("# iridas cube\n# created by Vellicor %1\n\nLUT_3D_SIZE 32\n").arg(s),
         {},
         true,
         [](const float* v) { return writerFloats(v, 6); }},
        {"KGScratch3dlLUT",
         32,
         QStringLiteral("#\n# SCRATCH 3D LUT.\n# This is an approximation to the color-transform and/or 3D LUT # Dimension "
                        "32x32x32 (10 bits)\n# First line specified the sample spacing\n# lutname LUT by Vellicor %1\n%2\n")
             .arg(s, spacing.join(QLatin1Char(' '))),
         {},
         false,
         [](const float* v) { return writerCodes(v, 1023.0, false, 1023); }},
        {"KGFilmlightCubeLUT",
         32,
         QStringLiteral("# Truelight Cube v2.0\n# iDims     3\n# oDims     3\n# width     32 32 32\n\n# Cube\n"),
         {},
         true,
         [](const float* v) { return writerFloats(v, 6); }},
        {"KGHDLinkCubeLUT",
         17,
         QStringLiteral("# HDLINK 3D LOOKUP TABLE\n# created by Vellicor %1\n\nLUT_3D_SIZE\t17\n\n").arg(s),
         {},
         true,
         [](const float* v) { return writerFloats(v, 4); }},
        {"KGLustreLutLUT", 33, QStringLiteral("# lustre lut\n# created by Vellicor %1\n\n3DMESH\nMesh 5 12\n\n").arg(s),
         QStringLiteral("\n#Tokens required by applications - do not edit\nLUT8\ngamma 1.0\n"), false,
         [](const float* v) { return writerCodes(v, 4095.0, true, 4095); }},
        {"KGResolveDatLUT",
         17,
         QStringLiteral("# resolve dat\n# created by Vellicor %1\n\n3DLUTSIZE 17\n\n").arg(s),
         {},
         false,
         [](const float* v) { return writerFloats(v, 5); }},
        {"KGNucodaCMSLUT",
         17,
         QStringLiteral("NUCODA_3D_CUBE 1\n\nTITLE \"Untitled\"\n\nLUT_1D_SIZE 4096\nLUT_3D_SIZE 17\n\n") + nucodaShaper +
             QStringLiteral("\n"),
         {},
         true,
         [](const float* v) { return writerFloats(v, 6); }},
        {"KGVZT3DMeshLUT", 17, QString(), {}, false, [](const float* v) { return writerFloats(v, 6); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.className) + " " + std::to_string(c.size));
        const QByteArray lattice = kgLattice(c.size, writerColour);
        auto lut = KGLUTFormatRegistry::formatNamed(QString::fromLatin1(c.className))->create();
        ASSERT_TRUE(lut->initWithLutData(lattice, quint64(c.size)));
        const QString written = lut->lutString();
        const QString expected = c.header + writerEntries(lattice, c.size, c.redFastest, c.line) + c.footer;
        EXPECT_EQ(written.size(), expected.size());
        const QStringList writtenLines = written.split(QLatin1Char('\n')), expectedLines = expected.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < std::min(writtenLines.size(), expectedLines.size()); ++i)
            if (writtenLines[i] != expectedLines[i]) {
                ADD_FAILURE() << "line " << i + 1 << ": " << writtenLines[i].toStdString() << " instead of "
                              << expectedLines[i].toStdString();
                break;
            }
        EXPECT_EQ(written.count(QLatin1Char('\n')) - c.header.count(QLatin1Char('\n')) - c.footer.count(QLatin1Char('\n')),
                  c.size * c.size * c.size);
    }
}

TEST(KGLUTWriter, HDLinkAndNucodaLayout)
{
    PinnedClock clock;
    KGHDLinkCubeLUT hdlink;
    ASSERT_TRUE(hdlink.initWithLutData(kgIdentityLattice(17), 17));
    const QStringList lines = hdlink.lutString().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4 + 1 + 4913 + 1);
    EXPECT_EQ(lines[3], QStringLiteral("LUT_3D_SIZE\t17"));
    EXPECT_EQ(lines[4], QString());
    EXPECT_EQ(lines[5], QStringLiteral("0.0000 0.0000 0.0000"));
    EXPECT_EQ(lines[6], QStringLiteral("0.0625 0.0000 0.0000"));
    EXPECT_EQ(lines[5 + 4912], QStringLiteral("1.0000 1.0000 1.0000"));

    KGNucodaCMSLUT nucoda;
    ASSERT_TRUE(nucoda.initWithLutData(kgIdentityLattice(17), 17));
    nucoda.setName(QStringLiteral("look"));
    const QStringList n = nucoda.lutString().split(QLatin1Char('\n'));
    EXPECT_EQ(n[2], QStringLiteral("TITLE \"look\""));
    EXPECT_EQ(n[4], QStringLiteral("LUT_1D_SIZE 4096"));
    EXPECT_EQ(n[7], QStringLiteral("0.000000 0.000000 0.000000"));
    EXPECT_EQ(n[7 + 4095], QStringLiteral("16.999990 16.999990 16.999990"));
    EXPECT_EQ(n[7 + 4096], QString());
    EXPECT_EQ(n[7 + 4097], QStringLiteral("0.000000 0.000000 0.000000"));
    EXPECT_EQ(n[7 + 4098], QStringLiteral("0.062500 0.000000 0.000000"));
    EXPECT_EQ(n.size(), 7 + 4097 + 4913 + 1);
}

TEST(KGLUTWriter, NonFiniteEntries)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* className;
        int size;
        bool writes;
        const char* firstLine; // of the entries, with entry 0 = (NaN, inf, −inf)
    };
    for (const Case c : {Case{"KGIridasCubeLUT", 32, false, nullptr}, Case{"KGResolveDatLUT", 17, false, nullptr},
                         Case{"KGVZT3DMeshLUT", 17, false, nullptr}, Case{"KGScratch3dlLUT", 32, true, "0 1023 0"},
                         Case{"KGLustreLutLUT", 33, true, "0 4095 0"}}) {
        SCOPED_TRACE(c.className);
        QByteArray lattice = kgIdentityLattice(c.size);
        auto* e = reinterpret_cast<float*>(lattice.data());
        e[0] = nan;
        e[1] = inf;
        e[2] = -inf;
        auto lut = KGLUTFormatRegistry::formatNamed(QString::fromLatin1(c.className))->create();
        ASSERT_TRUE(lut->initWithLutData(lattice, quint64(c.size)));
        KGScopedTestLog log;
        const QString text = lut->lutString();
        if (!c.writes) {
            EXPECT_TRUE(text.isNull());
            EXPECT_TRUE(log->itemContaining(QStringLiteral("lut entry 0 is not a finite colour")));
            continue;
        }
        EXPECT_TRUE(text.contains(QStringLiteral("\n%1\n").arg(QLatin1String(c.firstLine)))) << text.left(600).toStdString();
    }
}

TEST(KGLUTWriter, WrongDataOrSizeIsRefused)
{
    struct Case
    {
        const char* className;
        QByteArray data;
        quint64 size;
        const char* message;
    };
    const QList<Case> cases = {
        {"KGIridasCubeLUT", kgIdentityLattice(17), 17, "lut format KGIridasCubeLUT does not support size 17 (only 32, 33)"},
        {"KGHDLinkCubeLUT", kgIdentityLattice(17), 33, "initWithLutData got wrong size (33) or data (length 78608)"},
        {"KGVZT3DMeshLUT", QByteArray(), 0, "does not support size 0 (only 17)"},
    };
    for (const Case& c : cases) {
        KGScopedTestLog log;
        auto lut = KGLUTFormatRegistry::formatNamed(QString::fromLatin1(c.className))->create();
        EXPECT_FALSE(lut->initWithLutData(c.data, c.size)) << c.className;
        EXPECT_TRUE(log->itemContaining(QString::fromLatin1(c.message)))
            << log->messages().join(QLatin1Char('\n')).toStdString();
    }
}

} // namespace
