/*
 * Registers sample pages for the grading widgets: grade thumbnails of a drawn test card, and
 * lattice views in several states. Each entry hands the gallery a function that builds a new page
 * when called, so nothing is drawn or computed at registration. The lattice entries go through
 * latticePage, which applies the common settings and then a page's own set-up, with either a plain
 * lattice or the one from skewedLUTLattice. The evening page also swaps the process's clock for a
 * moment to run an animation without waiting.
 */
#include "grading/model/ui/KGGradingUIGallery.h"

#include "grading/model/KGGrade.h"
#include "grading/model/formats/lut/KGIridasCubeLUT.h"
#include "grading/model/lattice/KGCube.h"
#include "grading/model/ui/GlueOpenGLView.h"
#include "grading/model/ui/KGLatticeViewLayout.h"
#include "grading/model/ui/MyButton.h"
#include "platform/core/KPClock.h"
#include "platform/ui/KPGallery.h"
#include "utilities/colour/KUColorSpaceController.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace {

// A 1920 × 1080 test card: seven colour bars over a grey ramp and a black-to-white strip.
QImage gradingTestCard()
{
    // A QImage of this size starts with undefined pixels. The bars cover rows 0 … 719 and the ramp
    // rows 720 … 1079 over the full width, so none are left over.
    QImage card(1920, 1080, QImage::Format_RGB32);
    QPainter painter(&card);
    const QColor bars[7] = {QColor(191, 191, 191), QColor(191, 191, 0), QColor(0, 191, 191), QColor(0, 191, 0),
                            QColor(191, 0, 191),   QColor(191, 0, 0),   QColor(0, 0, 191)};
    // 1920 does not divide by 7, so each width is the difference of two rounded edges. The bars
    // are 274 or 275 pixels wide and meet without gaps, and the last one ends at 1920.
    for (int i = 0; i < 7; ++i)
        painter.fillRect(QRect(i * 1920 / 7, 0, (i + 1) * 1920 / 7 - i * 1920 / 7, 720), bars[i]);
    for (int x = 0; x < 1920; x += 40) {
        // The ramp has 48 steps of 40 pixels; the one at x = 960 gets 960 × 255 / 1919 = 127 in
        // whole numbers.
        const int level = x * 255 / 1919;
        painter.fillRect(QRect(x, 720, 40, 360), QColor(level, level, level));
    }
    return card;
}

QLabel* gradingCaption(QWidget* parent, const QString& text, int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->setGeometry(x, y, 180, 18);
    return label;
}

QWidget* gradeThumbnailPage()
{
    auto* page = new QWidget;
    // Without this a page placed inside another widget would not paint its own window colour. The
    // captions take their light text colour from the same palette, being children of the page.
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    palette.setColor(QPalette::WindowText, QColor(0xe0, 0xe0, 0xe0));
    page->setPalette(palette);
    const QImage card = gradingTestCard();
    const struct
    {
        bool highQuality;
        const char* caption;
    } variants[2] = {{false, "1920 × 1080"}, {true, "1920 × 1080, high quality"}};
    for (int i = 0; i < 2; ++i) {
        const int left = 20 + i * 200;
        auto* image = new QLabel(page);
        image->setObjectName(variants[i].highQuality ? QStringLiteral("highQualityThumbnail") : QStringLiteral("thumbnail"));
        image->setAlignment(Qt::AlignCenter);
        image->setPixmap(QPixmap::fromImage(KGGrade::thumbnailForImage(card, variants[i].highQuality)));
        image->setGeometry(left, 20, int(KGGrade::kThumbnailWidth), int(KGGrade::kThumbnailHeight));
        gradingCaption(page, QString::fromUtf8(variants[i].caption), left, 110);
    }
    return page;
}

// The lattice pages: the view as the pre/post-LUT panel sets it up (transparent background,
// lighter accelerations) on the panel's dark grey.
QWidget* latticePage(std::shared_ptr<KGCube> world, const std::function<void(GlueOpenGLView*, MyButton*)>& setUp = {})
{
    // Both pointers are filled in by kgNewLatticeView and used without a null test. The page is
    // returned without a parent set here, so the caller takes it over.
    GlueOpenGLView* view = nullptr;
    MyButton* button = nullptr;
    QWidget* page = kgNewLatticeView(&view, &button);
    page->setAutoFillBackground(true);
    QPalette palette = page->palette();
    palette.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    page->setPalette(palette);
    view->setActualWorld(std::move(world));
    view->setTransparentBackground(true);
    view->setLighterAcceleration(true);
    // Runs last, so a page can override the settings above, as the evening page does with the
    // transparent background.
    if (setUp)
        setUp(view, button);
    return page;
}

