/*
 * Paints every picture the skins need from a window's description: the state pictures of each
 * window, its background without controls, its shape mask, the arrow sheet, the lighting panel's
 * stand-alone bitmaps and the logo's mask. A window picture is built in layers. PaintFurniture
 * lays down the static parts of the window. Then each element whose picture sets meet the
 * requested set goes to PaintElement, which routes on its Look to a painter such as PaintKeyCap or
 * PaintPlate and passes the picture's State on. All painters share DrawGlyph for icons, DrawText
 * and Font for text, and the fixed colour constants below. LogoPath is shared by the painted logo
 * and its mask.
 */
#include "skingen/SkinPainter.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdint>

namespace keyvane::skingen {
namespace {

// Dark graphite with one accent: the orange the program also uses for button texts under the mouse.
const QColor kWindowTop(0x25, 0x27, 0x2c);
const QColor kWindowBottom(0x16, 0x17, 0x1a);
const QColor kCard(0x1c, 0x1e, 0x22);
const QColor kCardEdge(0x30, 0x33, 0x39);
const QColor kRule(0x2c, 0x2f, 0x35);
const QColor kCapTop(0x3d, 0x41, 0x48);
const QColor kCapBottom(0x2d, 0x30, 0x36);
const QColor kSkirt(0x1d, 0x1f, 0x23);
const QColor kCapEdge(0x12, 0x13, 0x16);
const QColor kLegend(0xec, 0xee, 0xf1);
const QColor kLegendDim(0x8d, 0x93, 0x9b);
const QColor kAccent(0xff, 0x82, 0x00);
const QColor kAccentLight(0xff, 0xb0, 0x4a);
const QColor kAccentDark(0xb8, 0x55, 0x00);
const QColor kPlateTop(0x38, 0x3b, 0x42);
const QColor kPlateBottom(0x2a, 0x2d, 0x32);
const QColor kPlateEdge(0x47, 0x4b, 0x53);

constexpr int kWindowRadius = 14;
const char* const kFontFamily = "DejaVu Sans";
const char* const kCondensedFontFamily = "DejaVu Sans Condensed"; // the longer legends of 1u keys

// Returns a copy of the colour with the given alpha (0..255); used for glows and for gradient ends
// that fade to nothing.
QColor WithAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// pixelSize is rounded to whole pixels with a floor of 1, so fractional sizes from the shrinking
// loop in PaintKeyCap (9.5 becomes 10) work and tiny glyph sizes never reach 0. condensed picks
// the narrower family.
QFont Font(qreal pixelSize, bool bold = true, bool condensed = false)
{
    QFont f(QString::fromLatin1(condensed ? kCondensedFontFamily : kFontFamily));
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    f.setBold(bold);
    f.setHintingPreference(QFont::PreferFullHinting);
    return f;
}

// Pictures are opaque 32-bit RGB with no alpha channel; fill is what shows wherever nothing is
// painted: black by default, white for the masks, the card colour for lighting bitmaps.
QImage NewImage(QSize size, QColor fill = Qt::black)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    return image;
}

// ---- glyphs ----------------------------------------------------------------------------------------------------

void DrawText(QPainter& p, const QRectF& box, const QString& text, const QFont& font, QColor colour,
              int flags = Qt::AlignCenter)
{
    // Font and pen stay set on the painter afterwards; callers that draw more set their own.
    p.setFont(font);
    p.setPen(colour);
    p.drawText(box, flags, text);
}

// Fills a triangle with its tip at `tip`, pointing along angleDegrees (0 = right, 90 = down, since
// y grows downwards). back runs `size` px behind the tip and side spreads the base 0.7·size to
// each side; for 90° back is (0, −size), so the base lies above the tip. It fills with the current
// pen colour and leaves the brush at NoBrush, not at the caller's brush.
void DrawArrowHead(QPainter& p, QPointF tip, qreal size, qreal angleDegrees)
{
    const qreal a = angleDegrees * M_PI / 180.0;
    const QPointF back(-std::cos(a) * size, -std::sin(a) * size);
    const QPointF side(-std::sin(a) * size * 0.7, std::cos(a) * size * 0.7);
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip + back + side);
    head.lineTo(tip + back - side);
    head.closeSubpath();
    p.setBrush(p.pen().color());
    p.drawPath(head);
    p.setBrush(Qt::NoBrush);
}

