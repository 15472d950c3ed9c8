#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>
#include <string>
#include <string_view>

#include "storage/IniDocument.h"

namespace keyvane::skin {

// One layout file of a skinned window: where each control sits (section BUTTONINFO), offsets of pictures inside
// shared pictures (BUTTONINFO2) and the window's own pictures (SCREEN). The file is read once, with the INI
// engine's profile-string rules (case-insensitive names, first match wins, values of at most 259 UTF-16 units).
// A missing or unreadable file behaves as a file without keys.
class SkinLayout {
public:
    SkinLayout() = default;
    explicit SkinLayout(const QString& layoutFile);

    const QString& FilePath() const { return m_filePath; }
    // The folder the layout file lies in; its pictures are looked up there.
    const QString& Folder() const { return m_folder; }
    bool IsLoaded() const { return m_document.has_value(); }

    // The raw value of a key, or `defaultValue` when the file, section or key is missing.
    std::string Value(std::string_view section, std::string_view key, std::string_view defaultValue) const;

    // Rectangle of a control (section BUTTONINFO), "1,1,1,1,x" when the key is missing.
    QRect Rect(std::string_view key) const;
    // Offset of a control's picture inside a shared picture (section BUTTONINFO2): x and y of the rectangle.
    QPoint Offset(std::string_view key) const;
    // Value of a SCREEN key ("Main", "Mask", "Link"), empty when missing.
    QString Screen(std::string_view key) const;
    // Path of a picture named in the layout file, in the layout file's folder; empty for an empty name.
    QString PicturePath(const QString& fileName) const;

    // Reads a rectangle as "%d,%d,%d,%d" does: the numbers are taken in order while the text matches; a number
    // that was not reached stays 0 and text after the fourth number is ignored. Numbers are held within
    // +-16777215 (the largest widget size).
    static QRect ParseRect(std::string_view text);
    // (1, 1) is where a skin puts the controls it does not want: they are hidden and disabled.
    static bool IsHiddenPlacement(const QRect& rect) { return rect.x() == 1 && rect.y() == 1; }

    static constexpr std::string_view kDefaultRect = "1,1,1,1,x";
    static constexpr std::string_view kScreenSection = "SCREEN";
    static constexpr std::string_view kButtonSection = "BUTTONINFO";
    static constexpr std::string_view kOffsetSection = "BUTTONINFO2";

private:
    QString m_filePath;
    QString m_folder;
    std::optional<storage::IniDocument> m_document;
};

} // namespace keyvane::skin
