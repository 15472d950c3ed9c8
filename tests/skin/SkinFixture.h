#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

// A temporary skin folder for one test: layout files and pictures written on demand.
class SkinFixture {
public:
    SkinFixture();

    QString Path(const QString& name) const;
    // Writes bytes as they are; returns the path.
    QString WriteFile(const QString& name, const QByteArray& bytes) const;
    // Writes a picture in the format the name's suffix stands for; returns the path.
    QString WritePicture(const QString& name, const QImage& picture) const;

    // A picture whose every pixel tells where it is: red = x, green = y, blue = tag. Lets a test see which part
    // of which picture a widget shows.
    static QImage Coordinates(int width, int height, int tag);
    // A picture of one colour.
    static QImage Plain(int width, int height, QRgb colour);

private:
    QTemporaryDir m_dir;
};