// Draws a glyph centred in `box` (a square is used) with strokes in `colour`.
void DrawGlyph(QPainter& p, Glyph glyph, const QRectF& area, QColor colour)
{
    // s is the shorter side and b the centred s×s square, so a glyph keeps its proportions in a
    // wide or tall box.
    const qreal s = std::min(area.width(), area.height());
    const QRectF b(area.center().x() - s / 2, area.center().y() - s / 2, s, s);
    // Maps fractions of the square to pixels: at(0.5, 0.5) is its centre and at(0, 0) its top-left
    // corner.
    const auto at = [&b](qreal x, qreal y) { return QPointF(b.left() + x * b.width(), b.top() + y * b.height()); };
    // save/restore keeps the pen, brush and hints of the cases below from leaking to the caller;
    // several cases change the brush.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The stroke scales with the glyph (s/11) but is never thinner than 1.4 px: s = 22 gives 2.0,
    // s = 11 hits the 1.4 floor.
    QPen pen(colour, std::max(1.4, s / 11.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::None:
        break;
    case Glyph::Close:
    case Glyph::Cross:
        p.drawLine(at(0.28, 0.28), at(0.72, 0.72));
        p.drawLine(at(0.72, 0.28), at(0.28, 0.72));
        break;
    case Glyph::Minimise:
        p.drawLine(at(0.28, 0.62), at(0.72, 0.62));
        break;
    case Glyph::Menu:
        for (qreal y : {0.32, 0.5, 0.68})
            p.drawLine(at(0.26, y), at(0.74, y));
        break;
    case Glyph::Help:
        // Help, CapsLock, ScrollLock and Bank are text glyphs, sized from s like the drawn ones.
        DrawText(p, b, QStringLiteral("?"), Font(s * 0.62), colour);
        break;
    case Glyph::ChevronLeft: {
        QPainterPath path(at(0.6, 0.26));
        path.lineTo(at(0.36, 0.5));
        path.lineTo(at(0.6, 0.74));
        p.drawPath(path);
        break;
    }
    case Glyph::ChevronRight: {
        QPainterPath path(at(0.4, 0.26));
        path.lineTo(at(0.64, 0.5));
        path.lineTo(at(0.4, 0.74));
        p.drawPath(path);
        break;
    }
    case Glyph::Plus:
        p.drawLine(at(0.26, 0.5), at(0.74, 0.5));
        p.drawLine(at(0.5, 0.26), at(0.5, 0.74));
        break;
    case Glyph::Minus:
        p.drawLine(at(0.28, 0.5), at(0.72, 0.5));
        break;
    case Glyph::Folder: {
        QPainterPath path(at(0.2, 0.3));
        path.lineTo(at(0.42, 0.3));
        path.lineTo(at(0.48, 0.38));
        path.lineTo(at(0.8, 0.38));
        path.lineTo(at(0.8, 0.74));
        path.lineTo(at(0.2, 0.74));
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case Glyph::Trash:
        p.drawLine(at(0.24, 0.3), at(0.76, 0.3));
        p.drawLine(at(0.42, 0.3), at(0.44, 0.22));
        p.drawLine(at(0.44, 0.22), at(0.56, 0.22));
        p.drawLine(at(0.56, 0.22), at(0.58, 0.3));
        p.drawPolyline(QPolygonF({at(0.3, 0.34), at(0.34, 0.78), at(0.66, 0.78), at(0.7, 0.34)}));
        p.drawLine(at(0.45, 0.42), at(0.46, 0.7));
        p.drawLine(at(0.55, 0.42), at(0.54, 0.7));
        break;
    case Glyph::Check:
        p.drawPolyline(QPolygonF({at(0.25, 0.52), at(0.43, 0.7), at(0.76, 0.32)}));
        break;
    case Glyph::Apply: // send to the keyboard: arrow down onto a tray
        // The shaft stops at 0.6 and the head's tip lies at 0.64, so the filled head covers the
        // shaft's end.
        p.drawLine(at(0.5, 0.2), at(0.5, 0.6));
        DrawArrowHead(p, at(0.5, 0.64), s * 0.16, 90);
        p.drawPolyline(QPolygonF({at(0.22, 0.6), at(0.22, 0.78), at(0.78, 0.78), at(0.78, 0.6)}));
        break;
    case Glyph::Eraser: {
        // The eraser body is drawn in a frame moved to the square's centre and turned 35°
        // counter-clockwise; the inner restore returns to the square's frame before the baseline
        // is drawn.
        p.save();
        p.translate(b.center());
        p.rotate(-35);
        const QRectF body(-s * 0.3, -s * 0.14, s * 0.6, s * 0.28);
        p.drawRoundedRect(body, 2, 2);
        p.drawLine(QPointF(-s * 0.05, -s * 0.14), QPointF(-s * 0.05, s * 0.14));
        p.restore();
        p.drawLine(at(0.3, 0.82), at(0.78, 0.82));
        break;
    }
    case Glyph::Keyboard: {
        const QRectF kb(b.left() + s * 0.12, b.top() + s * 0.28, s * 0.76, s * 0.46);
        p.drawRoundedRect(kb, 2.5, 2.5);
        QPen dots = pen;
        dots.setWidthF(pen.widthF() * 1.1);
        p.setPen(dots);
        for (int i = 0; i < 5; ++i) {
            const qreal x = kb.left() + kb.width() * (0.17 + i * 0.165);
            p.drawPoint(QPointF(x, kb.top() + kb.height() * 0.3));
            p.drawPoint(QPointF(x, kb.top() + kb.height() * 0.55));
        }
        p.drawLine(QPointF(kb.left() + kb.width() * 0.3, kb.top() + kb.height() * 0.8),
                   QPointF(kb.left() + kb.width() * 0.7, kb.top() + kb.height() * 0.8));
        break;
    }
    case Glyph::Record:
        // Record is filled with its own fixed colour, whatever `colour` is.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xe8, 0x3a, 0x2f));
        p.drawEllipse(b.center(), s * 0.2, s * 0.2);
        break;
    case Glyph::Top:
    case Glyph::Bottom: {
        // The bar sits at the end the arrow points to (0.22 for Top, 0.78 for Bottom), and the
        // head's tip stops 0.08 short of it.
        const bool top = glyph == Glyph::Top;
        p.drawLine(at(0.26, top ? 0.22 : 0.78), at(0.74, top ? 0.22 : 0.78));
        p.drawLine(at(0.5, top ? 0.36 : 0.22), at(0.5, top ? 0.78 : 0.64));
        DrawArrowHead(p, at(0.5, top ? 0.3 : 0.7), s * 0.16, top ? -90 : 90);
        break;
    }
    case Glyph::Up:
    case Glyph::Down: {
        const bool up = glyph == Glyph::Up;
        p.drawLine(at(0.5, up ? 0.36 : 0.2), at(0.5, up ? 0.8 : 0.64));
        DrawArrowHead(p, at(0.5, up ? 0.22 : 0.78), s * 0.17, up ? -90 : 90);
        break;
    }
    case Glyph::Key:
        p.drawRoundedRect(QRectF(at(0.22, 0.22), at(0.78, 0.78)), s * 0.1, s * 0.1);
        p.drawRoundedRect(QRectF(at(0.32, 0.3), at(0.68, 0.62)), s * 0.06, s * 0.06);
        break;
    case Glyph::Macro: {
        for (qreal y : {0.3, 0.5, 0.7})
            p.drawLine(at(0.2, y), at(0.5, y));
        QPainterPath play(at(0.6, 0.32));
        play.lineTo(at(0.84, 0.5));
        play.lineTo(at(0.6, 0.68));
        play.closeSubpath();
        p.setBrush(colour);
        p.drawPath(play);
        break;
    }
    case Glyph::Note: {
        p.drawLine(at(0.42, 0.7), at(0.42, 0.22));
        p.drawLine(at(0.42, 0.22), at(0.72, 0.3));
        p.drawLine(at(0.72, 0.3), at(0.72, 0.62));
        p.setBrush(colour);
        p.drawEllipse(at(0.34, 0.72), s * 0.09, s * 0.07);
        p.drawEllipse(at(0.64, 0.64), s * 0.09, s * 0.07);
        break;
    }
    case Glyph::Function:
        p.drawRoundedRect(QRectF(at(0.16, 0.24), at(0.84, 0.76)), s * 0.1, s * 0.1);
        DrawText(p, QRectF(at(0.16, 0.24), at(0.84, 0.76)), QStringLiteral("Fn"), Font(s * 0.3), colour);
        break;
    case Glyph::Profiles:
        p.drawRoundedRect(QRectF(at(0.3, 0.2), at(0.8, 0.62)), 2, 2);
        p.drawPolyline(QPolygonF({at(0.22, 0.3), at(0.22, 0.72), at(0.7, 0.72)}));
        p.drawLine(at(0.4, 0.34), at(0.7, 0.34));
        p.drawLine(at(0.4, 0.46), at(0.62, 0.46));
        break;
    case Glyph::Reset: {
        const QRectF circle(at(0.24, 0.24), at(0.76, 0.76));
        // Qt arc angles are in sixteenths of a degree: the arc starts at 100° and sweeps 290°
        // counter-clockwise to 30°, leaving a gap at the upper right. The head sits at the arc's
        // start and points left.
        p.drawArc(circle, 100 * 16, 290 * 16);
        DrawArrowHead(p, at(0.44, 0.25), s * 0.14, 180);
        break;
    }
    case Glyph::CapsLock:
        DrawText(p, b, QStringLiteral("\u21EA"), Font(s * 0.55, false), colour);
        break;
    case Glyph::NumLock:
        p.drawRoundedRect(QRectF(at(0.28, 0.24), at(0.72, 0.76)), s * 0.08, s * 0.08);
        DrawText(p, QRectF(at(0.28, 0.24), at(0.72, 0.76)), QStringLiteral("1"), Font(s * 0.36), colour);
        break;
    case Glyph::ScrollLock:
        DrawText(p, b, QStringLiteral("\u21F3"), Font(s * 0.55, false), colour);
        break;
    case Glyph::Bank:
        // A thin space (U+2009) separates the two letters.
        DrawText(p, b, QStringLiteral("A\u2009B"), Font(s * 0.42), colour);
        break;
    }
    p.restore();
}

// ---- window furniture ------------------------------------------------------------------------------------------

QPainterPath WindowShape(QSize size)
{
    // The window's outline with kWindowRadius corners, filled by PaintMask.
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, size.width(), size.height()), kWindowRadius, kWindowRadius);
    return path;
}

// Fills the whole rectangle with a vertical gradient, then strokes a one-pixel rounded outline on
// half-pixel coordinates so the line lands on whole pixels. Its radius equals the one in
// WindowShape, so the outline follows the mask's edge.
void PaintWindowBase(QPainter& p, QSize size)
{
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, kWindowTop);
    g.setColorAt(1, kWindowBottom);
    p.fillRect(QRect(QPoint(0, 0), size), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x3a, 0x3d, 0x44), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), kWindowRadius, kWindowRadius);
}

