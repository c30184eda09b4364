/*
 * Lays out styled text as one QTextLayout per paragraph and uses the result to measure, draw or
 * trace it. Each call on a styled text builds a temporary KPTextLayoutBuilder, whose constructor
 * does all the work in a fixed order: split into paragraphs, lay out lines from top to bottom,
 * then align them. Line positions already hold the paragraph's place in the whole text, so drawing
 * needs just one origin. Shadows are made by running a second builder over a recoloured copy of
 * the text and blurring its image. Plain strings take a shorter path through glyphRuns().
 */
#include "platform/ui/KPTextDrawing.h"

#include "platform/core/KPAttributedString.h"
#include "platform/ui/KPFonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr qreal kDefaultFontSize = 12;
// Lines of unbounded text are laid out in this width and never wrapped.
constexpr qreal kUnboundedWidth = 1e7;

QColor qColor(const KPColor& color)
{
    return QColor::fromRgbF(color.red, color.green, color.blue, color.alpha);
}

// Any other type gives a null image, which addParagraph() takes as a sign to treat the run as
// ordinary text.
QImage attachmentImage(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<QImage>())
        return value.value<QImage>();
    if (value.metaType() == QMetaType::fromType<QPixmap>())
        return value.value<QPixmap>().toImage();
    return {};
}

void appendGlyphRuns(QPainterPath& path, const QTextLayout& layout)
{
    for (const QGlyphRun& run : layout.glyphRuns())
        KPTextDrawing::appendGlyphRun(path, run, layout.position());
}

// An image and the character it stands on. The position stays valid because the attachment
// character is replaced one for one.
struct KPTextAttachment
{
    int position = 0; // in the paragraph
    QImage image;
    qreal baselineOffset = 0;
};

// One paragraph with its layout. It can be moved but not copied, as it owns the layout.
struct KPTextParagraph
{
    std::unique_ptr<QTextLayout> layout;
    std::vector<KPTextAttachment> attachments;
    KPParagraphStyle style;
    qsizetype start = 0; // in the whole text
    qreal top = 0;
    // The widest line's natural width, not the width available for wrapping.
    qreal width = 0;
    qreal height = 0;
};

// The char format of a run; shadows are drawn apart, attachments get their width as spacing.
QTextCharFormat charFormat(const KPTextAttributes& attributes, const QImage& attachment)
{
    QTextCharFormat format;
    QFont font = attributes.font ? KPTextDrawing::font(*attributes.font) : KPTextDrawing::defaultFont();
    if (!attachment.isNull()) {
        const qreal spaceWidth = QFontMetricsF(font).horizontalAdvance(QChar(0x00A0));
        // Letter spacing is added to the character's own advance, so the space's width is taken
        // off first. For an image 40 wide and a space of 4, the spacing is 36 and the character
        // takes up 40.
        font.setLetterSpacing(QFont::AbsoluteSpacing, attachment.width() - spaceWidth);
    }
    format.setFont(font, QTextCharFormat::FontPropertiesAll);
    if (attributes.foregroundColor)
        format.setForeground(qColor(*attributes.foregroundColor));
    if (attributes.backgroundColor)
        format.setBackground(qColor(*attributes.backgroundColor));
    return format;
}

// Holds the finished layout of one text at one width. The text is kept by reference and must
// outlive the builder.
class KPTextLayoutBuilder
{
public:
    KPTextLayoutBuilder(const KPAttributedString& text, qreal width) : mText(text), mWidth(width)
    {
        const QString& string = text.string();
        qsizetype start = 0;
        // Runs one step past the last character so that the end closes the final paragraph. An
        // empty text therefore has one empty paragraph, and "a\n" has two, the second of them
        // empty.
        for (qsizetype i = 0; i <= string.size(); ++i) {
            const bool end = i == string.size();
            const QChar c = end ? QChar() : string.at(i);
            if (!end && c != u'\n' && c != u'\r' && c != QChar(QChar::ParagraphSeparator))
                continue;
            addParagraph(start, i - start);
            // A carriage return and line feed count as one break. In "a\r\nb" the break at 1 skips
            // index 2, and the next paragraph starts at 3.
            if (!end && c == u'\r' && i + 1 < string.size() && string.at(i + 1) == u'\n')
                ++i;
            start = i + 1;
        }
        qreal top = 0;
        for (KPTextParagraph& paragraph : mParagraphs) {
            layOut(paragraph, top);
            top += paragraph.height;
            mSize.setWidth(std::max(mSize.width(), paragraph.width));
        }
        mSize.setHeight(top);
        // A separate pass, because unbounded text is aligned against the widest line of all
        // paragraphs, which is known only now.
        for (KPTextParagraph& paragraph : mParagraphs)
            align(paragraph);
    }

