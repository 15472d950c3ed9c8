// The lighting panel as the user sees it on the built skin, for each kind of mode and in both languages: every
// shown control lies inside the window, no shown control overlaps another control of the window, and every
// label's text fits. With KEYVANE_LIGHTING_SHOTS naming a folder, each case is saved there as a picture.

#include "LightingFixture.h"

#include "skin/AppStyle.h"
#include "skin/ColouredLabel.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QtTest>

using namespace keyvane;
using view::testing::LightingFixture;
namespace ids = model::main_window;

class LightingLookTest : public QObject {
    Q_OBJECT

private slots:
    // Palette and style sheet are set once for the whole run, before any window exists, so fonts
    // and sizes match the application's look.
    void initTestCase()
    {
        qApp->setPalette(skin::AppPalette());
        qApp->setStyleSheet(skin::AppStyleSheet());
    }

    void nothingCutOffNothingOverlaps_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("mode");
        for (const char* language : {"Lang0409.ini", "Lang0C0A.ini"}) {
            // The four characters after "Lang" name the row, so "Lang0C0A.ini" gives "0C0A".
            const QString name = QString::fromLatin1(language).mid(4, 4);
            QTest::addRow("%s static", qPrintable(name)) << language << 6;
            QTest::addRow("%s wave", qPrintable(name)) << language << 1;
            QTest::addRow("%s rows", qPrintable(name)) << language << 12;
            QTest::addRow("%s rings", qPrintable(name)) << language << 18;
            QTest::addRow("%s palette", qPrintable(name)) << language << 17;
            QTest::addRow("%s per key", qPrintable(name)) << language << 20;
        }
    }

    void nothingCutOffNothingOverlaps()
    {
        QFETCH(QString, language);
        QFETCH(int, mode);
        // The temporary byte array lives until the fixture is built, which is as long as the char
        // pointer is used.
        LightingFixture f(language.toLatin1().constData());
        f.Load();
        f.panel->SetLightingView(true);
        auto* selector = f.Control<QComboBox>(ids::kModeSelectorKey);
        const int position = f.controller->Modes().PositionOf(mode);
        selector->setCurrentIndex(position);
        // setCurrentIndex does not emit activated, so the signal is sent by hand to run the
        // panel's mode change as a user pick would.
        emit selector->activated(position);
        f.window.show();
        // Waiting until the window is exposed lets the layout settle before any geometry is read.
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));

        QList<QWidget*> panel;
        QList<QWidget*> others;
        // Only visible, named direct children are compared; those the panel knows by name are its
        // controls, and every other one belongs to the rest of the window.
        for (QWidget* child : f.window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isHidden() || child->objectName().isEmpty())
                continue;
            (f.panel->Control(child->objectName().toStdString()) != nullptr ? panel : others) << child;
        }
        QVERIFY(panel.size() >= 14); // switch, selector, brightness, presets, RGB fields, the mode's own
        for (QWidget* widget : panel) {
            const QString name = widget->objectName();
            QVERIFY2(f.window.rect().contains(widget->geometry()), qPrintable(name + QStringLiteral(" is cut off")));
            if (auto* label = qobject_cast<skin::ColouredLabel*>(widget)) {
                const int needed = QFontMetrics(label->font()).horizontalAdvance(label->Text());
                QVERIFY2(needed <= label->width(), qPrintable(QStringLiteral("%1: \"%2\" needs %3 of %4 pixels")
                                                                  .arg(name, label->Text())
                                                                  .arg(needed)
                                                                  .arg(label->width())));
            }
            // Panel pairs are checked once: a panel widget is compared only with panel widgets
            // whose names sort before its own, while every other window control is compared with
            // each panel widget.
            for (QWidget* other : panel + others) {
                if (other == widget || (panel.contains(other) && other->objectName() >= name))
                    continue;
                QVERIFY2(!widget->geometry().intersects(other->geometry()),
                         qPrintable(name + QStringLiteral(" overlaps ") + other->objectName()));
            }
        }
        // The selector shows the mode's whole name.
        const int nameWidth = QFontMetrics(selector->font()).horizontalAdvance(selector->currentText());
        QVERIFY2(nameWidth + 40 <= selector->width(), qPrintable(selector->currentText()));

        const QString folder = qEnvironmentVariable("KEYVANE_LIGHTING_SHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            // Spaces in the data tag become underscores, so folder shots and tag "0409 per key"
            // give shots/0409_per_key.png.
            const QString file = QStringLiteral("%1/%2.png")
                                     .arg(folder, QString::fromLatin1(QTest::currentDataTag()))
                                     .replace(QLatin1Char(' '), QLatin1Char('_'));
            // grab() renders the shown window into a pixmap; a failed save fails the row.
            QVERIFY(f.window.grab().save(file));
        }
    }
};

QTEST_MAIN(LightingLookTest)
#include "LightingLookTest.moc"