// Draws a one-pixel rule across the window, 12 px in from each side. Over it goes a two-pixel
// accent stroke from accentFrom to accentTo that fades in, peaks 30% along and fades out; for
// 14..340 the peak is near x = 112.
void PaintTitleRule(QPainter& p, int y, int width, int accentFrom, int accentTo)
{
    p.fillRect(QRect(12, y, width - 24, 1), kRule);
    QLinearGradient g(accentFrom, 0, accentTo, 0);
    g.setColorAt(0, WithAlpha(kAccent, 0));
    g.setColorAt(0.3, kAccent);
    g.setColorAt(1, WithAlpha(kAccent, 0));
    p.fillRect(QRect(accentFrom, y, accentTo - accentFrom, 2), g);
}

// The half-pixel inset keeps the one-pixel edge inside r; save/restore keeps pen, brush and hint
// from leaking to the caller.
void PaintCard(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(kCardEdge, 1));
    p.setBrush(kCard);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.restore();
}

// A brushed, dark keyboard body: a soft vertical gradient, fine horizontal grain and a bright top edge.
void PaintKeyboardBody(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // shadow below the body
    for (int i = 6; i >= 1; --i) {
        // Six stacked translucent rounded rectangles, each 4 px lower than the body and i px
        // larger. Where they overlap their alpha of 14 adds up, so the shadow is darkest near the
        // body and fades outwards.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 14));
        p.drawRoundedRect(r.adjusted(-i, -i + 4, i, i + 4), 16 + i, 16 + i);
    }
    QPainterPath body;
    body.addRoundedRect(r, 16, 16);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0x34, 0x37, 0x3d));
    g.setColorAt(0.08, QColor(0x2b, 0x2e, 0x33));
    g.setColorAt(1, QColor(0x1d, 0x1f, 0x23));
    p.fillPath(body, g);
    // Clipping to the body keeps the grain streaks inside its rounded corners.
    p.setClipPath(body);
    // grain: deterministic pseudo-random streaks
    std::uint32_t seed = 0x9e3779b9u;
    // The fixed seed and a linear congruential step make the grain the same on every call. Every
    // picture of the main window therefore carries an identical body, and pieces cut from
    // different state pictures line up.
    for (int y = static_cast<int>(r.top()); y < r.bottom(); ++y) {
        seed = seed * 1664525u + 1013904223u;
        // The seed's top four bits give 0..15, so shade runs −8..7: 0..7 makes a faint white
        // streak with alpha 3..10, −1..−8 a faint black one with alpha 5..12.
        const int shade = static_cast<int>(seed >> 28) - 8;
        p.setPen(shade >= 0 ? QColor(255, 255, 255, 3 + shade) : QColor(0, 0, 0, 4 - shade));
        // Each streak starts 0..199 px in from the left and ends 0..199 px in from the right, from
        // other bits of the same seed; +0.5 centres the one-pixel line on its row.
        const qreal x0 = r.left() + (seed >> 8) % 200;
        p.drawLine(QPointF(x0, y + 0.5), QPointF(r.right() - (seed >> 16) % 200, y + 0.5));
    }
    p.setClipping(false);
    // Two outlines: a lighter one just inside the body and a dark one half a pixel outside it.
    p.setPen(QPen(QColor(0x4c, 0x50, 0x58), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    p.setPen(QPen(QColor(0x0e, 0x0f, 0x11), 1));
    p.drawRoundedRect(r.adjusted(-0.5, -0.5, 0.5, 0.5), 16.5, 16.5);
    p.restore();
}

// ---- controls --------------------------------------------------------------------------------------------------

struct CapShape {
    // The skirt is the cap's full outline, the face the smaller top drawn over it, and legendBox
    // the rectangle that legends, glyphs and marks are laid out in.
    QPainterPath skirt;
    QPainterPath face;
    QRectF legendBox;
};

// A closed outline through `corners` with every corner, outward or inward, rounded by `radius`.
QPainterPath RoundedOutline(const QPolygonF& corners, qreal radius)
{
    // Each corner becomes a quadratic curve between points on its two edges, each `radius` from
    // the corner but at most half the edge, so short edges still meet; lineTo draws the straight
    // run between curves. Corner (0,0) between (0,10) and (20,0) with radius 5 curves from (0,5)
    // to (5,0); with a first edge of 6 px the radius on that side shrinks to 3.
    QPainterPath path;
    const int n = static_cast<int>(corners.size());
    for (int i = 0; i < n; ++i) {
        const QPointF& prev = corners[(i + n - 1) % n];
        const QPointF& at = corners[i];
        const QPointF& next = corners[(i + 1) % n];
        const auto towards = [&at, radius](const QPointF& other) {
            const QPointF d = other - at;
            const qreal length = std::hypot(d.x(), d.y());
            return at + d * (std::min(radius, length / 2) / length);
        };
        if (i == 0)
            path.moveTo(towards(prev));
        else
            path.lineTo(towards(prev));
        path.quadTo(at, towards(next));
    }
    path.closeSubpath();
    return path;
}

// The outline of a cap made of a top row and a stem below it that share their right edge (the ISO Enter), each
// part first shrunk by the given margins.
QPolygonF InvertedL(const QRectF& top, const QRectF& stem, qreal left, qreal up, qreal right, qreal down)
{
    // Both parts are shrunk by the same margins, so their right edges stay aligned and t.topRight
    // to s.bottomRight is one straight edge.
    const QRectF t = top.adjusted(left, up, -right, -down);
    const QRectF s = stem.adjusted(left, up, -right, -down);
    // Six corners, clockwise: the top row's top edge, down the shared right side to the stem's
    // foot, up the stem's left side to the inner corner (stem left, top-row bottom), then along
    // the top row's underside to its bottom-left.
    return QPolygonF(
        {t.topLeft(), t.topRight(), s.bottomRight(), s.bottomLeft(), QPointF(s.left(), t.bottom()), t.bottomLeft()});
}

// Builds the cap's paths from the element's rectangle, or from its two cap parts for the ISO
// Enter. Pressing moves only the face and the legend box down by 2.5 px; the skirt stays put, so
// the cap looks sunk into it.
CapShape MakeCapShape(const Element& e, bool pressed)
{
    const qreal dy = pressed ? 2.5 : 0.0;
    const auto rounded = [](const QRectF& rect, qreal radius) {
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        return path;
    };
    CapShape shape;
    // Any cap list other than exactly two parts, an empty one included, uses e.rect.
    if (e.cap.size() != 2) {
        const QRectF r = QRectF(e.rect);
        // The face is inset 4 px at the sides, 2.5 px at the top and 6.5 px at the bottom, leaving
        // a deeper front skirt. A 40×40 cap at (0,0) gets a face from (4, 2.5) to (36, 33.5), or
        // from (4, 5) to (36, 36) when pressed.
        const QRectF faceRect = r.adjusted(4, 2.5 + dy, -4, -6.5 + dy);
        shape.skirt = rounded(r.adjusted(0.5, 0.5, -0.5, -0.5), 5);
        shape.face = rounded(faceRect, 4);
        shape.legendBox = faceRect;
        return shape;
    }
    // The two-row Enter: one skirt and one top face over both parts, with a rounded inner corner.
    const QRectF top = QRectF(e.cap[0]);
    const QRectF stem = QRectF(e.cap[1]);
    shape.skirt = RoundedOutline(InvertedL(top, stem, 0.5, 0.5, 0.5, 0.5), 5);
    shape.face = RoundedOutline(InvertedL(top.translated(0, dy), stem.translated(0, dy), 4, 2.5, 4, 6.5), 4);
    // The legend sits on the top row only, with the same insets as a one-part cap.
    shape.legendBox = top.adjusted(4, 2.5 + dy, -4, -6.5 + dy);
    return shape;
}

// Paints one key in a state. Over lights its edge, Down sinks the face, Colour0 and Colour1 show
// the light off and on, and Disable marks the key as assigned with accent legends and a bar.
// Layers go from back to front: glow, skirt, face, pressed shade, lit edges, legend, then dot or
// bar.
void PaintKeyCap(QPainter& p, const Element& e, State state)
{
    const bool pressed = state == State::Down;
    const CapShape shape = MakeCapShape(e, pressed);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // under-glow of a lit key
    if (state == State::Colour1) {
        // Four strokes from wide and faint to narrow and strong: i = 4 gives a 6 px pen at alpha
        // 30, i = 1 a 1.5 px pen at alpha 66, so the glow brightens towards the skirt's edge.
        for (int i = 4; i >= 1; --i) {
            p.setPen(QPen(WithAlpha(kAccent, 30 + 12 * (4 - i)), i * 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawPath(shape.skirt);
        }
    }
    // skirt
    QLinearGradient skirt(shape.skirt.boundingRect().topLeft(), shape.skirt.boundingRect().bottomLeft());
    skirt.setColorAt(0, QColor(0x2a, 0x2d, 0x32));
    skirt.setColorAt(1, kSkirt);
    p.setPen(QPen(kCapEdge, 1));
    p.setBrush(skirt);
    p.drawPath(shape.skirt);
    // top face
    const QRectF fr = shape.face.boundingRect();
    QLinearGradient face(fr.topLeft(), fr.bottomLeft());
    if (pressed) {
        face.setColorAt(0, QColor(0x2b, 0x2e, 0x33));
        face.setColorAt(1, QColor(0x25, 0x27, 0x2c));
    } else {
        face.setColorAt(0, kCapTop);
        face.setColorAt(1, kCapBottom);
    }
    p.setPen(QPen(pressed ? QColor(0x1a, 0x1b, 0x1f) : QColor(0x4a, 0x4e, 0x56), 1));
    p.setBrush(face);
    p.drawPath(shape.face);
    if (pressed) { // the skirt's rim casts a shadow onto the sunken face
        // Clipped to the face, a 7 px gradient from dark to clear shades the face's top under the
        // rim; after the restore the skirt gets a faint accent outline.
        p.save();
        p.setClipPath(shape.face);
        QLinearGradient shade(fr.topLeft(), fr.topLeft() + QPointF(0, 7));
        shade.setColorAt(0, QColor(0, 0, 0, 150));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(fr, shade);
        p.restore();
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(WithAlpha(kAccent, 110), 1));
        p.drawPath(shape.skirt);
    }

    // lit edge under the mouse
    if (state == State::Over) {
        // Under the mouse the skirt gets a wide faint accent stroke with a thin light one over it.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(WithAlpha(kAccent, 90), 3));
        p.drawPath(shape.skirt);
        p.setPen(QPen(kAccentLight, 1.3));
        p.drawPath(shape.skirt);
    }
    if (state == State::Colour1) {
        // A lit key keeps a strong accent outline over its glow.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(WithAlpha(kAccent, 200), 1.2));
        p.drawPath(shape.skirt);
    }

    // Legend colour by state; Normal keeps kLegend.
    QColor legend = kLegend;
    if (state == State::Colour0)
        legend = QColor(0x7a, 0x80, 0x88);
    else if (state == State::Colour1 || state == State::Disable)
        legend = kAccentLight;
    else if (state == State::Over)
        legend = QColor(0xff, 0xff, 0xff);
    else if (pressed)
        legend = QColor(0xc4, 0xc8, 0xce);

    const QRectF box = shape.legendBox;
    // A glyph wins over text. A two-legend key puts the shift legend (10 px, regular) in the upper
    // half and the main legend (12 px, bold) in the lower half; the halves overlap by 2 px.
    if (e.glyph != Glyph::None) {
        DrawGlyph(p, e.glyph, box.adjusted(2, 1, -2, -1), legend);
    } else if (!e.shiftLegend.isEmpty()) {
        const QRectF upper(box.left(), box.top() + 1, box.width(), box.height() / 2);
        const QRectF lower(box.left(), box.center().y() - 1, box.width(), box.height() / 2);
        QColor shiftColour = state == State::Colour0 ? QColor(0x5c, 0x61, 0x68) : kLegendDim;
        if (state == State::Colour1 || state == State::Disable)
            shiftColour = kAccent;
        DrawText(p, upper, e.shiftLegend, Font(10, false), shiftColour);
        DrawText(p, lower, e.legend, Font(12), legend);
    } else if (!e.legend.isEmpty()) {
        // word: two or more characters whose first two are letters ("Esc", "Home"); symbol: one
        // character that is neither letter nor digit and lies above U+2000, such as an arrow.
        const bool word = e.legend.size() > 1 && e.legend.at(0).isLetter() && e.legend.at(1).isLetter();
        const bool symbol =
            e.legend.size() == 1 && !e.legend.at(0).isLetterOrNumber() && e.legend.at(0).unicode() > 0x2000;
        // Base sizes: a word of more than three letters 10 px condensed, a shorter word 11, a
        // symbol 16 in regular weight, other text of more than two characters 11, anything else
        // ("A", "F1") 14.
        qreal size = 14;
        if (word)
            size = e.legend.size() > 3 ? 10 : 11;
        else if (symbol)
            size = 16;
        else if (e.legend.size() > 2)
            size = 11;
        // shrink a word until it fits the face with a little air on both sides
        QFont font = Font(size, !symbol, word && e.legend.size() > 3);
        // Shrinks in half-pixel steps, in the condensed family from the first step, until the text
        // fits the face's width or the size reaches 8; text still too wide at 8 is drawn at 8.
        while (size > 8 && QFontMetricsF(font).horizontalAdvance(e.legend) > box.width()) {
            size -= 0.5;
            font = Font(size, !symbol, true);
        }
        DrawText(p, box, e.legend, font, legend);
    }

    // light state dot in the colour pictures; the assigned mark in the disable picture
    if (state == State::Colour0 || state == State::Colour1) {
        // The dot sits 4 px inside the face's top-right corner: filled with the accent when lit,
        // an empty ring when dark.
        const QPointF dot(box.right() - 4, box.top() + 4);
        p.setPen(QPen(state == State::Colour1 ? kAccentLight : QColor(0x5c, 0x61, 0x68), 1));
        p.setBrush(state == State::Colour1 ? kAccent : QColor(Qt::transparent));
        p.drawEllipse(dot, 2.2, 2.2);
    } else if (state == State::Disable) {
        // The assigned bar is 2 px high, 3 px above the face's bottom and at most 18 px wide; a 32
        // px face gives min(9, 10.7) = 9, so an 18 px bar centred.
        const QRectF bar(box.center().x() - std::min(9.0, box.width() / 3), box.bottom() - 3,
                         2 * std::min(9.0, box.width() / 3), 2);
        p.fillRect(bar, kAccent);
    }
    p.restore();
}

// Push buttons and choice buttons: a plate with an optional glyph (at the left when the button is wide enough to
// carry the program's text too) and an optional legend.
void PaintPlate(QPainter& p, const Element& e, State state, bool chosenOnDisable, bool tab = false,
                bool withGlyph = true)
{
    // chosenOnDisable decides what the Disable picture means. A chosen button gets the accent
    // fill, light edge, dark ink and no highlight; otherwise the button is drawn as normal, with
    // grey ink, under a translucent dark veil. The half-pixel inset keeps the edge inside e.rect.
    const QRectF r = QRectF(e.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool pressed = state == State::Down;
    const bool chosen = state == State::Disable && chosenOnDisable;
    const bool dimmed = state == State::Disable && !chosenOnDisable;
    // Plates round by a third of their height, at most 7: a 24 px plate (23 after the inset) gets
    // 7, an 18 px one about 5.7; tabs always use 6.
    const qreal radius = tab ? 6 : std::min(7.0, r.height() / 3);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    QLinearGradient g(r.topLeft(), r.bottomLeft());
    if (chosen) {
        g.setColorAt(0, QColor(0xff, 0x93, 0x1f));
        g.setColorAt(1, QColor(0xc8, 0x5c, 0x00));
    } else if (pressed) {
        g.setColorAt(0, QColor(0x1f, 0x21, 0x25));
        g.setColorAt(1, QColor(0x29, 0x2b, 0x30));
    } else if (state == State::Over) {
        g.setColorAt(0, QColor(0x42, 0x45, 0x4d));
        g.setColorAt(1, QColor(0x31, 0x34, 0x3a));
    } else {
        g.setColorAt(0, kPlateTop);
        g.setColorAt(1, kPlateBottom);
    }
    QColor edge = kPlateEdge;
    if (state == State::Over)
        edge = kAccent;
    else if (chosen)
        edge = kAccentLight;
    else if (pressed)
        edge = QColor(0x16, 0x17, 0x1a);
    p.setPen(QPen(edge, state == State::Over ? 1.4 : 1));
    p.setBrush(g);
    p.drawRoundedRect(r, radius, radius);
    if (!pressed && !chosen) { // top highlight
        p.setPen(QPen(QColor(255, 255, 255, state == State::Over ? 40 : 22), 1));
        p.drawLine(QPointF(r.left() + radius, r.top() + 1.5), QPointF(r.right() - radius, r.top() + 1.5));
    }
    if (tab && pressed) { // the page shown: a lit edge and an accent underline
        p.setPen(QPen(kAccent, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, radius, radius);
        p.fillRect(QRectF(r.left() + 6, r.bottom() - 3.5, r.width() - 12, 3), kAccent);
    }

    QColor ink = state == State::Over ? QColor(0xff, 0xff, 0xff) : QColor(0xd8, 0xdb, 0xe0);
    if (chosen)
        ink = QColor(0x1a, 0x14, 0x0e);
    if (dimmed)
        ink = QColor(0x6a, 0x6e, 0x75);
    // Pressed content moves 1 px right and down, so the plate looks pushed in.
    const qreal shift = pressed ? 1 : 0;
    if (e.glyph != Glyph::None && withGlyph) {
        // The glyph goes to the left, 8 px in, when the plate is more than 2.2 times as wide as
        // high; otherwise it is centred. Its size is the height less 8, at most 18 at the left or
        // 22 centred: a 119×29 plate gets an 18 px glyph at the left.
        const bool left = r.width() > r.height() * 2.2;
        const qreal g2 = std::min(r.height() - 8, left ? 18.0 : 22.0);
        QRectF box = left ? QRectF(r.left() + 8, r.center().y() - g2 / 2, g2, g2)
                          : QRectF(r.center().x() - g2 / 2, r.center().y() - g2 / 2, g2, g2);
        QColor glyphInk = ink;
        if (e.glyph == Glyph::Close && state == State::Over)
            glyphInk = kAccentLight;
        DrawGlyph(p, e.glyph, box.translated(shift, shift), glyphInk);
    }
    // A legend is followed by a smaller " Hz" unit; both are measured together and centred as one
    // run. The baseline sits half a capital height below the centre, so the capitals are centred
    // vertically.
    if (!e.legend.isEmpty()) {
        const QRectF box = r.translated(shift, shift);
        QFont big = Font(13);
        QFont small = Font(9, false);
        const QFontMetricsF fb(big), fs(small);
        const QString unit = QStringLiteral(" Hz");
        const qreal total = fb.horizontalAdvance(e.legend) + fs.horizontalAdvance(unit);
        const qreal x = box.center().x() - total / 2;
        p.setFont(big);
        p.setPen(ink);
        const qreal baseline = box.center().y() + fb.capHeight() / 2;
        p.drawText(QPointF(x, baseline), e.legend);
        p.setFont(small);
        p.setPen(chosen ? ink : QColor(0x9a, 0xa0, 0xa8));
        p.drawText(QPointF(x + fb.horizontalAdvance(e.legend), baseline), unit);
    }
    // The veil goes on last so it dims plate, glyph and legend alike.
    if (dimmed) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x16, 0x17, 0x1a, 110));
        p.drawRoundedRect(r, radius, radius);
    }
    p.restore();
}

// Draws a lock indicator as its glyph plus a small lamp, lit (bright glyph, accent lamp with a 9
// px glow) only in the Over picture. A control more than 1.5 times as wide as high puts the glyph
// in its left 62% and the lamp 20% in from the right; otherwise the glyph takes the top 70% and
// the lamp sits 16% above the bottom.
void PaintLed(QPainter& p, const Element& e, State state)
{
    const bool lit = state == State::Over;
    const QRectF r = QRectF(e.rect);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const bool wide = r.width() > r.height() * 1.5;
    const QRectF glyphBox = wide ? QRectF(r.left(), r.top(), r.width() * 0.62, r.height())
                                 : QRectF(r.left(), r.top(), r.width(), r.height() * 0.7);
    const QPointF led = wide ? QPointF(r.right() - r.width() * 0.2, r.center().y())
                             : QPointF(r.center().x(), r.bottom() - r.height() * 0.16);
    DrawGlyph(p, e.glyph, glyphBox, lit ? QColor(0xf4, 0xf5, 0xf7) : kLegendDim);
    if (lit) {
        QRadialGradient glow(led, 9);
        glow.setColorAt(0, WithAlpha(kAccent, 170));
        glow.setColorAt(1, WithAlpha(kAccent, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(glow);
        p.drawEllipse(led, 9, 9);
    }
    p.setPen(QPen(lit ? kAccentLight : QColor(0x10, 0x11, 0x13), 1));
    p.setBrush(lit ? kAccent : QColor(0x3b, 0x2d, 0x20));
    p.drawEllipse(led, 3.2, 3.2);
    p.restore();
}

// Draws a pill-shaped two-way switch. The accent knob lies under "F" in every picture but Disable
// and under "D" in Disable; the letter under the knob gets dark ink, the other the dim legend
// colour. The 2.5 px top and bottom inset makes the pill thinner than the control.
void PaintFlipIndicator(QPainter& p, const Element& e, State state)
{
    const bool flipped = state == State::Disable;
    const QRectF r = QRectF(e.rect).adjusted(0.5, 2.5, -0.5, -2.5);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x12, 0x13, 0x16), 1));
    p.setBrush(QColor(0x1a, 0x1c, 0x20));
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    const QRectF left(r.left() + 2, r.top() + 2, r.width() / 2 - 2, r.height() - 4);
    const QRectF right(r.center().x(), r.top() + 2, r.width() / 2 - 2, r.height() - 4);
    const QRectF on = flipped ? right : left;
    QLinearGradient g(on.topLeft(), on.bottomLeft());
    g.setColorAt(0, QColor(0xff, 0x93, 0x1f));
    g.setColorAt(1, QColor(0xc8, 0x5c, 0x00));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(on, on.height() / 2, on.height() / 2);
    DrawText(p, left, QStringLiteral("F"), Font(11), flipped ? kLegendDim : QColor(0x1a, 0x14, 0x0e));
    DrawText(p, right, QStringLiteral("D"), Font(11), flipped ? QColor(0x1a, 0x14, 0x0e) : kLegendDim);
    p.restore();
}

