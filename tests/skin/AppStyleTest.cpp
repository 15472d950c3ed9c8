// The program's own dialogs and menus in the dark look, with the keyboard focus visible.

#include "skin/AppStyle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

using namespace keyvane;

namespace {

// Mean lightness (0-255) of a picture.
int MeanLightness(const QImage& image)
{
    // Converting to RGB32 makes pixel() return packed RGB whatever format the grab produced.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 sum = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x)
            sum += QColor(rgb.pixel(x, y)).lightness();
    }
    // An empty image gives 0 instead of dividing by zero.
    return rgb.width() * rgb.height() == 0 ? 0 : static_cast<int>(sum / (rgb.width() * rgb.height()));
}

// Pixels close to the accent colour.
int AccentPixels(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c(rgb.pixel(x, y));
            // A pixel counts when red is above 220, green is between 100 and 160, and blue is
            // below 40.
            if (c.red() > 220 && c.green() > 100 && c.green() < 160 && c.blue() < 40)
                ++count;
        }
    }
    return count;
}

using Factory = std::function<QWidget*(QWidget*)>;

} // namespace

// Registers the std::function alias with Qt's meta-type system so a QTest data column can hold it.
Q_DECLARE_METATYPE(Factory)

class AppStyleTest : public QObject {
    Q_OBJECT

private slots:
    // The style is applied to the application once, before any test function, so every widget
    // below is built under it.
    void initTestCase() { skin::ApplyAppStyle(*qApp); }

    // The box, the menu and Qt's own file dialog are dark, their text light.
    void dialogsAndMenusAreDark_data()
    {
        QTest::addColumn<Factory>("make");
        QTest::newRow("message box") << Factory([](QWidget*) {
            auto* box = new QMessageBox(QMessageBox::Question, QStringLiteral("Keyvane"),
                                        QStringLiteral("Reset this profile to its factory settings?"),
                                        QMessageBox::Yes | QMessageBox::No);
            return box;
        });
        QTest::newRow("menu") << Factory([](QWidget*) {
            auto* menu = new QMenu;
            menu->addAction(QStringLiteral("Restore profile from file..."));
            menu->addAction(QStringLiteral("Back up profile to file..."));
            return menu;
        });
        QTest::newRow("file dialog") << Factory([](QWidget*) {
            auto* dialog = new QFileDialog(nullptr, QStringLiteral("Save As"), QDir::tempPath(),
                                           QStringLiteral("Keyvane profiles (*.kvp);;All files (*)"));
            // Forcing Qt's widget dialog means the application's style draws it and grab() can
            // capture it, which a native dialog would not allow.
            dialog->setOption(QFileDialog::DontUseNativeDialog);
            return dialog;
        });
    }

    void dialogsAndMenusAreDark()
    {
        QFETCH(Factory, make);
        // The factories build parentless top-level widgets, so unique_ptr deletes each one at the
        // end of its row.
        std::unique_ptr<QWidget> widget(make(nullptr));
        widget->show();
        // Waiting for the window to be exposed keeps the grab from catching an unpainted surface.
        QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
        const int lightness = MeanLightness(widget->grab().toImage());
        // A mean under 70 of 255 counts as dark; the measured value is printed on failure.
        QVERIFY2(lightness < 70, qPrintable(QString::number(lightness)));
        QCOMPARE(widget->palette().color(QPalette::WindowText).lightness() > 200, true);
    }

    // The control with the keyboard focus shows the accent; the same control without focus does not.
    void focusIsVisible_data()
    {
        QTest::addColumn<Factory>("make");
        QTest::newRow("push button") << Factory([](QWidget* p) { return new QPushButton(QStringLiteral("OK"), p); });
        QTest::newRow("edit field") << Factory([](QWidget* p) { return new QLineEdit(QStringLiteral("255"), p); });
        QTest::newRow("combo box") << Factory([](QWidget* p) {
            auto* combo = new QComboBox(p);
            combo->addItems({QStringLiteral("Colour wave"), QStringLiteral("Breathing")});
            return combo;
        });
        QTest::newRow("table") << Factory([](QWidget* p) {
            auto* table = new QTableView(p);
            auto* model = new QStandardItemModel(2, 2, table);
            table->setModel(model);
            return table;
        });
        QTest::newRow("check box") << Factory([](QWidget* p) { return new QCheckBox(QStringLiteral("Delays"), p); });
    }

    void focusIsVisible()
    {
        QFETCH(Factory, make);
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // `other` takes the focus first, so `control` can be grabbed without it.
        auto* other = new QPushButton(QStringLiteral("other"), &window);
        QWidget* control = make(&window);
        // StrongFocus lets controls that take no tab focus by default receive it here.
        control->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(other);
        layout->addWidget(control);
        window.show();
        window.activateWindow();
        // Focus moves only inside an active window, so activation has to complete first.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        other->setFocus(Qt::TabFocusReason);
        // QTRY_VERIFY runs the event loop until the focus change arrives.
        QTRY_VERIFY(other->hasFocus());
        const QImage without = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(control->hasFocus());
        const QImage with = control->grab().toImage();
        // The unfocused grab must show no accent pixels and the focused grab more than 10.
        QCOMPARE(AccentPixels(without), 0);
        QVERIFY2(AccentPixels(with) > 10, qPrintable(QString::number(AccentPixels(with))));
    }
};

QTEST_MAIN(AppStyleTest)
#include "AppStyleTest.moc"
