#include "skingen/SkinPreview.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <map>

namespace keyvane::skingen {
namespace {

class Composer {
public:
    // m_image's initializer calls Load, which reads m_folder, so m_folder must stay declared
    // before m_image.
    Composer(const WindowSkin& window, const QString& folder)
        : m_window(window), m_folder(folder), m_image(Load(window.background))
    {
        // A missing or unreadable background gives a null image; a blank image of the window's
        // size is painted on instead so the controls still land in their places.
        if (m_image.isNull())
            m_image = QImage(window.size, QImage::Format_RGB32);
        m_painter.begin(&m_image);
    }

    QImage Finish()
    {
        m_painter.end();
        return m_image;
    }

    // The control's area cut from `picture` at the control's own place, as the image buttons do.
    void Cut(const std::string& key, const std::string& picture)
    {
        // The state pictures are full-window images, so the same rectangle serves as source and
        // destination; a missing control or a picture that failed to load draws nothing.
        const Element* e = m_window.Find(key);
        const QImage& source = Picture(picture);
        if (e != nullptr && !source.isNull())
            m_painter.drawImage(e->rect.topLeft(), source, e->rect);
    }

    void Show(const std::string& key, const std::string& picture, QPoint offset = QPoint(-1, -1))
    {
        const Element* e = m_window.Find(key);
        const QImage& source = Picture(picture);
        if (e == nullptr || source.isNull())
            return;
        // With the default offset (-1,-1) the whole picture is drawn at the control's top-left;
        // any offset with x ≥ 0 instead picks a control-sized cell starting there, as for the
        // arrow cells of Arrow.jpg.
        if (offset.x() < 0)
            m_painter.drawImage(e->rect.topLeft(), source);
        else
            m_painter.drawImage(e->rect.topLeft(), source, QRect(offset, e->rect.size()));
    }