// Fills a triangle centred in r. With w half the shorter side, the apex lies 0.45w from the centre
// and the w-wide base 0.35w on the other side. For an 18×24 cell w = 9, so an up triangle runs
// from 4.05 px above the centre to a 9 px base 3.15 px below it.
void PaintTriangle(QPainter& p, const QRectF& r, bool up, QColor colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = std::min(r.width(), r.height()) * 0.5;
    const QPointF c = r.center();
    QPainterPath t;
    if (up) {
        t.moveTo(c.x(), c.y() - w * 0.45);
        t.lineTo(c.x() + w / 2, c.y() + w * 0.35);
        t.lineTo(c.x() - w / 2, c.y() + w * 0.35);
    } else {
        t.moveTo(c.x(), c.y() + w * 0.45);
        t.lineTo(c.x() + w / 2, c.y() - w * 0.35);
        t.lineTo(c.x() - w / 2, c.y() - w * 0.35);
    }
    t.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(t);
    p.restore();
}

// Draws the brand text in 20 px bold with 2.5 px extra letter spacing, left-aligned and vertically
// centred; Over brightens it and Down or Disable darken it.
void PaintWordmark(QPainter& p, const Element& e, State state)
{
    const QRectF r = QRectF(e.rect);
    p.save();
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont f = Font(20);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2.5);
    QColor ink = kLegend;
    if (state == State::Over)
        ink = kAccentLight;
    else if (state == State::Disable || state == State::Down)
        ink = kAccentDark;
    // Under the mouse, four faint accent copies shifted one pixel left, right, up and down form a
    // halo behind the final text.
    if (state == State::Over) {
        p.setPen(WithAlpha(kAccent, 60));
        p.setFont(f);
        for (const QPointF& d : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
            p.drawText(r.translated(d), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("KEYVANE"));
    }
    DrawText(p, r, QStringLiteral("KEYVANE"), f, ink, Qt::AlignLeft | Qt::AlignVCenter);
    p.restore();
}

