/*
 * Builds the lighting panel's controls on a skinned window and connects each one to a single
 * operation of the LightingController or UserLighting. After any change, every control is redrawn
 * from the controller's Panel() and State(). The constructor's order matters: createControls fills
 * m_controls, and connectControls, setTabOrder, ApplyLanguageTexts and Show all rely on those
 * pointers. Show refills the combo boxes under signal blockers, so a refresh never triggers the
 * handlers again. It then sets pictures, which stay empty until LoadPictures, and ends with
 * showUser and applyVisibility. Controls the skin leaves out go into m_omitted, and neither
 * applyVisibility nor SetLocked ever brings them back.
 */
#include "view/LightingPanelView.h"

#include "i18n/TextFormat.h"
#include "i18n/TextKeys.h"
#include "i18n/TextSource.h"
#include "lighting/KeyLights.h"
#include "lighting/LightingController.h"
#include "lighting/ModeCatalogue.h"
#include "lighting/UserLighting.h"
#include "model/SkinControls.h"
#include "skin/AppStyle.h"
#include "skin/BitmapSlider.h"
#include "skin/ColourPicker.h"
#include "skin/ColouredLabel.h"
#include "skin/ImageButton.h"
#include "skin/SkinLayout.h"
#include "skin/SkinnedDialog.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVariant>

namespace keyvane::view {

namespace {

namespace ids = model::main_window;
namespace keys = i18n::keys;
using lighting::ColourButton;

// Text colour given to every label made by makeLabel; the second colour goes into the hint's
// palette.
const QColor kLabelColour{228, 228, 228};
const QColor kHintColour{138, 143, 152};
// Column count handed to each of the four colour pickers.
constexpr int kColourColumns = 10;
// Longest user mode name the editable combo box's line edit accepts, in characters.
constexpr int kMaxUserModeName = 64;

// The seven groups applyVisibility walks. A group's controls are shown when its bit is set in the
// panel's visible mask.
constexpr std::array<lighting::PanelGroup, 7> kGroups{
    lighting::kGroupSelector, lighting::kGroupSpeed,   lighting::kGroupDirection, lighting::kGroupColourA,
    lighting::kGroupColourB,  lighting::kGroupPalette, lighting::kGroupUser};

QString qtText(const std::string& text)
{
    return QString::fromStdString(text);
}

QString keyName(std::string_view key)
{
    // A string_view need not end in a null, so the size is passed explicitly. Keys are read as
    // Latin-1 bytes.
    return QString::fromLatin1(key.data(), static_cast<qsizetype>(key.size()));
}

// Shows `text` in a field without moving the cursor when the text is what the field already holds.
void setFieldText(QLineEdit* field, const std::string& text)
{
    const QString value = qtText(text);
    // setText puts the cursor at the end, so an unchanged text is left alone. When the text does
    // change, the old cursor is kept. Example: the user types "9" into "25" to make "259", the
    // controller caps it to "255", and the cursor stays at 3.
    if (field->text() == value)
        return;
    const int cursor = field->cursorPosition();
    field->setText(value);
    // The replacement can be shorter than the old text. A cursor at 4 in a three-character text is
    // clamped to 3.
    field->setCursorPosition(std::min(cursor, static_cast<int>(value.size())));
}

// Set on a picture control while it holds a focus it got from the keyboard.
constexpr const char* kFocusShown = "keyvaneFocusShown";

// The keyboard focus on a picture control: a thin outline in the skins' accent colour. A focus that came with
// opening the window or a mouse click shows nothing.
void drawFocus(skin::ImageButton& button, QPainter& painter, bool)
{
    // The property is set by LightingPanelView::eventFilter, and only for Tab, Backtab and
    // shortcut focus.
    if (!button.hasFocus() || !button.property(kFocusShown).toBool())
        return;
    painter.setPen(QColor::fromRgb(skin::kAccentRgb));
    painter.setBrush(Qt::NoBrush);
    // Shrinking the rect by one pixel keeps the right and bottom edges of the outline inside the
    // button.
    painter.drawRect(button.rect().adjusted(0, 0, -1, -1));
}

} // namespace

// The window is the QObject parent, so this object is deleted along with the window.
LightingPanelView::LightingPanelView(skin::SkinnedDialog& window, Services services)
    : QObject(&window), m_window(window), m_services(std::move(services))
{
    // The texts and Show need every control created and connected, so these calls must run in this
    // order.
    createControls();
    connectControls();
    setTabOrder();
    ApplyLanguageTexts();
    Show();
}

LightingPanelView::~LightingPanelView() = default;

// ---- Creating the controls -------------------------------------------------------------------------------------

template <typename T> T* LightingPanelView::make(std::string_view key)
{
    // Each widget is parented to the window, which deletes it; m_controls keeps pointers it does
    // not own. If a key is already present, emplace keeps the first entry.
    auto* widget = new T(&m_window);
    widget->setObjectName(keyName(key));
    m_window.Place(widget, key);
    m_controls.emplace(std::string(key), widget);
    return widget;
}

skin::ColouredLabel* LightingPanelView::makeLabel(std::string_view key)
{
    auto* label = make<skin::ColouredLabel>(key);
    label->SetTextColour(kLabelColour);
    label->setFocusPolicy(Qt::NoFocus);
    return label;
}

skin::ImageButton* LightingPanelView::makePicture(std::string_view key)
{
    auto* button = make<skin::ImageButton>(key);
    // Picture buttons take focus from both Tab and click. The event filter tells the two apart, so
    // drawFocus outlines only keyboard focus.
    button->setFocusPolicy(Qt::StrongFocus);
    button->SetAfterDraw(drawFocus);
    button->installEventFilter(this);
    return button;
}

skin::ColourPicker* LightingPanelView::makeColourButton(std::string_view key)
{
    auto* picker = make<skin::ColourPicker>(key);
    picker->SetColumns(kColourColumns);
    return picker;
}

void LightingPanelView::createControls()
{
    m_lightingView = makePicture(ids::kLightingViewKey);
    m_hint = make<QLabel>(ids::kLightingHintKey);
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignCenter);
    // Mouse clicks pass through the hint to whatever lies beneath it.
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette hintColours = m_hint->palette();
    hintColours.setColor(QPalette::WindowText, kHintColour);
    m_hint->setPalette(hintColours);

