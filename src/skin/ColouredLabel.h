#pragma once

#include <QColor>
#include <QWidget>

namespace keyvane::skin {

// A label drawn without a background, so the window's skin shows through, in its own text colour and font
// height. The background colour is kept for the owner but not painted.
class ColouredLabel : public QWidget {
    Q_OBJECT
public:
    explicit ColouredLabel(QWidget* parent = nullptr);

    void SetText(const QString& text);
    const QString& Text() const { return m_text; }
    void SetTextColour(const QColor& colour);
    QColor TextColour() const { return m_textColour; }
    void SetBackgroundColour(const QColor& colour) { m_backgroundColour = colour; }
    QColor BackgroundColour() const { return m_backgroundColour; }
    // Font height in pixels; 0 keeps the widget's font.
    void SetFontHeight(int pixels);
    void SetAlignment(Qt::Alignment alignment);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_textColour = QColor(0, 0, 0);
    QColor m_backgroundColour;
    Qt::Alignment m_alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

} // namespace keyvane::skin