// A LUT whose three outputs each depend on all three inputs, unevenly.
std::shared_ptr<KGCube> skewedLUTLattice()
{
    // 17 steps per axis, four floats (16 bytes) per entry, blue fastest: r = 1, g = 0, b = 0 is
    // entry 289 and starts at float 1156. The loops write every entry, so the array can start
    // uninitialized.
    const int n = 17;
    QByteArray data(n * n * n * 16, Qt::Uninitialized);
    auto* e = reinterpret_cast<float*>(data.data());
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b) {
                const float R = float(r) / (n - 1), G = float(g) / (n - 1), B = float(b) / (n - 1);
                float* out = e + 4 * ((r * n + g) * n + b);
                // The weights keep each output within 0 … 1: white gives (1.0, 0.8, 1.0) and black
                // (0, 0.2, 0).
                out[0] = 0.6f * R + 0.3f * G * G + 0.1f * B;
                out[1] = 0.2f + 0.5f * G * (1.0f - 0.4f * R) + 0.3f * B * B;
                out[2] = 0.8f * B * B + 0.15f * R + 0.05f * G;
                out[3] = 1.0f;
            }
    KGIridasCubeLUT lut;
    auto cube = KGCube::cubeWithSize(7, 0);
    // If the table is refused, the lattice is returned as cubeWithSize made it, so the page still
    // shows something.
    if (lut.initWithLutData(data, n))
        cube->setSerializedData(lut.lutDataForDisplay());
    return cube;
}

// Time that stands where it is set, so the evening mood can be walked through at once.
class GalleryClock final : public KPClock
{
public:
    // Only the reading of the time is replaced. Timers go on to the system clock, and cancel goes
    // there too because that is where the tickets come from.
    double now() const override { return mNow; }
    Ticket schedule(double seconds, bool repeats, Callback callback) override
    {
        return KPClock::system().schedule(seconds, repeats, std::move(callback));
    }
    void cancel(Ticket ticket) override { KPClock::system().cancel(ticket); }
    double mNow = 0;
};

} // namespace

void kgRegisterGradingUIGalleryPages(KPGallery& gallery)
{
    gallery.addPage({QStringLiteral("grading.grade-thumbnail"), QSize(420, 140),
                     QStringLiteral("a 1920 × 1080 test card as grade thumbnail, without and with the HQ indicator"),
                     gradeThumbnailPage});
    const QSize latticeSize(400, 300);
    gallery.addPage({QStringLiteral("grading.lattice.identity"), latticeSize,
                     QStringLiteral("a 7-point lattice at rest from the home view"),
                     [] { return latticePage(KGCube::cubeWithSize(7, 0)); }});
    gallery.addPage({QStringLiteral("grading.lattice.lut"), latticeSize,
                     QStringLiteral("the display lattice of a LUT that mixes its channels, the yellows around (0.85, 0.85, "
                                    "0.15) locked"),
                     [] {
                         auto cube = skewedLUTLattice();
                         cube->setModificationSensitivity(1.6f);
                         // Locked nodes are drawn with alpha 1 and the others with 0.081, so the
                         // locked group stands out as solid boxes.
                         cube->lockColor(KUColor(0.85, 0.85, 0.15, 1.0));
                         return latticePage(cube);
                     }});
    gallery.addPage({QStringLiteral("grading.lattice.disabled"), latticeSize,
                     QStringLiteral("the LUT's lattice with the view disabled: grey boxes and accelerations"), [] {
                         return latticePage(skewedLUTLattice(), [](GlueOpenGLView*, MyButton* b) { b->setEnabled(false); });
                     }});
    gallery.addPage({QStringLiteral("grading.lattice.black-white-axis"), latticeSize,
                     QStringLiteral("a 7-point lattice at rest seen along its black-white axis"), [] {
                         return latticePage(KGCube::cubeWithSize(7, 0),
                                            [](GlueOpenGLView*, MyButton* b) { b->setToBlackWhiteAxis(); });
                     }});
    gallery.addPage({QStringLiteral("grading.lattice.evening-fog"), latticeSize,
                     QStringLiteral("the LUT's lattice after the evening mood has run its 1.6 s, fog on, opaque background"),
                     [] {
                         return latticePage(skewedLUTLattice(), [](GlueOpenGLView* view, MyButton*) {
                             view->setTransparentBackground(false);
                             // Has to come before the mood: it sets mCubes, so the first paint
                             // does not call it again and wipe out the mood and fog set up here.
                             view->initCubeData();
                             GalleryClock clock;
                             KPClock* previous = KPClock::install(&clock);
                             // 0.0 starts the mood, 0.4 and 0.8 keep the background white, and 1.2
                             // (t = 0.75) sets it to 0.6 and the colour intensity to 0.65. 1.7 is
                             // past the 1.6 s, so it only marks the mood as finished and the
                             // values of 1.2 remain.
                             for (double t : {0.0, 0.4, 0.8, 1.2, 1.7}) {
                                 clock.mNow = t;
                                 view->startEveningMood();
                             }
                             // The clock lives on the stack, so the previous one has to be back in
                             // place before this function ends.
                             KPClock::install(previous);
                             // Started after the mood so that the fog takes over its final grey of
                             // 0.6.
                             view->startFog();
                         });
                     }});
    // Differs from the identity page only in the second argument of cubeWithSize, 1 in place of 0.
    gallery.addPage({QStringLiteral("grading.lattice.hsv"), latticeSize,
                     QStringLiteral("a 7-point HSV lattice at rest from the home view"),
                     [] { return latticePage(KGCube::cubeWithSize(7, 1)); }});
}