// The shape is relative to r, so the painted logo and PaintLogoMask's mask match whenever both get
// rectangles of the same size. For a 40 px square: outer shape inset 2 px with 8.8 px corners,
// window 12..28 across and 10.4..25.6 down, bar 12..28 across and 29.6..32.8 down.
QPainterPath LogoPath(const QRectF& r)
{
    // A rounded key cap seen from above with a notch: the program's mark.
    QPainterPath outer;
    outer.addRoundedRect(r.adjusted(2, 2, -2, -2), r.width() * 0.22, r.width() * 0.22);
    QPainterPath inner;
    const QRectF in = r.adjusted(r.width() * 0.3, r.height() * 0.26, -r.width() * 0.3, -r.height() * 0.36);
    inner.addRoundedRect(in, 2, 2);
    QPainterPath bar;
    bar.addRect(QRectF(r.left() + r.width() * 0.3, r.bottom() - r.height() * 0.26, r.width() * 0.4, r.height() * 0.08));
    return outer.subtracted(inner).subtracted(bar);
}

// Fills the logo shape with a diagonal gradient from the light accent at the top-left to the dark
// accent at the bottom-right.
void PaintLogo(QPainter& p, const QRectF& r)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, kAccentLight);
    g.setColorAt(1, kAccentDark);
    p.fillPath(LogoPath(r), g);
    p.restore();
}