    m_modeSelector = make<QComboBox>(ids::kModeSelectorKey);
    m_modeSelector->setFocusPolicy(Qt::StrongFocus);
    makeLabel(ids::kBrightnessLabelKey);
    m_brightness = make<skin::BitmapSlider>(ids::kBrightnessSliderKey);
    // Five positions, 0 to 4. The controller's brightness and speed positions are expected in this
    // range.
    m_brightness->SetRange(0, 4);
    makeLabel(ids::kSpeedLabelKey);
    m_speed = make<skin::BitmapSlider>(ids::kSpeedSliderKey);
    m_speed->SetRange(0, 4);

    m_directionLabel = makeLabel(ids::kDirectionLabelKey);
    m_directionLeft = makePicture(ids::kDirectionLeftKey);
    m_directionRight = makePicture(ids::kDirectionRightKey);

    makeLabel(ids::kColourALabelKey);
    m_colourA = makeColourButton(ids::kColourAButtonKey);
    m_colourfulA = makePicture(ids::kColourfulAPictureKey);
    makeLabel(ids::kColourfulALabelKey);

    makeLabel(ids::kColourBLabelKey);
    m_colourB = makeColourButton(ids::kColourBButtonKey);
    m_colourfulB = makePicture(ids::kColourfulBPictureKey);
    makeLabel(ids::kColourfulBLabelKey);

    // Palette button i is the one connectControls binds to ChoosePalette(i).
    for (std::size_t i = 0; i < m_palette.size(); ++i)
        m_palette[i] = makePicture(ids::kPaletteKeys[i]);

    makeLabel(ids::kFreeColourLabelKey);
    m_freeColour = makeColourButton(ids::kFreeColourButtonKey);
    makeLabel(ids::kBaseColourLabelKey);
    m_baseColour = makeColourButton(ids::kBaseColourButtonKey);
    makeLabel(ids::kBrushLabelKey);
    m_colourBrush = makePicture(ids::kColourBrushKey);
    m_baseBrush = makePicture(ids::kBaseColourBrushKey);
    m_userModes = make<QComboBox>(ids::kUserModeListKey);
    m_userModes->setEditable(true);
    // Enter adds no new entry; typed names reach the model only through RenameUserMode.
    m_userModes->setInsertPolicy(QComboBox::NoInsert);
    m_userModes->lineEdit()->setMaxLength(kMaxUserModeName);

