#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>

#include "lighting/Colour.h"

class QFrame;

namespace keyvane::skin {

// A colour button: it shows its colour (or its automatic colour when it has none) and opens a popup of colour
// cells in columns, with an optional "other" button for a free choice. A choice made by the user is reported
// with clicked(); setting the colour from code is not.
class ColourPicker : public QWidget {
    Q_OBJECT
public:
    // Colours are 0x00BBGGRR as everywhere in the program; kNoColour stands for none.
    static constexpr std::int64_t kNoColour = -1;

    explicit ColourPicker(QWidget* parent = nullptr);

    std::int64_t Colour() const { return m_colour; }
    // A value outside 0 .. 0xFFFFFF means none.
    void SetColour(std::int64_t colour);
    lighting::Colour AutomaticColour() const { return m_automatic; }
    void SetAutomaticColour(lighting::Colour colour);
    // The colour shown: the colour, or the automatic colour when there is none.
    lighting::Colour ShownColour() const;

    void EnableOtherButton(const QString& text);
    void SetColumns(int columns);
    int Columns() const { return m_columns; }
    // The colours of the popup's cells.
    void SetChoices(const QList<lighting::Colour>& choices);
    const QList<lighting::Colour>& Choices() const { return m_choices; }

    // Opens the popup under the button (also done by a click).
    void OpenPopup();
    QFrame* Popup() const { return m_popup; }

    static QColor ToQColor(lighting::Colour colour);
    static lighting::Colour FromQColor(const QColor& colour);

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void BuildPopup();
    void ChooseByUser(lighting::Colour colour);
    void ChooseOther();

    std::int64_t m_colour = kNoColour;
    lighting::Colour m_automatic = 0;
    QList<lighting::Colour> m_choices;
    int m_columns = 10;
    QString m_otherText;
    bool m_hover = false;
    QFrame* m_popup = nullptr;
};

} // namespace keyvane::skin
