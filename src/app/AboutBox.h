#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace keyvane::i18n {
class TextSource;
}

namespace keyvane::app {

// The About box: a window without owner showing what the program is, its copyright and the web address of the
// skin. The main window keeps at most one; OK and Esc only hide it.
class AboutBox : public QDialog {
    Q_OBJECT

public:
    AboutBox(const i18n::TextSource& texts, QString webAddress);

    // Title LANG_ABOUT_TITLE, texts GUANYU_JIESHAO and GUANYU_BANQUAN, button LANG_ABOUT_OK.
    void ApplyTexts();

private:
    const i18n::TextSource& m_texts;
    QLabel* m_introduction;
    QLabel* m_copyright;
    QLabel* m_link;
    QPushButton* m_ok;
};

} // namespace keyvane::app