    QSizeF size() const { return mSize; }
    const std::vector<KPTextParagraph>& paragraphs() const { return mParagraphs; }
    // Also ends the recursion: drawShadows() draws a copy without shadows, so that inner draw()
    // does not come back here.
    bool hasShadows() const
    {
        return std::any_of(mText.runs().begin(), mText.runs().end(),
                           [](const KPAttributedString::Run& run) { return run.attributes.shadow.has_value(); });
    }

    void draw(QPainter& painter, const QPointF& origin) const
    {
        if (hasShadows())
            drawShadows(painter, origin);
        painter.save();
        // The layout uses the painter's pen for runs whose format sets no foreground.
        painter.setPen(Qt::black);
        for (const KPTextParagraph& paragraph : mParagraphs) {
            paragraph.layout->draw(&painter, origin);
            drawAttachments(painter, paragraph, origin);
        }
        painter.restore();
    }

    // Takes in glyph shapes only; attachment images, backgrounds and shadows add nothing to the
    // path.
    QPainterPath outline() const
    {
        QPainterPath path;
        for (const KPTextParagraph& paragraph : mParagraphs)
            appendGlyphRuns(path, *paragraph.layout);
        return path;
    }

private:
    void addParagraph(qsizetype start, qsizetype length)
    {
        KPTextParagraph paragraph;
        paragraph.start = start;
        QString string = mText.string().mid(start, length);
        QList<QTextLayout::FormatRange> formats;
        for (qsizetype i = 0; i < length;) {
            qsizetype location = 0, runLength = 0;
            const KPTextAttributes attributes = mText.attributesAt(start + i, &location, &runLength);
            // The attribute range is given in the whole text and is cut to this paragraph. For a
            // paragraph at 10 of length 5 and a run at 8 of length 12, the end is min(8 + 12 - 10,
            // 5) = 5.
            const qsizetype end = std::min(location + runLength - start, length);
            // The first character's paragraph style counts for the whole paragraph; styles on
            // later runs are ignored. An empty paragraph keeps the default style.
            if (i == 0 && attributes.paragraphStyle)
                paragraph.style = *attributes.paragraphStyle;
            const QImage image = attachmentImage(attributes.attachment);
            if (image.isNull()) {
                formats.append({int(i), int(end - i), charFormat(attributes, {})});
            } else {
                // Each attachment character becomes a no-break space as wide as its image.
                for (qsizetype j = i; j < end; ++j) {
                    // Ordinary characters in a run that carries an attachment remain text and get
                    // no image.
                    if (string.at(j) != QChar(KPAttributedString::kAttachmentCharacter)) {
                        formats.append({int(j), 1, charFormat(attributes, {})});
                        continue;
                    }
                    string[j] = QChar(0x00A0);
                    formats.append({int(j), 1, charFormat(attributes, image)});
                    paragraph.attachments.push_back({int(j), image, attributes.baselineOffset.value_or(0)});
                }
            }
            i = end;
        }
        // An empty paragraph has no run of its own, so the attributes come from the character
        // before it, the break that opened it. At the start of the text the index stays at 0.
        if (length == 0) {
            const KPTextAttributes attributes = mText.attributesAt(std::max<qsizetype>(start - 1, 0));
            formats.append({0, 0, charFormat(attributes, {})});
        }
        paragraph.layout = std::make_unique<QTextLayout>(string, KPTextDrawing::defaultFont());
        paragraph.layout->setFormats(formats);
        QTextOption option;
        using Mode = KPParagraphStyle::LineBreakMode;
        // Without a width nothing wraps, whatever the style says. The modes not named here also
        // stay on one line, which may then run past the width.
        switch (mWidth > 0 ? paragraph.style.lineBreakMode : Mode::Clipping) {
        case Mode::WordWrapping:
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            break;
        case Mode::CharWrapping:
            option.setWrapMode(QTextOption::WrapAnywhere);
            break;
        default:
            option.setWrapMode(QTextOption::NoWrap);
            break;
        }
        if (paragraph.style.alignment == KPParagraphStyle::Alignment::Justified)
            option.setAlignment(Qt::AlignJustify);
        if (!paragraph.style.tabStops.isEmpty()) {
            QList<QTextOption::Tab> tabs;
            for (double stop : paragraph.style.tabStops)
                tabs.append(QTextOption::Tab(stop, QTextOption::LeftTab));
            option.setTabs(tabs);
        }
        // The formats and the option have to be in place before layOut() begins, since they decide
        // where lines break.
        paragraph.layout->setTextOption(option);
        mParagraphs.push_back(std::move(paragraph));
    }