// Picks the emblem's glyph. CONTROL_TITLE shows a keyboard, or the macro glyph in the second macro
// set; any other emblem shows its page's glyph (macro, note or Fn) and the key glyph in the
// remaining sets.
void PaintEmblem(QPainter& p, const Element& e, PictureSet set)
{
    const QRectF r = QRectF(e.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    Glyph glyph = Glyph::Key;
    if (e.key == "CONTROL_TITLE")
        glyph = set == kSetMacro2 ? Glyph::Macro : Glyph::Keyboard;
    else if (set == kSetMacro)
        glyph = Glyph::Macro;
    else if (set == kSetMedia)
        glyph = Glyph::Note;
    else if (set == kSetFunction)
        glyph = Glyph::Function;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(0xff, 0x93, 0x1f));
    g.setColorAt(1, QColor(0xc0, 0x58, 0x00));
    p.setPen(QPen(kAccentLight, 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 8, 8);
    p.restore();
    // DrawGlyph keeps its own painter state, so it can run after the restore; the glyph sits 3 px
    // inside the plate in dark ink.
    DrawGlyph(p, glyph, r.adjusted(3, 3, -3, -3), QColor(0x1a, 0x14, 0x0e));
}

// Routes an element to its painter by Look. Plates and toggles have no colour pictures, so Colour0
// and Colour1 are painted as Normal; key caps get every state, and logos, arrow spots and emblems
// ignore it.
void PaintElement(QPainter& p, const Element& e, PictureSet set, State state)
{
    switch (e.look) {
    case Look::None:
        break;
    case Look::KeyCap:
        PaintKeyCap(p, e, state);
        break;
    case Look::Plate:
        PaintPlate(p, e, state == State::Colour0 || state == State::Colour1 ? State::Normal : state, false);
        break;
    case Look::Toggle:
        PaintPlate(p, e, state == State::Colour0 || state == State::Colour1 ? State::Normal : state, true);
        break;
    case Look::Tab:
        // the page buttons carry the program's text; in the macro form their text is emptied, so the
        // second macro set shows what each page is
        PaintPlate(p, e, state, false, true, set == kSetMacro2);
        break;
    case Look::Led:
        PaintLed(p, e, state);
        break;
    case Look::FlipIndicator:
        PaintFlipIndicator(p, e, state);
        break;
    case Look::ArrowSpot:
        // Arrow spots show a fixed grey down triangle in every picture; their moving arrows are
        // the cells of the sheet from PaintArrows.
        PaintTriangle(p, QRectF(e.rect), false, QColor(0x55, 0x59, 0x60));
        break;
    case Look::Wordmark:
        PaintWordmark(p, e, state);
        break;
    case Look::Logo:
        PaintLogo(p, QRectF(e.rect));
        break;
    case Look::Emblem:
        PaintEmblem(p, e, set);
        break;
    }
}

// Static furniture of each window, drawn under the controls.
void PaintFurniture(QPainter& p, const WindowSkin& w)
{
    // Picks the furniture by layout file name: Main.ini, Profile.ini, or anything else for the
    // editor. The positions below are fixed pixel coordinates in each window's pictures.
    PaintWindowBase(p, w.size);
    if (w.layoutFile == "Main.ini") {
        PaintTitleRule(p, 54, w.size.width(), 14, 340);
        PaintKeyboardBody(p, QRectF(w.keyboardArea));
        // lip: a thin groove under the indicators and the model name etched at the right
        p.fillRect(QRect(47, 147, 1006, 1), QColor(0x17, 0x18, 0x1b));
        p.fillRect(QRect(47, 148, 1006, 1), QColor(0x3a, 0x3d, 0x43));
        QFont f = Font(10);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 3);
        DrawText(p, QRectF(700, 118, 340, 24), QStringLiteral("KX7 ULTRA"), f, QColor(0x5d, 0x62, 0x69),
                 Qt::AlignRight | Qt::AlignVCenter);
        // Three 224 px high cards along the bottom of the main window; the rules at y 536 and 590
        // divide the first card, the one at 542 the third.
        PaintCard(p, QRectF(27, 452, 304, 224));
        PaintCard(p, QRectF(342, 452, 418, 224));
        PaintCard(p, QRectF(772, 452, 301, 224));
        p.fillRect(QRect(45, 536, 266, 1), kRule);
        p.fillRect(QRect(45, 590, 266, 1), kRule);
        p.fillRect(QRect(788, 542, 268, 1), kRule);
        // Find's result is dereferenced at once, so the main description must hold
        // CONTROL_Network, as the profile description must hold PROGRAM_LIST.
        PaintLogo(p, QRectF(w.Find("CONTROL_Network")->rect));
    } else if (w.layoutFile == "Profile.ini") {
        PaintTitleRule(p, 44, w.size.width(), 14, 260);
        DrawGlyph(p, Glyph::Profiles, QRectF(14, 8, 30, 30), kAccent);
        const QRect list = w.Find("PROGRAM_LIST")->rect;
        // The card reaches 4 px past the list on each side, so the list sits inside its frame.
        PaintCard(p, QRectF(list).adjusted(-4, -4, 4, 4));
    } else {
        PaintTitleRule(p, 46, w.size.width(), 14, 300);
        PaintCard(p, QRectF(10, 96, 540, 294));
    }
}