    for (std::size_t i = 0; i < m_presets.size(); ++i)
        m_presets[i] = makePicture(ids::kPresetKeys[i]);
    for (std::size_t i = 0; i < m_rgb.size(); ++i) {
        m_rgb[i] = make<QLineEdit>(ids::kRgbFieldKeys[i]);
        // Digits only; the value is capped at 255 as it is typed.
        m_rgb[i]->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), m_rgb[i]));
        m_rgb[i]->setAlignment(Qt::AlignCenter);
    }

    for (std::size_t i = 0; i < m_reportRates.size(); ++i) {
        // Report-rate buttons belong to the window and are found by control id. A slot stays null
        // when there is no callback or no such button, and every later loop skips nulls.
        m_reportRates[i] = m_services.control ? m_services.control(ids::kReportRates[i]) : nullptr;
        if (m_reportRates[i] != nullptr && m_reportRates[i]->isEnabled())
            m_reportRates[i]->setFocusPolicy(Qt::StrongFocus);
    }

    // A control the skin leaves out (placed at 1, 1) stays hidden and disabled.
    for (auto& [key, widget] : m_controls) {
        // Report-rate buttons are not in m_controls, so this loop never marks them; SetLocked
        // checks their placement on its own.
        if (skin::SkinLayout::IsHiddenPlacement(widget->geometry())) {
            widget->setEnabled(false);
            widget->hide();
            m_omitted.insert(widget);
        }
    }
}

void LightingPanelView::connectControls()
{
    lighting::LightingController& c = m_services.controller;
    // Runs the action and then changed(), which redraws the panel and emits LightingChanged. The
    // action is copied into the connection.
    auto on = [this](auto* sender, auto signal, auto action) {
        connect(sender, signal, this, [this, action] {
            action();
            changed();
        });
    };

    // activated fires only when the user picks an entry. The index changes that Show makes do not
    // trigger it.
    connect(m_modeSelector, &QComboBox::activated, this, [this, &c](int position) {
        c.SelectMode(position);
        changed();
    });
    // The slider's first argument is ignored; only the new position is passed on.
    connect(m_brightness, &skin::BitmapSlider::SliderMoved, this, [this, &c](int, int position) {
        c.SetBrightness(position);
        changed();
    });
    connect(m_speed, &skin::BitmapSlider::SliderMoved, this, [this, &c](int, int position) {
        c.SetSpeed(position);
        changed();
    });
    on(m_directionLeft, &QAbstractButton::clicked, [&c] { c.SetDirection(lighting::kDirectionForward); });
    on(m_directionRight, &QAbstractButton::clicked, [&c] { c.SetDirection(lighting::kDirectionBackward); });
    // The colour is read from the picker when the click happens, so it is the one just chosen.
    on(m_colourA, &skin::ColourPicker::clicked, [this, &c] { c.SetColour(ColourButton::A, m_colourA->ShownColour()); });
    on(m_colourB, &skin::ColourPicker::clicked, [this, &c] { c.SetColour(ColourButton::B, m_colourB->ShownColour()); });
    on(m_colourfulA, &QAbstractButton::clicked, [&c] { c.ToggleColourful(); });
    on(m_colourfulB, &QAbstractButton::clicked, [&c] { c.ToggleColourful(); });
    for (std::size_t i = 0; i < m_palette.size(); ++i)
        on(m_palette[i], &QAbstractButton::clicked, [&c, i] { c.ChoosePalette(static_cast<int>(i)); });
    for (std::size_t i = 0; i < m_presets.size(); ++i)
        on(m_presets[i], &QAbstractButton::clicked, [&c, i] { c.ChoosePreset(static_cast<int>(i) + 1); });
    for (std::size_t i = 0; i < m_rgb.size(); ++i) {
        // textEdited fires only for typing, so the setFieldText below does not fire it again. Only
        // this field is rewritten with the controller's text; no Show and no LightingChanged
        // follow.
        connect(m_rgb[i], &QLineEdit::textEdited, this, [this, &c, i](const QString& text) {
            c.EditRgbField(static_cast<int>(i), text.toStdString());
            setFieldText(m_rgb[i], c.Panel().rgbText[i]);
        });
    }
    for (std::size_t i = 0; i < m_reportRates.size(); ++i) {
        if (m_reportRates[i] != nullptr)
            on(m_reportRates[i], &QAbstractButton::clicked, [&c, i] { c.SetReportRate(static_cast<int>(i)); });
    }

    // Without UserLighting these controls are never connected and do nothing when used.
    if (lighting::UserLighting* user = m_services.user) {
        on(m_freeColour, &skin::ColourPicker::clicked,
           [this, user] { user->SetFreeColour(m_freeColour->ShownColour()); });
        on(m_baseColour, &skin::ColourPicker::clicked,
           [this, user] { user->SetBaseColour(m_baseColour->ShownColour()); });
        on(m_colourBrush, &QAbstractButton::clicked, [user] { user->ChooseBrush(lighting::Brush::Colour); });
        on(m_baseBrush, &QAbstractButton::clicked, [user] { user->ChooseBrush(lighting::Brush::BaseColour); });
        connect(m_userModes, &QComboBox::activated, this, [this, user](int index) {
            user->ChooseUserMode(index);
            changed();
        });
        // While a name is being typed only the user controls are refreshed; the rest of the panel
        // is not redrawn and LightingChanged is not emitted.
        connect(m_userModes->lineEdit(), &QLineEdit::textEdited, this, [this, user](const QString& text) {
            user->RenameUserMode(text.toStdString());
            showUser();
        });
    }

    // The switch goes through ToggleLightingView, so switching on can still be refused by
    // confirmLightingView.
    connect(m_lightingView, &QAbstractButton::clicked, this, &LightingPanelView::ToggleLightingView);
}