    // Stacks the lines from the given top and adds up the paragraph's height. The alignment pass
    // later changes only their x.
    void layOut(KPTextParagraph& paragraph, qreal top)
    {
        QTextLayout& layout = *paragraph.layout;
        paragraph.top = top;
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // Setting the width is what fills the line, so its ascent, descent and text range may
            // be read only after this.
            line.setLineWidth(mWidth > 0 ? mWidth : kUnboundedWidth);
            qreal ascent = line.ascent();
            qreal descent = line.descent();
            const int from = line.textStart();
            const int to = from + line.textLength();
            // Images on this line can make it taller. With ascent 10, descent 3 and an image 20
            // high at offset -4, the ascent becomes 16 and the descent 4, so the line takes 20.
            for (const KPTextAttachment& attachment : paragraph.attachments) {
                if (attachment.position < from || attachment.position >= to)
                    continue;
                ascent = std::max(ascent, attachment.image.height() + attachment.baselineOffset);
                descent = std::max(descent, -attachment.baselineOffset);
            }
            // A line is placed by its top, not its baseline. In that example it moves down by 16 -
            // 10 = 6, which puts the baseline 16 below the start of the line's space.
            line.setPosition(QPointF(0, top + y + ascent - line.ascent()));
            y += ascent + descent;
            paragraph.width = std::max(paragraph.width, line.naturalTextWidth());
        }
        layout.endLayout();
        paragraph.height = y;
    }

    // Lines move by the slack of the text's width; justified lines are spread by the layout.
    void align(KPTextParagraph& paragraph)
    {
        using Alignment = KPParagraphStyle::Alignment;
        const qreal box = mWidth > 0 ? mWidth : mSize.width();
        const Alignment alignment = paragraph.style.alignment;
        if (alignment != Alignment::Right && alignment != Alignment::Center)
            return;
        QTextLayout& layout = *paragraph.layout;
        for (int i = 0; i < layout.lineCount(); ++i) {
            QTextLine line = layout.lineAt(i);
            // With a box of 100 and a line of 60 the slack is 40: right alignment moves the line
            // by 40, centring by 20. A line wider than the box stays at the left edge.
            const qreal slack = std::max<qreal>(0, box - line.naturalTextWidth());
            line.setPosition(QPointF(alignment == Alignment::Right ? slack : slack / 2, line.position().y()));
        }
    }

    void drawAttachments(QPainter& painter, const KPTextParagraph& paragraph, const QPointF& origin) const
    {
        const QTextLayout& layout = *paragraph.layout;
        for (const KPTextAttachment& attachment : paragraph.attachments) {
            const QTextLine line = layout.lineForTextPosition(attachment.position);
            if (!line.isValid())
                continue;
            // Read from the aligned line, so the image follows its text when that is centred or
            // set right.
            const qreal x = line.cursorToX(attachment.position);
            const qreal baseline = line.y() + line.ascent();
            // The image's bottom edge sits the offset above the baseline. With baseline 16, offset
            // -4 and height 20 the top is 16 + 4 - 20 = 0, the room layOut() made for it.
            painter.drawImage(origin + QPointF(x, baseline - attachment.baselineOffset - attachment.image.height()),
                              attachment.image);
        }
    }

    // Each shadow: the text of its runs in the shadow colour, blurred, drawn at its offset.
    void drawShadows(QPainter& painter, const QPointF& origin) const
    {
        // Runs with equal shadows share one entry, so they are drawn and blurred together in one
        // image.
        QList<KPTextShadow> shadows;
        for (const KPAttributedString::Run& run : mText.runs())
            if (run.attributes.shadow && !shadows.contains(*run.attributes.shadow))
                shadows.append(*run.attributes.shadow);
        for (const KPTextShadow& shadow : shadows) {
            KPAttributedString shadowText(mText.string());
            for (const KPAttributedString::Run& run : mText.runs()) {
                KPTextAttributes attributes = run.attributes;
                attributes.shadow.reset();
                attributes.backgroundColor.reset();
                // The text of other runs is made transparent rather than removed, so it still
                // takes up its room and the shadowed text stays in place.
                attributes.foregroundColor = run.attributes.shadow == shadow ? shadow.color : KPColor{0, 0, 0, 0};
                if (attributes.attachment.isValid() && run.attributes.shadow != shadow)
                    attributes.attachment = QVariant();
                shadowText.setAttributes(run.location, run.length, attributes);
            }
            // Leaves space around the text for the blur to spread into. The text is drawn this far
            // inside the image, and the final drawImage() takes the same distance off again.
            const int margin = int(std::ceil(shadow.blurRadius)) + 1;
            const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1;
            // The image is sized in device pixels. A text of 100 by 20 with margin 5 at scale 2
            // needs (100 + 11) * 2 by (20 + 11) * 2, or 222 by 62.
            QImage image((mSize.toSize() + QSize(2 * margin + 1, 2 * margin + 1)) * scale,
                         QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(scale);
            image.fill(Qt::transparent);
            {
                // The inner scope ends this painter before blur() changes the image's pixels
                // directly.
                QPainter shadowPainter(&image);
                KPTextLayoutBuilder(shadowText, mWidth).draw(shadowPainter, QPointF(margin, margin));
            }
            // Blurring works on device pixels, so the radius is scaled like the image.
            blur(image, shadow.blurRadius * scale);
            painter.drawImage(origin + QPointF(shadow.offsetX - margin, -shadow.offsetY - margin), image);
        }
    }

    // Three box passes each way come close to the platform's Gaussian of that radius.
    static void blur(QImage& image, qreal radius)
    {
        // The reach of the window to each side. A radius of 5 gives 3, so 7 pixels are averaged; a
        // radius below 1 gives 0 and leaves the image as it is.
        const int box = int(std::lround(radius / 2));
        if (box <= 0)
            return;
        const int width = image.width();
        const int height = image.height();
        // Holds a copy of the row or column being worked on, because results are written in place
        // and later pixels still need the old neighbours. Both directions share it, hence the
        // longer side.
        std::vector<QRgb> line(size_t(std::max(width, height)));
        // The pixel function maps (line, index) to an address, so the same code serves rows and
        // columns. Colours can be averaged apart from alpha because the format is premultiplied.
        auto pass = [&](int count, int length, auto pixel) {
            for (int n = 0; n < count; ++n) {
                for (int i = 0; i < length; ++i)
                    line[size_t(i)] = *pixel(n, i);
                for (int i = 0; i < length; ++i) {
                    int sum[4] = {0, 0, 0, 0};
                    for (int k = std::max(0, i - box); k <= std::min(length - 1, i + box); ++k) {
                        const QRgb p = line[size_t(k)];
                        sum[0] += qAlpha(p);
                        sum[1] += qRed(p);
                        sum[2] += qGreen(p);
                        sum[3] += qBlue(p);
                    }
                    // The divisor stays the same where the window is cut off. With box 2, the
                    // first pixel of an opaque row sums 3 of 5 places, so its alpha becomes 255 *
                    // 3 / 5 = 153.
                    const int all = 2 * box + 1; // edges fade against the transparent margin
                    *pixel(n, i) = qRgba(sum[1] / all, sum[2] / all, sum[3] / all, sum[0] / all);
                }
            }
        };
        for (int round = 0; round < 3; ++round) {
            pass(height, width, [&](int y, int x) { return reinterpret_cast<QRgb*>(image.scanLine(y)) + x; });
            pass(width, height, [&](int x, int y) { return reinterpret_cast<QRgb*>(image.scanLine(y)) + x; });
        }
    }

    const KPAttributedString& mText;
    // Zero or less means unbounded.
    qreal mWidth;
    std::vector<KPTextParagraph> mParagraphs;
    QSizeF mSize;
};

} // namespace

