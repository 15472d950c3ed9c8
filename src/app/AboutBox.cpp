#include "app/AboutBox.h"

#include "i18n/TextKeys.h"
#include "i18n/TextSource.h"
#include "skin/UrlOpener.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace keyvane::app {

namespace {

QString qtText(const i18n::TextSource& texts, std::string_view key)
{
    // QString::fromStdString reads the bytes as UTF-8.
    return QString::fromStdString(texts.Text(key));
}

} // namespace

AboutBox::AboutBox(const i18n::TextSource& texts, QString webAddress) : QDialog(nullptr), m_texts(texts)
{
    setObjectName(QStringLiteral("aboutBox"));
    // Closing keeps the object alive, so the owner's pointer stays valid and the box can be shown
    // again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(this);
    m_introduction = new QLabel(this);
    m_introduction->setObjectName(QStringLiteral("introductionLabel"));
    m_introduction->setWordWrap(true);
    auto* version = new QLabel(QStringLiteral("Keyvane %1").arg(QCoreApplication::applicationVersion()), this);
    version->setObjectName(QStringLiteral("versionLabel"));
    m_copyright = new QLabel(this);
    m_copyright->setObjectName(QStringLiteral("copyrightLabel"));
    m_copyright->setWordWrap(true);
    m_link = new QLabel(this);
    m_link->setObjectName(QStringLiteral("webLink"));
    m_link->setTextFormat(Qt::RichText);
    // Through the one check every address of the program passes: a skin's address never starts a program.
    m_link->setOpenExternalLinks(false);
    connect(m_link, &QLabel::linkActivated, this, [](const QString& link) { (void)skin::UrlOpener::Open(QUrl(link)); });
    // The address is HTML-escaped before it goes into the rich-text anchor, so a quote or '<'
    // cannot end the href or add markup.
    m_link->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(webAddress.toHtmlEscaped()));
    m_ok = new QPushButton(this);
    m_ok->setObjectName(QStringLiteral("okButton"));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::hide);

    layout->addWidget(m_introduction);
    layout->addWidget(version);
    layout->addWidget(m_copyright);
    layout->addWidget(m_link);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    layout->addLayout(buttons);
    setMinimumWidth(360);
    // Called last because it dereferences every label and the button made above.
    ApplyTexts();
}

void AboutBox::ApplyTexts()
{
    setWindowTitle(qtText(m_texts, i18n::keys::kLangAboutTitle));
    m_introduction->setText(qtText(m_texts, i18n::keys::kGuanyuJieshao));
    m_copyright->setText(qtText(m_texts, i18n::keys::kGuanyuBanquan));
    m_ok->setText(qtText(m_texts, i18n::keys::kLangAboutOk));
}

} // namespace keyvane::app