    // A stand-in for a control the program draws: a field, or a label's text.
    void Stand(const std::string& key, const QString& text, bool field)
    {
        const Element* e = m_window.Find(key);
        if (e == nullptr)
            return;
        if (field) {
            m_painter.setPen(QColor(0x44, 0x47, 0x4e));
            m_painter.setBrush(QColor(0x12, 0x13, 0x15));
            // Shrinking by one pixel keeps the 1-pixel outline inside the control's rectangle,
            // since drawRect with such a pen covers width+1 by height+1 pixels.
            m_painter.drawRect(e->rect.adjusted(0, 0, -1, -1));
        }
        m_painter.setPen(QColor(228, 228, 228));
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(12);
        m_painter.setFont(f);
        // Field text is indented 6 pixels from the box edge, while a label's text starts flush
        // left; an empty text leaves just the box.
        m_painter.drawText(e->rect.adjusted(field ? 6 : 0, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    }

    void Text(const std::string& key, const QString& text, QColor colour = Qt::white)
    {
        const Element* e = m_window.Find(key);
        if (e == nullptr)
            return;
        m_painter.setPen(colour);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(13);
        m_painter.setFont(f);
        m_painter.drawText(e->rect, Qt::AlignCenter, text);
    }

private:
    QImage Load(const std::string& file) const { return QImage(QDir(m_folder).filePath(QString::fromStdString(file))); }

    // Each file is loaded at most once per Composer; a failed load is cached as a null image too,
    // so it is not retried, and the returned reference stays valid because std::map does not move
    // its elements on insert.
    const QImage& Picture(const std::string& file)
    {
        auto it = m_cache.find(file);
        if (it == m_cache.end())
            it = m_cache.emplace(file, Load(file)).first;
        return it->second;
    }

    const WindowSkin& m_window;
    QString m_folder;
    QImage m_image;
    QPainter m_painter;
    std::map<std::string, QImage> m_cache;
};

QImage PreviewMain(const WindowSkin& w, const QString& folder)
{
    Composer c(w, folder);
    // keys in several states: hover, pressed, assigned, lit
    c.Cut("KEY_011", "main_over.jpg");
    c.Cut("KEY_01E", "main_down.jpg");
    for (const char* key : {"KEY_012", "KEY_013", "KEY_03B", "FUNC_G1", "FUNC_G2", "KEY_01C"})
        c.Cut(key, "main_disable.jpg");
    for (const char* key : {"KEY_001", "KEY_002", "KEY_003", "KEY_004", "KEY_00F", "KEY_010"})
        c.Cut(key, "main_color1.jpg");
    for (const char* key : {"KEY_005", "KEY_006"})
        c.Cut(key, "main_color0.jpg");
    c.Cut("FUNC_PROFILE1", "main_disable.jpg");
    c.Cut("FUNC_REPORT4", "main_disable.jpg");
    c.Cut("LOCK_NUM", "main_over.jpg");
    c.Cut("CONTROL_CLOSE", "main_over.jpg");
    c.Cut("CONTROL2_APPLY", "main_disable.jpg");
    // w.offsets needs at least 13 entries for indexes 4 and 12.
    c.Show("LEFT_ARROW", "Arrow.jpg", w.offsets[4].second.topLeft());   // DOWN_ARROW_LEFT1
    c.Show("RIGHT_ARROW", "Arrow.jpg", w.offsets[12].second.topLeft()); // DOWN_ARROW_RIGHT1
    c.Text("FUNC_PROFILE1", QStringLiteral("Profile 1"));
    c.Text("FUNC_PROFILE2", QStringLiteral("Profile 2"));
    c.Text("FUNC_PROFILE3", QStringLiteral("Profile 3"));
    c.Text("FUNC_DEFAULT", QStringLiteral("Reset"));
    c.Text("FUNC_PROFILES", QStringLiteral("Profiles"));
    c.Text("FUNC_MACRO", QStringLiteral("Macros..."), QColor(0xff, 0x82, 0x00));
    c.Text("FUNC_SWITCH", QStringLiteral("Key functions"));
    // CONTROL2_APPLY was cut from the disabled picture above, so its caption is grey to match.
    c.Text("CONTROL2_APPLY", QStringLiteral("Apply"), QColor(0x7f, 0x7f, 0x7f));
    c.Text("CONTROL_OK", QStringLiteral("OK"));
    c.Text("CONTROL_CANCEL", QStringLiteral("Cancel"));
    // lighting panel switched on, modes 1-3 layout
    c.Stand("CONTROL_UsbStatic", QStringLiteral("Report rate"), false);
    c.Stand("CONTROL_DengStatic", QStringLiteral("Lighting"), false);
    c.Show("CONTROL_DengStaPic", "dengdown.bmp");
    c.Stand("CONTROL_XGcombox", QStringLiteral("Color wave"), true);
    c.Stand("CONTROL_LightStatic", QStringLiteral("Brightness"), false);
    c.Show("CONTROL_LightSlider", "3.bmp");
    c.Stand("CONTROL_SpeedStatic", QStringLiteral("Speed"), false);
    c.Show("CONTROL_SpeedSlider", "7.bmp");
    c.Stand("CONTROL_BLFXStatic2", QStringLiteral("Direction"), false);
    c.Show("CONTROL_BLFXLStaPic2", "leftdown.bmp");
    c.Show("CONTROL_BLFXRStaPic2", "rightup.bmp");
    c.Stand("CONTROL_HXysStatic", QStringLiteral("Color"), false);
    c.Stand("CONTROL_HXysButton", QString(), true);
    c.Show("CONTROL_HXsjsStaPic", "sjsdown.bmp");
    c.Stand("CONTROL_HXsjsStatic", QStringLiteral("Multicolor"), false);
    c.Stand("CONTROL_RGBStatic", QStringLiteral("RGB"), false);
    c.Stand("COLOR_R", QStringLiteral("255"), true);
    c.Stand("COLOR_G", QStringLiteral("130"), true);
    c.Stand("COLOR_B", QStringLiteral("0"), true);
    // Builds CONTROL_Color1 to CONTROL_Color8, each shown with the bitmap of the same number,
    // Color1.bmp to Color8.bmp.
    for (int i = 1; i <= 8; ++i)
        c.Show("CONTROL_Color" + std::to_string(i), "Color" + std::to_string(i) + ".bmp");
    c.Show("CONTROL_JDTStatic", "jdt6.bmp");
    return c.Finish();
}

QImage PreviewProfile(const WindowSkin& w, const QString& folder)
{
    Composer c(w, folder);
    // An empty text draws the list as an empty field.
    c.Stand("PROGRAM_LIST", QString(), true);
    c.Cut("FUNC_LOAD", "Profile_over.jpg");
    c.Cut("CONTROL2_APPLY", "Profile_down.jpg");
    c.Text("FUNC_ADD", QStringLiteral("Add"));
    c.Text("FUNC_LOAD", QStringLiteral("Load"), QColor(0xff, 0x82, 0x00));
    c.Text("FUNC_DELETE", QStringLiteral("Delete"));
    c.Text("CONTROL_OK", QStringLiteral("OK"));
    c.Text("CONTROL_CANCEL", QStringLiteral("Cancel"));
    c.Text("CONTROL2_APPLY", QStringLiteral("Apply"), QColor(0x7f, 0x7f, 0x7f));
    return c.Finish();
}

QImage PreviewComposite(const WindowSkin& w, const QString& folder)
{
    Composer c(w, folder);
    // the macro page shown
    for (const char* key : {"CONTROL_TITLE", "CONTROL_OSK", "CONTROL_KEY", "CONTROL_MEDIA", "CONTROL_FUNCTION",
                            "CONTROL_CLEAR", "CONTROL_OK", "CONTROL_CANCEL"})
        c.Cut(key, "key_normal.jpg");
    c.Cut("CONTROL_MACRO", "key_down.jpg");
    c.Cut("CONTROL_MASK", "macro_disable.jpg");
    for (const char* key :
         {"FUNC_MACRO_ADD", "FUNC_MACRO_DELETE", "FUNC_MACRO_RECORD", "FUNC_MACRO_UP_TOP", "FUNC_MACRO_UP",
          "FUNC_MACRO_DOWN", "FUNC_MACRO_DOWN_BOTTOM", "FUNC_MACRO_DELETE2", "FUNC_MACRO_CLEAR"})
        c.Cut(key, "macro_normal.jpg");
    // Drawn over the normal cut this button got in the loop above, so the later hover picture is
    // the one that shows.
    c.Cut("FUNC_MACRO_UP", "macro_over.jpg");
    c.Stand("KEY_SETTING", QStringLiteral("Key settings"), false);
    c.Text("CONTROL_KEY", QStringLiteral("Key"));
    c.Text("CONTROL_MACRO", QStringLiteral("Macro"), QColor(0xff, 0x9b, 0x04));
    c.Text("CONTROL_MEDIA", QStringLiteral("Multimedia"));
    c.Text("CONTROL_FUNCTION", QStringLiteral("Function"));
    c.Stand("MARCO_NAME_SETTING", QStringLiteral("Macro name:"), false);
    c.Stand("FUNC_MACRO_LIST", QStringLiteral("Macro 1"), true);
    c.Stand("FUNC_MACRO_LIST2", QString(), true);
    c.Text("FUNC_MACRO_RECORD", QStringLiteral("Record"));
    c.Text("FUNC_MACRO_UP_TOP", QStringLiteral("Top"));
    c.Text("FUNC_MACRO_UP", QStringLiteral("Up"), QColor(0xff, 0x82, 0x00));
    c.Text("FUNC_MACRO_DOWN", QStringLiteral("Down"));
    c.Text("FUNC_MACRO_DOWN_BOTTOM", QStringLiteral("Bottom"));
    c.Text("FUNC_MACRO_DELETE2", QStringLiteral("Delete"));
    c.Text("FUNC_MACRO_CLEAR", QStringLiteral("Clear"));
    c.Stand("FUNC_MACRO_RECORD_DELAY", QString(), true);
    c.Stand("FUNC_MACRO_RECORD_DELAY2", QStringLiteral("Record delays"), false);
    c.Stand("FUNC_MACRO_CYCLES_PROMPT", QStringLiteral("Repeat:"), false);
    c.Stand("FUNC_MACRO_CYCLES", QStringLiteral("1"), true);
    c.Text("CONTROL_OK", QStringLiteral("OK"));
    c.Text("CONTROL_CANCEL", QStringLiteral("Cancel"));
    return c.Finish();
}

} // namespace

bool WritePreviews(const SkinDescription& skins, const QString& skinFolder, const QString& outputFolder)
{
    QDir out(outputFolder);
    // mkpath(".") creates the output folder and any missing parents.
    out.mkpath(QStringLiteral("."));
    bool ok = PreviewMain(skins.main, skinFolder).save(out.filePath(QStringLiteral("preview_main.png")));
    // The save comes before && ok so each preview is still written after an earlier one fails; ok
    // ends false if any save failed.
    ok = PreviewProfile(skins.profile, skinFolder).save(out.filePath(QStringLiteral("preview_profile.png"))) && ok;
    ok =
        PreviewComposite(skins.composite, skinFolder).save(out.filePath(QStringLiteral("preview_composite.png"))) && ok;
    return ok;
}

} // namespace keyvane::skingen
