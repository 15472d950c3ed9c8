/*
 * Works out how much macro memory the edited library needs and shows it. MacroMemoryUseOf turns
 * the editor list into per-macro shapes, gets the area sizes with and without names, and compares
 * them to the capacity. The owner passes the result to MacroMemoryMeter::SetUse, which rebuilds
 * the figure text and repaints. The meter paints a caption line with a bar below it, coloured by
 * fit.
 */
#include "editor/MacroMemoryMeter.h"

#include "i18n/TextFormat.h"
#include "i18n/TextKeys.h"
#include "i18n/TextSource.h"
#include "macros/MacroEditorList.h"
#include "model/MacroArea.h"

#include <QPainter>

#include <algorithm>
#include <vector>

namespace keyvane::editor {

// Each shape is a step count and a name length, in the list's order.
MacroMemoryUse MacroMemoryUseOf(const macros::MacroEditorList& list, std::uint64_t capacity)
{
    std::vector<model::MacroShape> shapes;
    shapes.reserve(list.MacroCount());
    for (std::size_t i = 0; i < list.MacroCount(); ++i) {
        const model::MacroRecord& macro = list.MacroAt(i);
        const bool current = static_cast<int>(i) == list.CurrentMacro();
        // The current macro counts its live step rows, so unsaved edits show in the meter at once.
        shapes.push_back({current ? list.StepCount() : macro.Steps().size(), macro.Name().size()});
    }
    const model::MacroAreaSizes sizes = model::MacroAreaSizesOfShapes(shapes);
    MacroMemoryUse use;
    use.capacity = capacity;
    // With no known capacity nothing can be judged: the full size is shown and fits stays true.
    if (capacity == 0) {
        use.bytes = sizes.full;
        return use;
    }
    // Example: capacity 8192, minimum 6000, full 9000 gives fits true, namesLeftOut true and bytes
    // 6000. With full 5000 instead, namesLeftOut is false and bytes is 5000.
    use.fits = sizes.minimum <= capacity;
    use.namesLeftOut = sizes.full > capacity;
    use.bytes = use.namesLeftOut ? sizes.minimum : sizes.full;
    return use;
}

MacroMemoryMeter::MacroMemoryMeter(const i18n::TextSource& texts, QWidget* parent) : QWidget(parent), m_texts(texts)
{
    setAttribute(Qt::WA_TranslucentBackground);
    ApplyTexts();
}

void MacroMemoryMeter::SetUse(const MacroMemoryUse& use)
{
    // An unchanged use neither rebuilds the figure nor repaints.
    if (use.bytes == m_use.bytes && use.capacity == m_use.capacity && use.fits == m_use.fits &&
        use.namesLeftOut == m_use.namesLeftOut) {
        return;
    }
    m_use = use;
    updateFigure();
}

void MacroMemoryMeter::ApplyTexts()
{
    m_caption = QString::fromStdString(m_texts.Text(i18n::keys::kMacroMemory));
    updateFigure();
}

void MacroMemoryMeter::updateFigure()
{
    // With a capacity the text is "used of capacity"; without one it is a plain byte count. Both
    // formats accept only integer conversions.
    const std::string figure = m_use.capacity > 0
                                   ? i18n::FormatText(m_texts.Text(i18n::keys::kMacroMemoryUsed),
                                                      {m_use.bytes, m_use.capacity}, i18n::Conversions::IntegersOnly)
                                   : i18n::FormatText(m_texts.Text(i18n::keys::kMacroMemoryUnknown), {m_use.bytes},
                                                      i18n::Conversions::IntegersOnly);
    m_figure = QString::fromStdString(figure);
    setToolTip(m_caption + QStringLiteral(": ") + m_figure);
    update();
}

void MacroMemoryMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font = this->font();
    font.setPixelSize(12);
    p.setFont(font);
    const QFontMetrics metrics(font);
    const int captionHeight = metrics.height();
    p.setPen(QColor(228, 228, 228));
    p.drawText(QRect(0, 0, width(), captionHeight), Qt::AlignLeft | Qt::AlignVCenter,
               metrics.elidedText(m_caption, Qt::ElideRight, width()));

    // The half-pixel offsets put the one-pixel outline on whole pixels; the bar takes the height
    // left under the caption.
    const QRectF bar(0.5, captionHeight + 2.5, width() - 1.0, height() - captionHeight - 3.0);
    p.setPen(QColor(0x4a, 0x4d, 0x55));
    p.setBrush(QColor(0x1c, 0x1e, 0x22));
    p.drawRoundedRect(bar, 3, 3);
    if (m_use.capacity > 0) {
        // Clamped to 1 so that a library over capacity still fills the bar exactly.
        const double share = std::min(1.0, static_cast<double>(m_use.bytes) / static_cast<double>(m_use.capacity));
        // Red when even the area without names does not fit, amber when the names are left out,
        // orange otherwise.
        QColor fill = !m_use.fits ? QColor(0xd0, 0x30, 0x30)
                                  : (m_use.namesLeftOut ? QColor(0xe0, 0xa0, 0x20) : QColor(0xff, 0x82, 0x00));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(bar.x() + 1, bar.y() + 1, (bar.width() - 2) * share, bar.height() - 2), 2, 2);
    }
    p.setPen(QColor(0xff, 0xff, 0xff));
    p.drawText(bar, Qt::AlignCenter, metrics.elidedText(m_figure, Qt::ElideRight, static_cast<int>(bar.width()) - 4));
}

} // namespace keyvane::editor
