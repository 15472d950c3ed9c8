#pragma once

#include <QLabel>
#include <QUrl>

namespace keyvane::skin {

// A text (or picture) that opens a web address when clicked, with a pointing-hand cursor.
class HyperLink : public QLabel {
    Q_OBJECT
public:
    explicit HyperLink(QWidget* parent = nullptr);

    void SetUrl(const QUrl& url) { m_url = url; }
    const QUrl& Url() const { return m_url; }

signals:
    // After a click, with whether the address was handed to the desktop.
    void Opened(bool ok);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Open();

    QUrl m_url;
};

} // namespace keyvane::skin
