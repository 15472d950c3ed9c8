#pragma once

#include <QHash>
#include <QImage>
#include <QString>

namespace keyvane::skin {

// Loads the pictures of a skin (JPEG, BMP, PNG and whatever else Qt's image readers know) and keeps each one
// once, so that windows sharing a picture share its memory. A missing, truncated or undecodable file gives a
// null image; the caller carries on without the picture.
class SkinPictures {
public:
    // The picture at `path`, read on first use. An empty path gives a null image.
    QImage Get(const QString& path);
    void Clear() { m_cache.clear(); }

    // Reads one picture without caching. Pictures whose declared size is beyond kMaxSide in either direction are
    // refused before decoding, so that a damaged header cannot make the program allocate gigabytes.
    static QImage Read(const QString& path);

    static constexpr int kMaxSide = 8192;

private:
    QHash<QString, QImage> m_cache;
};

} // namespace keyvane::skin
