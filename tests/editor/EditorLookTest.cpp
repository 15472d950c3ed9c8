// The editor as the user sees it, page by page and in both languages: every label and button text fits its
// control and no two visible controls overlap. With KEYVANE_EDITOR_SHOTS naming a folder, each page is saved
// there as a picture to look at.

#include "EditorFixture.h"

#include "editor/CompositeEditor.h"
#include "model/SkinControls.h"
#include "skin/ColouredLabel.h"
#include "skin/ImageButton.h"

#include <QDir>
#include <QFontMetrics>
#include <QPixmap>
#include <QtTest>

using namespace keyvane;
using editor::CompositeEditor;
using editor::testing::EditorFixture;
namespace ids = model::composite;

// Checks, for both language files and every editor page, that each visible named child of the
// editor stays inside the window, that its text fits the width it has and that no two of them
// overlap. The data function builds the rows, and the test opens the matching page on a fixture
// holding two twelve-step macros. Declaring Page as a metatype lets it be a column of the data
// table.
Q_DECLARE_METATYPE(CompositeEditor::Page)

class EditorLookTest : public QObject {
    Q_OBJECT

private slots:
    // Five rows per language file, tagged with the four characters after "Lang" in the file name,
    // so "Lang0409.ini" gives tags such as "0409 single key".
    void everyTextFitsAndNothingOverlaps_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<CompositeEditor::Page>("page");
        QTest::addColumn<bool>("macroOnly");
        for (const char* language : {"Lang0409.ini", "Lang0C0A.ini"}) {
            const QString name = QString::fromLatin1(language).mid(4, 4);
            QTest::addRow("%s single key", qPrintable(name)) << language << CompositeEditor::Page::SingleKey << false;
            QTest::addRow("%s macro", qPrintable(name)) << language << CompositeEditor::Page::Macro << false;
            QTest::addRow("%s multimedia", qPrintable(name)) << language << CompositeEditor::Page::Multimedia << false;
            QTest::addRow("%s function", qPrintable(name)) << language << CompositeEditor::Page::Function << false;
            // This row shows the same Macro page, but opened through StartMacroForm instead of
            // through a key, so it skips the page button and the Record click.
            QTest::addRow("%s macro form", qPrintable(name)) << language << CompositeEditor::Page::Macro << true;
        }
    }

    void everyTextFitsAndNothingOverlaps()
    {
        QFETCH(QString, language);
        QFETCH(CompositeEditor::Page, page);
        QFETCH(bool, macroOnly);
        EditorFixture f(language.toLatin1().constData());
        // Two macros of twelve steps each give the macro page something to lay out; the capacity
        // is what the editor's capacity callback returns.
        f.InstallMacros({1, 2}, 12);
        f.capacity = 4096;
        CompositeEditor& editor = *f.editor;
        if (macroOnly) {
            editor.StartMacroForm(0, QRect(100, 100, 40, 40));
        } else {
            // StartForKey must succeed before any page can be shown.
            QVERIFY(editor.StartForKey(0x01E, QRect(100, 100, 40, 40)));
            editor.ShowPageButton(page);
        }
        if (page == CompositeEditor::Page::Macro && !macroOnly)
            editor.Button(ids::kRecord)->click(); // the longer "stop" text

        QList<QWidget*> shown;
        // Only direct children that are visible and have an object name take part, because the
        // failure messages and the overlap order use the names.
        for (QWidget* child : editor.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible() && !child->objectName().isEmpty())
                shown << child;
        }
        // Stops a page that shows almost nothing from passing every check below.
        QVERIFY(shown.size() > 10);
        for (QWidget* widget : shown) {
            const QString name = widget->objectName();
            // A child's geometry is in the editor's coordinates, and the editor's own rect starts
            // at 0,0, so this means the child lies fully inside the window.
            QVERIFY2(editor.rect().contains(widget->geometry()),
                     qPrintable(name + QStringLiteral(" leaves the window")));
            if (auto* label = qobject_cast<skin::ColouredLabel*>(widget)) {
                const int needed = QFontMetrics(label->font()).horizontalAdvance(label->Text());
                QVERIFY2(needed <= label->width(), qPrintable(QStringLiteral("%1: \"%2\" needs %3 of %4 pixels")
                                                                  .arg(name, label->Text())
                                                                  .arg(needed)
                                                                  .arg(label->width())));
            }
            if (auto* button = qobject_cast<skin::ImageButton*>(widget); button && !button->text().isEmpty()) {
                QFont font(QString::fromLatin1("Arial Unicode MS"));
                // Button text is measured with a fixed font, not the button's own: point size 8
                // for the record button and 9 for the others.
                font.setPointSize(button->objectName() == QLatin1String("FUNC_MACRO_RECORD") ? 8 : 9);
                const int needed = QFontMetrics(font).horizontalAdvance(button->text());
                // For a 120-pixel button the text may take 120 - 30 - 4 = 86 pixels.
                const int room = button->width() - 30 - 4; // the glyph's margin and the right margin
                QVERIFY2(needed <= room, qPrintable(QStringLiteral("%1: \"%2\" needs %3 of %4 pixels")
                                                        .arg(name, button->text())
                                                        .arg(needed)
                                                        .arg(room)));
            }
            for (QWidget* other : shown) {
                // Each pair is checked once, from the widget whose name sorts later, and widgets
                // that share a name are never compared.
                if (other == widget || other->objectName() >= name)
                    continue;
                QVERIFY2(!widget->geometry().intersects(other->geometry()),
                         qPrintable(name + QStringLiteral(" overlaps ") + other->objectName()));
            }
        }

        const QString folder = qEnvironmentVariable("KEYVANE_EDITOR_SHOTS");
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            // The data tag names the picture, with spaces turned into underscores, so the row
            // "0409 macro form" is saved as 0409_macro_form.png.
            const QString file = QStringLiteral("%1/%2.png")
                                     .arg(folder, QString::fromLatin1(QTest::currentDataTag()))
                                     .replace(QLatin1Char(' '), QLatin1Char('_'));
            QVERIFY(editor.grab().save(file));
        }
        // Every row ends with the editor closed, whichever way it was opened.
        editor.CloseIfOpen();
    }
};

QTEST_MAIN(EditorLookTest)
#include "EditorLookTest.moc"
