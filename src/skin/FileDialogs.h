#pragma once

#include <QString>

#include <string_view>

class QWidget;

namespace keyvane::skin {

// Every open and save dialog of the program. Tests queue the chosen file names with SetNextFileName(); an empty
// name stands for a cancelled dialog.
class FileDialogs {
public:
    // The chosen file, empty when the user cancelled. `filter` is in Qt's form ("Profiles (*.prf);;All (*)").
    static QString GetOpenFileName(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter);
    // As above; `defaultSuffix` (without the dot) is added to a name typed without one.
    static QString GetSaveFileName(QWidget* parent, const QString& caption, const QString& folder,
                                   const QString& filter, const QString& defaultSuffix = {});

    // A filter in the "Text|pattern|Text|pattern||" form of the language files and resources, in Qt's form.
    // Several patterns of one entry are separated by ';'. A trailing text without a pattern is dropped.
    static QString FilterFromPipes(std::string_view pipes);

    // What the last dialog was asked for, for tests.
    struct Request {
        QString caption;
        QString folder;
        QString filter;
        bool save = false;
    };

    static void SetNextFileName(const QString& fileName);
    static Request LastRequest();
    static void ResetForTests();
};

} // namespace keyvane::skin