// Paints a whole picture: the furniture first, then the elements in description order, so a later
// element covers an earlier one where they overlap.
QImage PaintWindowImpl(const WindowSkin& w, unsigned sets, State state)
{
    QImage image = NewImage(w.size);
    QPainter p(&image);
    PaintFurniture(p, w);
    for (const Element& e : w.elements) {
        // An element is drawn when any of its sets is requested; with PaintBackground's 0 none is,
        // so only the furniture shows.
        if (e.sets & sets) {
            // the editor's disabled page buttons use the set's picture; all sets share one description
            const PictureSet set = static_cast<PictureSet>(e.sets & sets & -(e.sets & sets));
            // x & -x keeps x's lowest set bit: an element in kSetKey|kSetMacro (12) painted for
            // kSetMacro|kSetMacro2 (24) shares 8, and 8 & -8 is 8, so it is painted as kSetMacro.
            PaintElement(p, e, set, state);
        }
    }
    p.end();
    return image;
}

// ---- lighting bitmaps --------------------------------------------------------------------------------------------

void PaintSwitch(QPainter& p, const QRectF& r, bool on, const QBrush& onTrack)
{
    // The track is inset 3 px at the sides and 20% of the height at top and bottom. The knob's
    // radius is half the track height less 2, and its centre sits 2 px plus that radius from the
    // right end when on and from the left end when off; onTrack fills the track only when on.
    const QRectF track = r.adjusted(3, r.height() * 0.2, -3, -r.height() * 0.2);
    p.setPen(QPen(on ? kAccentLight : QColor(0x44, 0x47, 0x4e), 1));
    p.setBrush(on ? onTrack : QBrush(QColor(0x2a, 0x2c, 0x31)));
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal k = track.height() / 2 - 2;
    const QPointF knob(on ? track.right() - k - 2 : track.left() + k + 2, track.center().y());
    p.setPen(QPen(QColor(0x10, 0x11, 0x13), 1));
    p.setBrush(on ? QColor(0xfb, 0xfb, 0xfb) : QColor(0x8a, 0x8f, 0x97));
    p.drawEllipse(knob, k, k);
}

// The background of a choice cell: accent fill and light edge when selected, the plate gradient
// and edge otherwise, with 6 px corners inside a half-pixel inset.
void PaintChoiceFrame(QPainter& p, const QRectF& r, bool selected)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    if (selected) {
        g.setColorAt(0, QColor(0xff, 0x93, 0x1f));
        g.setColorAt(1, QColor(0xc8, 0x5c, 0x00));
    } else {
        g.setColorAt(0, kPlateTop);
        g.setColorAt(1, kPlateBottom);
    }
    p.setPen(QPen(selected ? kAccentLight : kPlateEdge, 1));
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

} // namespace

// Paints one state picture of one set: elements whose sets include that bit are drawn, each in the
// given state.
QImage PaintWindow(const WindowSkin& window, PictureSet set, State state)
{
    return PaintWindowImpl(window, set, state);
}

// Passing no set bit leaves every element out, so the picture shows only the window's furniture.
QImage PaintBackground(const WindowSkin& window)
{
    return PaintWindowImpl(window, 0, State::Normal);
}

QImage PaintMask(const WindowSkin& window)
{
    QImage image = NewImage(window.size, Qt::white);
    QPainter p(&image);
    // No anti-aliasing: the mask is read with a tolerance of 0, so its edge must be pure black and white.
    p.setRenderHint(QPainter::Antialiasing, false);
    // The rounded window area is black; the four corners outside it stay white.
    p.fillPath(WindowShape(window.size), Qt::black);
    p.end();
    return image;
}

// Builds the arrow sheet: four frame columns and four rows of cells the size of LEFT_ARROW, or
// 18×24 when the description has none. Each BUTTONINFO2 offset places one cell at its rectangle's
// top-left corner, ignoring that rectangle's size; the rest of the sheet keeps the fill colour.
QImage PaintArrows(const WindowSkin& main)
{
    const Element* arrow = main.Find("LEFT_ARROW");
    const QSize cell = arrow != nullptr ? arrow->rect.size() : QSize(18, 24);
    QImage image = NewImage(QSize(cell.width() * kArrowFrames, cell.height() * 4), QColor(0x2b, 0x2e, 0x33));
    QPainter p(&image);
    for (const auto& [key, rect] : main.offsets) {
        // Keys beginning with "UP_" get an up triangle in the accent colour; every other key gets
        // a down triangle in grey.
        const bool up = key.rfind("UP_", 0) == 0;
        // The frame is the key's last digit less one: a key ending in '1' is frame 0, one ending
        // in '4' frame 3.
        const int frame = key.back() - '1';
        // the frames pulse: full, bright, soft, bright
        static const int kAlpha[kArrowFrames] = {255, 210, 150, 210};
        const QColor colour =
            up ? WithAlpha(kAccent, kAlpha[frame]) : WithAlpha(QColor(0xa0, 0xa5, 0xad), kAlpha[frame]);
        const QRectF cellRect(rect.topLeft(), cell);
        // the lip's colour behind the arrow, so the cut cell blends in
        QLinearGradient g(cellRect.topLeft(), cellRect.bottomLeft());
        g.setColorAt(0, QColor(0x2e, 0x31, 0x36));
        g.setColorAt(1, QColor(0x2c, 0x2f, 0x34));
        p.fillRect(cellRect, g);
        PaintTriangle(p, cellRect, up, colour);
    }
    p.end();
    return image;
}