bool LightingPanelView::eventFilter(QObject* watched, QEvent* event)
{
    // Records for each picture button whether its focus came from the keyboard; drawFocus reads
    // this. The base filter is always called, so events are never swallowed.
    if (event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        watched->setProperty(kFocusShown, reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                                              reason == Qt::ShortcutFocusReason);
    } else if (event->type() == QEvent::FocusOut) {
        watched->setProperty(kFocusShown, false);
    }
    return QObject::eventFilter(watched, event);
}

void LightingPanelView::setTabOrder()
{
    // Reading order of the left card, the middle card and the right card.
    QList<QWidget*> order{m_lightingView};
    // Report-rate buttons that were not found are left out of the chain.
    for (skin::ImageButton* rate : m_reportRates) {
        if (rate != nullptr)
            order << rate;
    }
    order << m_modeSelector << m_brightness << m_speed << m_directionLeft << m_directionRight << m_colourA
          << m_colourfulA << m_colourB << m_colourfulB;
    for (skin::ImageButton* picture : m_palette)
        order << picture;
    order << m_freeColour << m_baseColour << m_colourBrush << m_baseBrush << m_userModes;
    for (QLineEdit* field : m_rgb)
        order << field;
    for (skin::ImageButton* preset : m_presets)
        order << preset;
    // Chains each neighbouring pair, A then B, B then C and so on. Hidden or disabled widgets
    // cannot take focus, so Tab passes over omitted controls.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// ---- Texts ----------------------------------------------------------------------------------------------------

void LightingPanelView::ApplyLanguageTexts()
{
    const i18n::TextSource& t = m_services.texts;
    // Controls that are missing or are not a ColouredLabel make qobject_cast return null and are
    // skipped.
    auto label = [this](std::string_view key, const std::string& text) {
        if (auto* widget = qobject_cast<skin::ColouredLabel*>(Control(key)))
            widget->SetText(qtText(text));
    };
    // The same text serves as the tool tip and the accessible name.
    auto describe = [](QWidget* widget, const std::string& text) {
        if (widget == nullptr)
            return;
        widget->setToolTip(qtText(text));
        widget->setAccessibleName(qtText(text));
    };

    label(ids::kBrightnessLabelKey, t.LightText(keys::kLightLight));
    label(ids::kSpeedLabelKey, t.LightText(keys::kLightSpeed));
    label(ids::kDirectionLabelKey, t.LightText(keys::kLightFX));
    label(ids::kColourALabelKey, t.LightText(keys::kLightColor));
    label(ids::kColourBLabelKey, t.LightText(keys::kLightColor));
    label(ids::kFreeColourLabelKey, t.LightText(keys::kLightColor));
    label(ids::kBaseColourLabelKey, t.LightText(keys::kLightJColor));
    label(ids::kColourfulALabelKey, t.LightText(keys::kLightDC));
    label(ids::kColourfulBLabelKey, t.LightText(keys::kLightDC));
    label(ids::kBrushLabelKey, t.LightText(keys::kLightTool));

    describe(m_lightingView, t.Text(keys::kLightingViewTip));
    m_hint->setText(qtText(t.Text(keys::kLightingHint)));
    // This must come after describe, which set the accessible name to the tip text. The switch
    // keeps the tip as its tool tip but gets its own accessible name.
    m_lightingView->setAccessibleName(qtText(t.LightText(keys::kLightDeng)));
    describe(m_modeSelector, t.Text(keys::kLightingModeTip));
    describe(m_brightness, t.LightText(keys::kLightLight));
    describe(m_speed, t.LightText(keys::kLightSpeed));
    describe(m_colourA, t.LightText(keys::kLightColor));
    describe(m_colourB, t.LightText(keys::kLightColor));
    describe(m_colourfulA, t.LightText(keys::kLightDC));
    describe(m_colourfulB, t.LightText(keys::kLightDC));
    describe(m_freeColour, t.LightText(keys::kLightColor));
    describe(m_baseColour, t.LightText(keys::kLightJColor));
    describe(m_colourBrush, t.Text(keys::kLightingColourBrush));
    describe(m_baseBrush, t.Text(keys::kLightingBaseBrush));
    describe(m_userModes, t.Text(keys::kLightingUserMode));
    // Index i matches m_palette[i], so the order here has to follow the palette keys.
    const std::array<std::string_view, 4> colours{keys::kLightingRed, keys::kLightingYellow, keys::kLightingGreen,
                                                  keys::kLightingBlue};
    for (std::size_t i = 0; i < m_palette.size(); ++i)
        describe(m_palette[i], t.Text(colours[i]));
    const std::array<std::string_view, 3> fields{keys::kLightingRed, keys::kLightingGreen, keys::kLightingBlue};
    for (std::size_t i = 0; i < m_rgb.size(); ++i)
        describe(m_rgb[i], t.Text(fields[i]));
    for (std::size_t i = 0; i < m_presets.size(); ++i)
        describe(m_presets[i], i18n::FormatText(t.Text(keys::kLightingPreset), {static_cast<int>(i) + 1}));
    for (std::size_t i = 0; i < m_reportRates.size(); ++i) {
        if (m_reportRates[i] != nullptr)
            m_reportRates[i]->setAccessibleName(
                qtText(i18n::FormatText(t.Text(keys::kLightingReportRate), {static_cast<int>(i) + 1})));
    }
    const QString other = qtText(t.Text(keys::kLightingOtherColour));
    // Each colour picker's extra button is labelled with the same translated text.
    for (skin::ColourPicker* picker : {m_colourA, m_colourB, m_freeColour, m_baseColour})
        picker->EnableOtherButton(other);
    // The direction tool tips depend on both language and mode, so Show is run again here.
    Show();
}

// ---- Showing the state -----------------------------------------------------------------------------------------

QWidget* LightingPanelView::Control(std::string_view layoutKey) const
{
    // The transparent comparator lets a string_view be looked up without building a std::string.
    const auto found = m_controls.find(layoutKey);
    return found != m_controls.end() ? found->second : nullptr;
}

void LightingPanelView::LoadPictures()
{
    // Show is needed here because everything it drew before this call used empty images.
    m_picturesLoaded = true;
    Show();
}

QImage LightingPanelView::picture(std::string_view fileName) const
{
    // Before LoadPictures, or for an empty file name, a null image is returned, so Show can run
    // without decoding anything.
    if (!m_picturesLoaded || fileName.empty())
        return {};
    return m_window.SkinPicture(keyName(fileName));
}

void LightingPanelView::showPicture(skin::ImageButton* button, std::string_view fileName)
{
    const QImage image = picture(fileName);
    // The same image is used for all five button states, so the button looks the same in each.
    button->SetPicturesWithoutOffset({image, image, image, image, image});
}

void LightingPanelView::Show()
{
    const lighting::LightingPanel& panel = m_services.controller.Panel();
    const lighting::LightingState& state = m_services.controller.State();
    const i18n::TextSource& t = m_services.texts;

    {
        // The blocker covers both the refill and the index change, so no signal fires from here.
        const QSignalBlocker block(m_modeSelector);
        QStringList names;
        for (const std::string& name : panel.modeNames)
            names << qtText(name);
        QStringList shown;
        for (int i = 0; i < m_modeSelector->count(); ++i)
            shown << m_modeSelector->itemText(i);
        // The list is rebuilt only when the names differ, for example after a language change.
        if (names != shown) {
            m_modeSelector->clear();
            m_modeSelector->addItems(names);
        }
        m_modeSelector->setCurrentIndex(panel.selectedPosition);
    }

    m_brightness->SetPosition(panel.brightnessPosition);
    m_brightness->SetPicture(picture(panel.brightnessPicture));
    m_speed->SetPosition(panel.speedPosition);
    m_speed->SetPicture(picture(panel.speedPicture));

    // The direction label and buttons are moved to the layout the current panel state asks for.
    m_window.Place(m_directionLabel, panel.directionLayout.label);
    m_window.Place(m_directionLeft, panel.directionLayout.left);
    m_window.Place(m_directionRight, panel.directionLayout.right);
    showPicture(m_directionLeft, panel.directionPictures.left);
    showPicture(m_directionRight, panel.directionPictures.right);
    const lighting::ModeInfo* mode = lighting::FindMode(state.mode);
    // An unknown mode falls back to left/right tool tips.
    const lighting::DirectionStyle style = mode ? mode->direction : lighting::DirectionStyle::LeftRight;
    const auto [first, second] =
        style == lighting::DirectionStyle::UpDown           ? std::pair{keys::kLightingUp, keys::kLightingDown}
        : style == lighting::DirectionStyle::SpreadConverge ? std::pair{keys::kLightingSpread, keys::kLightingConverge}
                                                            : std::pair{keys::kLightingLeft, keys::kLightingRight};
    // The first text of the pair goes to the left button and the second to the right.
    for (auto [button, key] : {std::pair{m_directionLeft, first}, std::pair{m_directionRight, second}}) {
        button->setToolTip(qtText(t.Text(key)));
        button->setAccessibleName(qtText(t.Text(key)));
    }

    m_colourA->SetColour(panel.colourButtonA);
    m_colourB->SetColour(panel.colourButtonB);
    showPicture(m_colourfulA, lighting::pictures::TogglePicture(panel.toggleAOn));
    showPicture(m_colourfulB, lighting::pictures::TogglePicture(panel.toggleBOn));
    for (std::size_t i = 0; i < m_palette.size(); ++i)
        showPicture(m_palette[i], panel.palettePictures[i]);
    for (std::size_t i = 0; i < m_presets.size(); ++i)
        showPicture(m_presets[i], lighting::pictures::PresetPicture(static_cast<int>(i) + 1));
    for (std::size_t i = 0; i < m_rgb.size(); ++i)
        setFieldText(m_rgb[i], panel.rgbText[i]);
    for (std::size_t i = 0; i < m_reportRates.size(); ++i) {
        if (m_reportRates[i] != nullptr)
            m_reportRates[i]->SetChecked(static_cast<int>(i) == panel.reportRate);
    }
    // The switch's picture follows the stored lighting view setting.
    showPicture(m_lightingView, state.lightingView ? "dengdown.bmp" : "dengup.bmp");

    // applyVisibility runs last, so it decides what ends up visible after everything else is
    // filled in.
    showUser();
    applyVisibility();
}

void LightingPanelView::showUser()
{
    // Without UserLighting the user controls keep whatever they held when created.
    if (m_services.user == nullptr)
        return;
    const lighting::UserPanel& user = m_services.user->Panel();
    {
        const QSignalBlocker block(m_userModes);
        // A full rebuild happens only when the count changes. Renames are handled item by item
        // below, so the line edit being typed in is not reset.
        if (m_userModes->count() != static_cast<int>(user.modeNames.size())) {
            m_userModes->clear();
            for (const std::string& name : user.modeNames)
                m_userModes->addItem(qtText(name));
        }
        if (m_userModes->currentIndex() != user.selected)
            m_userModes->setCurrentIndex(user.selected);
        for (std::size_t i = 0; i < user.modeNames.size(); ++i) {
            const QString name = qtText(user.modeNames[i]);
            if (m_userModes->itemText(static_cast<int>(i)) == name)
                continue;
            // Renaming the entry being edited must not move the cursor of its text.
            const int cursor = m_userModes->lineEdit()->cursorPosition();
            m_userModes->setItemText(static_cast<int>(i), name);
            // The cursor is restored only for the selected entry, because that is the one whose
            // text the line edit shows.
            if (static_cast<int>(i) == user.selected)
                m_userModes->lineEdit()->setCursorPosition(std::min(cursor, static_cast<int>(name.size())));
        }
    }
    m_freeColour->SetColour(user.freeColour);
    m_baseColour->SetColour(user.baseColour);
    showPicture(m_colourBrush, user.brushPicture1);
    showPicture(m_baseBrush, user.brushPicture2);
}

void LightingPanelView::applyVisibility()
{
    // A bitmask of PanelGroup bits; zero means no group is visible.
    const lighting::PanelGroups visible = m_services.controller.Panel().visible;
    auto show = [this](QWidget* widget, bool on) {
        // Null and omitted controls are never made visible.
        if (widget != nullptr && !m_omitted.contains(widget))
            widget->setVisible(on);
    };
    for (lighting::PanelGroup group : kGroups) {
        for (std::string_view key : lighting::GroupControls(group))
            show(Control(key), (visible & group) != 0);
    }
    // The hint shows only while the lighting view is off.
    show(m_hint, !LightingViewOn());
    // The colour presets and the RGB fields belong to the panel as a whole.
    for (skin::ImageButton* preset : m_presets)
        show(preset, visible != 0);
    for (QLineEdit* field : m_rgb)
        show(field, visible != 0);
}

void LightingPanelView::changed()
{
    // The controls are redrawn before the signal, so listeners see a panel that already matches
    // the new state.
    Show();
    emit LightingChanged();
}

void LightingPanelView::SetLocked(bool locked)
{
    for (auto& [key, widget] : m_controls) {
        // Omitted controls stay disabled even on unlock.
        if (!m_omitted.contains(widget))
            widget->setEnabled(!locked);
    }
    for (skin::ImageButton* rate : m_reportRates) {
        // Report-rate buttons are not in m_controls, so this checks their skin placement again to
        // decide whether they may be enabled.
        if (rate != nullptr && !skin::SkinLayout::IsHiddenPlacement(rate->geometry()))
            rate->setEnabled(!locked);
    }
}

// ---- Lighting view and painting --------------------------------------------------------------------------------

bool LightingPanelView::LightingViewOn() const
{
    return m_services.controller.State().lightingView;
}

void LightingPanelView::ToggleLightingView()
{
    SetLightingView(!LightingViewOn());
}

void LightingPanelView::SetLightingView(bool on)
{
    // Only switching on asks for confirmation, and an empty callback allows it. Switching off is
    // never refused.
    if (on && m_services.confirmLightingView && !m_services.confirmLightingView())
        return;
    ShowLightingView(on);
}

void LightingPanelView::ShowLightingView(bool on)
{
    // The setting's write is best effort: the panel follows the switch even when wskb.ini cannot be written.
    (void)m_services.controller.StoreLightingView(on);
    // All key lights are cleared in both directions. When switching on in the user mode, the
    // user's own key colours are then painted again.
    lighting::ClearAllLights(m_services.lights);
    if (on && m_services.controller.State().mode == lighting::kUserMode && m_services.user != nullptr)
        m_services.user->RepaintKeyButtons();
    Show();
    // The signal is emitted after Show, so the window and the preview act on a panel that is
    // already redrawn.
    emit LightingViewChanged(on);
}

void LightingPanelView::PaintKey(int control)
{
    // Clicks are ignored while the view is off or when there is no UserLighting.
    if (!LightingViewOn() || m_services.user == nullptr)
        return;
    m_services.user->PaintKey(control);
}

} // namespace keyvane::view
