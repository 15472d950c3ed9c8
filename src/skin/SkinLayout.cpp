#include "skin/SkinLayout.h"

#include <QDir>
#include <QFileInfo>

#include "storage/IniFile.h"
#include "storage/TextEncoding.h"

namespace keyvane::skin {

namespace {

constexpr std::size_t kMaxValueUnits = 259;

bool IsScanSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Coordinates are held within what a widget can take (QWIDGETSIZE_MAX), so that x + width never overflows.
constexpr long long kCoordinateLimit = 16777215;

// One "%d" conversion: optional blanks, an optional sign and at least one digit. A number beyond
// +-kCoordinateLimit is held at that limit. False when no digit follows, in which case the scan stops.
bool ScanInt(std::string_view text, std::size_t& pos, int& out)
{
    std::size_t p = pos;
    while (p < text.size() && IsScanSpace(text[p]))
        ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    if (p >= text.size() || text[p] < '0' || text[p] > '9')
        return false;
    long long value = 0;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
        value = value * 10 + (text[p] - '0');
        if (value > kCoordinateLimit)
            value = kCoordinateLimit;
    }
    out = static_cast<int>(negative ? -value : value);
    pos = p;
    return true;
}

// A picture must come from the layout's own folder: only the last component of the name counts.
QString PlainFileName(const QString& name)
{
    QString plain = name.trimmed();
    const qsizetype cut = std::max(plain.lastIndexOf(QLatin1Char('/')), plain.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        plain = plain.mid(cut + 1);
    if (plain == QLatin1String(".") || plain == QLatin1String(".."))
        return {};
    return plain;
}

} // namespace

SkinLayout::SkinLayout(const QString& layoutFile)
    : m_filePath(layoutFile), m_folder(QFileInfo(layoutFile).absolutePath())
{
    m_document = storage::IniFile(std::filesystem::path(layoutFile.toStdString())).Load();
}

std::string SkinLayout::Value(std::string_view section, std::string_view key, std::string_view defaultValue) const
{
    std::optional<std::string> value;
    if (m_document)
        value = m_document->Find(section, key);
    return storage::TruncateUtf8ToUnits(value ? *value : defaultValue, kMaxValueUnits);
}

QRect SkinLayout::Rect(std::string_view key) const
{
    return ParseRect(Value(kButtonSection, key, kDefaultRect));
}

QPoint SkinLayout::Offset(std::string_view key) const
{
    return ParseRect(Value(kOffsetSection, key, kDefaultRect)).topLeft();
}

QString SkinLayout::Screen(std::string_view key) const
{
    return QString::fromStdString(Value(kScreenSection, key, ""));
}

QString SkinLayout::PicturePath(const QString& fileName) const
{
    const QString plain = PlainFileName(fileName);
    if (plain.isEmpty())
        return {};
    QDir folder(m_folder);
    if (folder.exists(plain))
        return folder.filePath(plain);
    // Skins written on systems whose file names ignore case name their pictures in any case.
    const QStringList entries = folder.entryList(QDir::Files);
    for (const QString& entry : entries) {
        if (entry.compare(plain, Qt::CaseInsensitive) == 0)
            return folder.filePath(entry);
    }
    return folder.filePath(plain);
}

QRect SkinLayout::ParseRect(std::string_view text)
{
    int numbers[4] = {0, 0, 0, 0};
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (pos >= text.size() || text[pos] != ',')
                break;
            ++pos;
        }
        if (!ScanInt(text, pos, numbers[i]))
            break;
    }
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

} // namespace keyvane::skin