// Paints one lighting bitmap at its control's size on the card colour; b.kind picks the drawing
// and decides which of param, param2, selected, colour and glyph are read.
QImage PaintBitmap(const Bitmap& b, QSize size)
{
    QImage image = NewImage(size, kCard);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(size));
    switch (b.kind) {
    case BitmapKind::Slider: {
        const qreal pad = 10;
        const qreal y = r.center().y();
        const QRectF track(pad, y - 3, r.width() - 2 * pad, 6);
        p.setPen(QPen(QColor(0x12, 0x13, 0x16), 1));
        p.setBrush(QColor(0x2e, 0x31, 0x37));
        p.drawRoundedRect(track, 3, 3);
        // steps is the number of positions, at least 2 so steps − 1 is never 0; the knob sits at
        // pad + track width · param / (steps − 1). A 200 px bitmap has a 180 px track, so param 2
        // of 5 positions gives 10 + 180 · 2 / 4 = 100.
        const int steps = std::max(2, b.param2);
        const qreal x = pad + track.width() * b.param / (steps - 1);
        // At position 0 nothing is filled; otherwise a dark-to-bright accent gradient fills the
        // track up to the knob.
        if (b.param > 0) {
            QLinearGradient g(track.topLeft(), QPointF(x, track.top()));
            g.setColorAt(0, kAccentDark);
            g.setColorAt(1, kAccent);
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawRoundedRect(QRectF(track.left(), track.top(), x - track.left(), track.height()), 3, 3);
        }
        p.setPen(Qt::NoPen);
        for (int i = 0; i < steps; ++i) {
            const qreal tx = pad + track.width() * i / (steps - 1);
            // Each position gets a tick dot, light up to the current position and grey beyond it.
            p.setBrush(i <= b.param ? QColor(0xff, 0xd2, 0x9a) : QColor(0x55, 0x59, 0x60));
            p.drawEllipse(QPointF(tx, y), 1.4, 1.4);
        }
        p.setPen(QPen(kAccentLight, 1.5));
        // The knob's gradient centre lies 2 px up and left of its middle, which gives it a
        // highlight.
        QRadialGradient knob(QPointF(x - 2, y - 2), 9);
        knob.setColorAt(0, QColor(0xff, 0xff, 0xff));
        knob.setColorAt(1, QColor(0xc4, 0xc8, 0xce));
        p.setBrush(knob);
        p.drawEllipse(QPointF(x, y), 7.5, 7.5);
        break;
    }
    case BitmapKind::Progress: {
        const QRectF track = r.adjusted(0.5, 2.5, -0.5, -2.5);
        p.setPen(QPen(QColor(0x12, 0x13, 0x16), 1));
        p.setBrush(QColor(0x2e, 0x31, 0x37));
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        // param is a frame 1..10 and the filled part is param / 10 of the track: frame 5 fills
        // half, frame 10 all of it.
        const QRectF done(track.left(), track.top(), track.width() * b.param / 10.0, track.height());
        QLinearGradient g(done.topLeft(), done.topRight());
        g.setColorAt(0, kAccentDark);
        g.setColorAt(1, kAccentLight);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(done, track.height() / 2, track.height() / 2);
        break;
    }
    case BitmapKind::Brush: {
        PaintChoiceFrame(p, r, b.selected);
        const QColor ink = b.selected ? QColor(0x1a, 0x14, 0x0e) : kLegend;
        const QRectF box(r.center().x() - 10, r.center().y() - 10, 20, 20);
        p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        // param 1 draws the free-colour brush; any other value draws the base-colour drop.
        if (b.param == 1) { // free colour: a brush with a coloured tip
            p.drawLine(box.topRight() + QPointF(-2, 3), box.center() + QPointF(-1, 1));
            p.setPen(Qt::NoPen);
            p.setBrush(b.selected ? QColor(0x1a, 0x14, 0x0e) : kAccent);
            p.drawEllipse(box.center() + QPointF(-4, 4), 4.5, 4.5);
        } else { // base colour: a drop that fills every marked key
            QPainterPath drop(QPointF(box.center().x(), box.top() + 1));
            drop.cubicTo(box.center().x() + 9, box.top() + 11, box.center().x() + 7, box.bottom() - 1, box.center().x(),
                         box.bottom() - 1);
            drop.cubicTo(box.center().x() - 7, box.bottom() - 1, box.center().x() - 9, box.top() + 11, box.center().x(),
                         box.top() + 1);
            p.setBrush(Qt::NoBrush);
            p.drawPath(drop);
            p.fillRect(QRectF(box.left() + 2, box.bottom() - 1, box.width() - 4, 2), ink);
        }
        break;
    }
    case BitmapKind::Colourful: {
        QLinearGradient rainbow(r.topLeft(), r.topRight());
        const QColor stops[] = {QColor(255, 60, 60), QColor(255, 200, 40), QColor(60, 220, 90), QColor(50, 140, 255),
                                QColor(200, 70, 255)};
        // Five stops spread evenly at 0, 0.25, 0.5, 0.75 and 1 across the width, used as the
        // switch's track when on.
        for (int i = 0; i < 5; ++i)
            rainbow.setColorAt(i / 4.0, stops[i]);
        PaintSwitch(p, r, b.selected, rainbow);
        break;
    }
    case BitmapKind::Palette: {
        const QRectF sw = r.adjusted(3, 3, -3, -3);
        // A selected swatch gets a white ring, its full colour and a white check. An unselected
        // one shows its colour darkened, as darker(150) divides the brightness by 1.5.
        if (b.selected) {
            p.setPen(QPen(QColor(0xff, 0xff, 0xff), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 7, 7);
        }
        p.setPen(QPen(b.colour.darker(160), 1));
        p.setBrush(b.selected ? b.colour : b.colour.darker(150));
        p.drawRoundedRect(sw, 5, 5);
        if (b.selected)
            DrawGlyph(p, Glyph::Check, sw, QColor(0xff, 0xff, 0xff));
        break;
    }
    case BitmapKind::Direction: {
        PaintChoiceFrame(p, r, b.selected);
        const QColor ink = b.selected ? QColor(0x1a, 0x14, 0x0e) : kLegend;
        const QRectF box(r.center().x() - 11, r.center().y() - 11, 22, 22);
        // Plus and Minus are drawn here as paired horizontal arrows instead of DrawGlyph's plus
        // and minus.
        if (b.glyph == Glyph::Plus || b.glyph == Glyph::Minus) {
            // spread: arrows leave the centre; converge: arrows point at it
            const bool spread = b.glyph == Glyph::Plus;
            p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(ink);
            p.drawEllipse(box.center(), 2.2, 2.2);
            for (int side : {-1, 1}) {
                const QPointF inner(box.center().x() + side * 5, box.center().y());
                const QPointF outer(box.center().x() + side * 14, box.center().y());
                // Spread: shafts run 5 to 11 px from the centre and heads point outwards with tips
                // at 14 px. Converge: shafts run 8 to 14 px and heads point inwards with tips at 5
                // px. Angle 0 points right and 180 left.
                p.drawLine(spread ? inner : inner + QPointF(side * 3, 0),
                           spread ? outer - QPointF(side * 3, 0) : outer);
                DrawArrowHead(p, spread ? outer : inner, 5.5, spread ? (side > 0 ? 0 : 180) : (side > 0 ? 180 : 0));
            }
        } else {
            DrawGlyph(p, b.glyph, box, ink);
        }
        break;
    }
    case BitmapKind::LightingView: {
        QLinearGradient on(r.topLeft(), r.topRight());
        on.setColorAt(0, kAccentDark);
        on.setColorAt(1, kAccent);
        PaintSwitch(p, r, b.selected, on);
        // small rays on the lit side
        const QPointF c(b.selected ? r.left() + r.width() * 0.3 : r.right() - r.width() * 0.3, r.center().y());
        p.setPen(
            QPen(b.selected ? QColor(0x1a, 0x14, 0x0e) : QColor(0x6a, 0x6e, 0x75), 1.4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 2.6, 2.6);
        // Eight rays, one every 45°, from 4.5 to 6 px from the sun's centre.
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            p.drawLine(c + QPointF(std::cos(a) * 4.5, std::sin(a) * 4.5),
                       c + QPointF(std::cos(a) * 6, std::sin(a) * 6));
        }
        break;
    }
    case BitmapKind::Preset: {
        p.setPen(QPen(QColor(0x10, 0x11, 0x13), 1));
        p.setBrush(b.colour);
        p.drawRoundedRect(r.adjusted(2.5, 2.5, -2.5, -2.5), 5, 5);
        p.setPen(QPen(QColor(255, 255, 255, 70), 1));
        p.drawLine(QPointF(6, 4), QPointF(r.width() - 6, 4));
        break;
    }
    }
    p.end();
    return image;
}

// The logo's shape in black on white at the bitmap's origin, without anti-aliasing, so every pixel
// is pure black or white; it matches the painted logo when size equals the logo control's size.
QImage PaintLogoMask(QSize size)
{
    QImage image = NewImage(size, Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillPath(LogoPath(QRectF(QPointF(0, 0), QSizeF(size))), Qt::black);
    p.end();
    return image;
}

} // namespace keyvane::skingen