QFont KPTextDrawing::defaultFont()
{
    return KPFonts::systemFont(kDefaultFontSize);
}

QFont KPTextDrawing::font(const KPTextFont& textFont)
{
    const qreal size = textFont.size > 0 ? textFont.size : kDefaultFontSize;
    QFont font;
    if (textFont.name.isEmpty()) {
        font = KPFonts::systemFont(size);
    } else if (const std::optional<QFont> named = KPFonts::fontNamed(textFont.name, size)) {
        font = *named;
    } else {
        font = QFont(textFont.name);
        font.setPointSizeF(size);
    }
    // The traits are only ever added: a named font that is already bold stays bold when the flag
    // is off.
    if (textFont.bold)
        font.setBold(true);
    if (textFont.italic)
        font.setItalic(true);
    return font;
}

// Nothing is cached, so measuring and then drawing lays the text out twice.
QSizeF KPTextDrawing::size(const KPAttributedString& text, qreal width)
{
    return KPTextLayoutBuilder(text, width).size();
}

void KPTextDrawing::draw(QPainter& painter, const KPAttributedString& text, const QPointF& point)
{
    KPTextLayoutBuilder(text, 0).draw(painter, point);
}

void KPTextDrawing::draw(QPainter& painter, const KPAttributedString& text, const QRectF& rect)
{
    painter.save();
    // Intersecting keeps any clip the caller has set. The rectangle's height does not affect the
    // layout; lines below its bottom edge are just cut off.
    painter.setClipRect(rect, Qt::IntersectClip);
    KPTextLayoutBuilder(text, rect.width()).draw(painter, rect.topLeft());
    painter.restore();
}

QPainterPath KPTextDrawing::outline(const KPAttributedString& text, qreal width)
{
    return KPTextLayoutBuilder(text, width).outline();
}

// The text is not split into paragraphs here, unlike styled text.
QList<QGlyphRun> KPTextDrawing::glyphRuns(const QString& text, const QFont& font)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(kUnboundedWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return layout.glyphRuns();
}

void KPTextDrawing::appendGlyphRun(QPainterPath& path, const QGlyphRun& run, const QPointF& offset)
{
    const QRawFont font = run.rawFont();
    const QList<quint32> glyphs = run.glyphIndexes();
    const QList<QPointF> positions = run.positions();
    // Glyph shapes are relative to their own origin on the baseline, so each is moved to its
    // position in the layout plus the offset: (12, 10) with offset (0, 5) lands at (12, 15).
    for (qsizetype i = 0; i < glyphs.size(); ++i)
        path.addPath(font.pathForGlyph(glyphs[i]).translated(positions[i] + offset));
}

QPainterPath KPTextDrawing::outline(const QString& text, const QFont& font)
{
    QPainterPath path;
    for (const QGlyphRun& run : glyphRuns(text, font))
        appendGlyphRun(path, run, QPointF(0, 0));
    return path;
}
