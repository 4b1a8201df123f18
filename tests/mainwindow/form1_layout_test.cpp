// The main window as laid out, before its start-up: every control read back
// from the live widgets by name.
#include "tests/mainwindow/form1harness.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QtTest>

namespace {

// These colours are shared by the two data tables: controls_data() expects them in the widgets'
// palettes, paintedColours_data() in the pixels of the drawn window.
const QColor orange(255, 192, 128);
const QColor green(128, 255, 128);
const QColor cyan(0, 255, 255);
const QColor yellow(255, 255, 0);
const QColor darkRed(192, 0, 0);
const QColor blue(0, 0, 255);
// Default-constructed and therefore invalid; controls() tests isValid() and then takes the
// expected colour from the application's palette for that widget.
const QColor standard; // the platform's colour for that kind of control

const QString serif = QStringLiteral("Liberation Serif");
// Left empty as a marker: controls() then compares with QApplication::font() and ignores the row's
// point size and bold flag.
const QString windowDefault; // the window's default font

// Group boxes, buttons, labels and line edits share no common accessor for their text, so each
// kind is tried in turn; QAbstractButton covers both push buttons and radio buttons. Other
// widgets, such as the lists and the slider, give a null string, which compares equal to the
// `none` of their rows.
QString captionOf(const QWidget *widget)
{
    if (auto *box = qobject_cast<const QGroupBox *>(widget))
        return box->title();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    return QString();
}

// The palette role in which a widget draws its text, so that controls() compares the colour really
// used. The button test names QPushButton and not QAbstractButton because radio buttons draw with
// WindowText, as labels and group boxes do.
QPalette::ColorRole textRole(const QWidget *widget)
{
    if (qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QListWidget *>(widget))
        return QPalette::Text;
    if (qobject_cast<const QPushButton *>(widget))
        return QPalette::ButtonText;
    return QPalette::WindowText;
}

} // namespace

// Checks the window in two ways: by the properties its widgets report and, in paintedColours(), by
// the pixels they produce. Each test function, and each data row, builds a Form1Harness of its
// own, so clicks made in one test can't reach another. QtTest calls a function whose name ends in
// _data first, then runs the function of the same name once for each row.
class Form1LayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void window();
    void controls_data();
    void controls();
    void paintedColours_data();
    void paintedColours();
    void stacking();
    void focusOrder();
    void optionGroupsAreExclusive();
    void layoutState();
};

// QtTest runs this before the test functions and skips them if it fails. The dpi decides how large
// a point size comes out: at 96 dpi, 9.75 points are 9.75 * 96 / 72 = 13 pixels.
void Form1LayoutTest::initTestCase()
{
    // The pixel figures below are those of a 96 dpi screen.
    QCOMPARE(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96.0);
}

void Form1LayoutTest::window()
{
    Form1Harness h;
    QCOMPARE(h.form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(h.form.windowTitle(), QStringLiteral("Conversion de fichiers Midi en Wav"));
    // Size, minimum and maximum must agree: together they make the window impossible to resize,
    // which the absolute coordinates of the controls rely on.
    QCOMPARE(h.form.size(), QSize(568, 392));
    QCOMPARE(h.form.minimumSize(), QSize(568, 392));
    QCOMPARE(h.form.maximumSize(), QSize(568, 392));
    QCOMPARE(h.form.palette().color(h.form.backgroundRole()), QColor(0, 64, 0));
    QVERIFY(h.form.autoFillBackground());
    QVERIFY(!h.form.windowIcon().isNull());
    // An icon made from a file name is non-null even if the file can't be read, so only asking for
    // a pixmap shows that the image is there.
    QVERIFY(!h.form.windowIcon().pixmap(32, 32).isNull());

    // Single bits are tested instead of the whole value, leaving the platform and Qt free to set
    // others.
    const Qt::WindowFlags flags = h.form.windowFlags();
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(flags & Qt::WindowSystemMenuHint);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));

    // No media-device widget and no common dialog: the devices are objects of their own.
    QVERIFY(!h.form.findChild<QObject *>(QStringLiteral("MMControl1")));
    QVERIFY(!h.form.findChild<QObject *>(QStringLiteral("MMControl2")));
    QVERIFY(!h.form.findChild<QObject *>(QStringLiteral("CommonDialog1")));
}

// One row for each control, named after the widget's objectName, which controls() uses to find it.
// Geometry is relative to the parent, not the window: Option8 at (80, 48) in Frame7 at (8, 136) in
// Frame4 at (392, 8) stands at (480, 192) in the window.
void Form1LayoutTest::controls_data()
{
    // Names and types here must match the QFETCH lines in controls(), and the order must match the
    // values streamed by `row`.
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<qreal>("pointSize");
    QTest::addColumn<bool>("bold");

    // The typed parameters convert the literals before they are streamed: a bare 12 would go in as
    // an int and not fit the qreal column. Captions become QString from UTF-8, which the accented
    // ones need.
    auto row = [](const char *name, const char *parent, QRect geometry, const QString &caption, QColor background,
                  QColor text, const QString &family, qreal pointSize, bool bold) {
        QTest::newRow(name) << QString::fromLatin1(parent) << geometry << caption << background << text << family
                            << pointSize << bold;
    };
    const QString none;

    row("Frame4", "Form1", {392, 8, 169, 217}, "Options", orange, darkRed, serif, 12, true);
    row("Frame7", "Frame4", {8, 136, 153, 73}, "Fréquence", green, blue, serif, 9.75, true);
    row("Option8", "Frame7", {80, 48, 65, 17}, "44 KHz", cyan, standard, serif, 8.25, true);
    row("Option7", "Frame7", {80, 24, 65, 17}, "32 KHz", cyan, standard, serif, 8.25, true);
    row("Option6", "Frame7", {8, 48, 65, 17}, "22 KHz", yellow, standard, serif, 8.25, true);
    row("Option5", "Frame7", {8, 24, 65, 17}, "11 KHz", yellow, standard, serif, 8.25, true);
    row("Frame6", "Frame4", {8, 80, 153, 49}, "Nombre de bits", green, blue, serif, 9.75, true);
    row("Option4", "Frame6", {80, 24, 65, 17}, "16 bits", cyan, standard, serif, 8.25, true);
    row("Option3", "Frame6", {8, 24, 65, 17}, "8 bits", cyan, standard, serif, 8.25, true);
    row("Frame5", "Frame4", {8, 24, 153, 49}, "Mono/stéréo", green, blue, serif, 9.75, true);
    row("Option2", "Frame5", {80, 24, 65, 17}, "Stéréo", cyan, standard, serif, 8.25, true);
    row("Option1", "Frame5", {8, 24, 65, 17}, "Mono", cyan, standard, serif, 8.25, true);
    // With windowDefault as family, the 0 and false that end the row are only fillers and are not
    // compared.
    row("Frame3", "Form1", {8, 8, 89, 217}, none, orange, standard, windowDefault, 0, false);
    row("Dir1", "Frame3", {0, 24, 89, 182}, none, standard, standard, windowDefault, 0, false);
    row("Drive1", "Frame3", {0, 0, 89, 21}, none, standard, standard, windowDefault, 0, false);
    row("Frame2", "Form1", {96, 8, 113, 217}, "MIDIS", orange, blue, serif, 9.75, true);
    row("File1", "Frame2", {0, 24, 113, 180}, none, standard, darkRed, serif, 6.75, true);
    row("Frame1", "Form1", {208, 8, 177, 217}, "Fichiers sélectionnés", orange, blue, serif, 9.75, true);
    row("List1", "Frame1", {0, 24, 169, 180}, none, standard, QColor(0, 128, 0), serif, 6.75, true);
    row("Text1", "Form1", {208, 352, 353, 33}, none, standard, standard, serif, 9.75, true);
    row("SSCommand9", "Form1", {152, 336, 41, 41}, none, standard, standard, windowDefault, 0, false);
    row("SSCommand8", "Form1", {392, 272, 81, 33}, "Ecouter", standard, standard, serif, 9.75, true);
    row("SSCommand7", "Form1", {392, 312, 81, 33}, "A propos", standard, standard, serif, 9.75, true);
    row("SSCommand6", "Form1", {480, 312, 81, 33}, "Lisez-moi", standard, standard, serif, 9.75, true);
    row("SSCommand5", "Form1", {480, 232, 81, 33}, "Abandon", standard, standard, serif, 9.75, true);
    row("SSCommand4", "Form1", {480, 272, 81, 33}, "Quitter", standard, standard, serif, 9.75, true);
    row("Label5", "Form1", {40, 304, 137, 25}, none, green, darkRed, serif, 12, true);
    row("Label3", "Form1", {48, 336, 97, 33}, " 99 : 99", QColor(0, 0, 0), yellow, serif, 20.25, true);
    // Label5, Label3 and SSCommand9 lie inside this rectangle but are its siblings, children of
    // Form1, so only the stacking order keeps them visible; stacking() checks that.
    row("Label2", "Form1", {8, 272, 193, 113}, none, green, darkRed, serif, 13.5, true);
    row("Label1", "Form1", {208, 272, 177, 73}, "Position du fichier en cours", green, darkRed, serif, 9.75, true);
    row("Slider1", "Form1", {208, 304, 177, 34}, none, standard, standard, windowDefault, 0, false);
    row("SSCommand3", "Form1", {392, 232, 81, 33}, "Convertir", standard, standard, serif, 9.75, true);
    row("SSCommand2", "Form1", {208, 232, 177, 33}, "Tout désélectionner", standard, standard, serif, 9.75, true);
    row("SSCommand1", "Form1", {8, 232, 193, 33}, "Tout sélectionner", standard, standard, serif, 9.75, true);
}

void Form1LayoutTest::controls()
{
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, caption);
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    QFETCH(QString, family);
    QFETCH(qreal, pointSize);
    QFETCH(bool, bold);

    Form1Harness h;
    // isVisible() below is true only once the window itself is shown.
    h.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.form));

    QWidget *widget = h.find(QTest::currentDataTag());
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget()->objectName(), parent);
    QCOMPARE(widget->geometry(), geometry);
    // The widget's corner is mapped to window coordinates first, since geometry() is relative to
    // the parent. A control reaching past the 568 by 392 area by even one pixel fails.
    QVERIFY(QRect(QPoint(0, 0), h.form.size()).contains(QRect(widget->mapTo(&h.form, QPoint(0, 0)), widget->size())));
    QCOMPARE(captionOf(widget), caption);
    QVERIFY(widget->isVisible());
    QVERIFY(widget->isEnabled());

    // The palette is asked for by widget because Qt may keep different ones for different classes.
    // Children inherit colours set on their parent, so a row with `standard` also catches leaks,
    // such as Frame7's blue text reaching its options.
    const QPalette standardPalette = QApplication::palette(widget);
    const QColor expectedBackground =
        background.isValid() ? background : standardPalette.color(widget->backgroundRole());
    QCOMPARE(widget->palette().color(widget->backgroundRole()), expectedBackground);
    const QPalette::ColorRole role = textRole(widget);
    QCOMPARE(widget->palette().color(role), text.isValid() ? text : standardPalette.color(role));

    const QFont font = widget->font();
    // QFontInfo tells which font was really matched, whereas QFont repeats the name requested; a
    // missing family thus fails here instead of passing with a substitute.
    if (family.isEmpty()) {
        QCOMPARE(QFontInfo(font).family(), QFontInfo(QApplication::font()).family());
        QCOMPARE(font.pointSizeF(), QApplication::font().pointSizeF());
    } else {
        QCOMPARE(QFontInfo(font).family(), family);
        QCOMPARE(font.pointSizeF(), pointSize);
        QCOMPARE(font.weight(), bold ? QFont::Bold : QFont::Normal);
        QVERIFY(!font.italic() && !font.underline() && !font.strikeOut());
    }
}

// Points are in window coordinates and sit on flat areas away from text and borders, as the
// comparison is exact. Option5, for example, covers x 408 to 472 and y 168 to 184, so (470, 169)
// is just inside its top right corner; (300, 228) falls between the frames, which end at y 224,
// and the buttons, which start at 232.
void Form1LayoutTest::paintedColours_data()
{
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QColor>("colour");

    QTest::newRow("window margin") << QPoint(3, 3) << QColor(0, 64, 0);
    QTest::newRow("window between frames and buttons") << QPoint(300, 228) << QColor(0, 64, 0);
    QTest::newRow("Frame4 beside its groups") << QPoint(396, 140) << orange;
    QTest::newRow("Frame2 under the file list") << QPoint(150, 220) << orange;
    QTest::newRow("Frame5 between its options") << QPoint(478, 60) << green;
    QTest::newRow("Option5 yellow") << QPoint(470, 169) << yellow;
    QTest::newRow("Option6 yellow") << QPoint(470, 193) << yellow;
    QTest::newRow("Option7 cyan") << QPoint(542, 169) << cyan;
    QTest::newRow("Option8 cyan") << QPoint(542, 193) << cyan;
    QTest::newRow("Label2 strip above Label5") << QPoint(150, 296) << green;
    QTest::newRow("Label2 left of Label3") << QPoint(20, 360) << green;
    QTest::newRow("Label5") << QPoint(170, 325) << green;
    QTest::newRow("Label3") << QPoint(140, 365) << QColor(0, 0, 0);
    QTest::newRow("Label1 strip above the slider") << QPoint(380, 300) << green;
    QTest::newRow("Label1 under the slider") << QPoint(380, 342) << green;
}

// A palette can hold the right colour while the widget never paints it, which controls() would not
// notice; this renders the window and reads the pixel. The point indexes the image directly, which
// holds at a device pixel ratio of 1.
void Form1LayoutTest::paintedColours()
{
    QFETCH(QPoint, point);
    QFETCH(QColor, colour);

    Form1Harness h;
    h.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.form));
    const QImage image = h.form.grab().toImage();
    QCOMPARE(image.pixelColor(point), colour);
}

// Overlapping siblings are told apart with childAt(), which returns the topmost widget at a point,
// going down to the innermost child.
void Form1LayoutTest::stacking()
{
    Form1Harness h;
    auto at = [&](int x, int y) { return h.form.childAt(x, y); };
    // A point over a frame may hit a list inside it or that list's viewport, so descendants count
    // as the named widget too. A null hit, where no child lies, gives false.
    auto within = [&](const char *name, QWidget *widget) {
        QWidget *owner = h.find(name);
        return widget && (widget == owner || owner->isAncestorOf(widget));
    };

    // Each frame covers the adjacent edge of the frame on its right.
    QVERIFY(within("Frame3", at(96, 100)));
    // Frame2 spans x 96 to 208 and Frame1 starts at 208, so that one column belongs to both and
    // shows which is on top.
    QVERIFY(within("Frame2", at(208, 100)));
    // The current-file panel: Label2's strip above Label5, the labels and the button on it.
    QCOMPARE(at(150, 290), h.find("Label2"));
    QCOMPARE(at(100, 315), h.find("Label5"));
    QCOMPARE(at(60, 350), h.find("Label3"));
    QCOMPARE(at(170, 355), h.find("SSCommand9"));
    // The slider lies over the lower part of Label1, whose caption shows above it.
    QCOMPARE(at(300, 285), h.find("Label1"));
    QVERIFY(within("Slider1", at(300, 320)));

    // Controls that are windows lie above every label.
    int highestLabel = -1;
    // Qt keeps sibling widgets in children() from bottom to top, so an index serves as a height.
    // The comparison holds if the topmost label is still below the lowest other widget.
    int lowestOther = INT_MAX;
    const QObjectList children = h.form.children();
    for (int i = 0; i < children.size(); ++i) {
        auto *widget = qobject_cast<QWidget *>(children.at(i));
        // children() may also hold objects that are not widgets; they have no place in the
        // stacking.
        if (!widget)
            continue;
        if (qobject_cast<QLabel *>(widget))
            highestLabel = std::max(highestLabel, i);
        else
            lowestOther = std::min(lowestOther, i);
    }
    // Without this, a form with no labels would leave highestLabel at -1 and pass the next check.
    QVERIFY(highestLabel >= 0);
    QVERIFY(highestLabel < lowestOther);
}

// Reads the focus chain itself instead of pressing Tab. The chain is a ring, so the walk from
// Text1 ends when it comes back there.
void Form1LayoutTest::focusOrder()
{
    Form1Harness h;
    QWidget *start = h.find("Text1");
    QStringList order;
    QWidget *widget = start;
    do {
        // The ring also contains widgets that Tab doesn't stop at, such as labels, and the form
        // itself; these are passed over.
        if ((widget->focusPolicy() & Qt::TabFocus) && widget->window() == &h.form && widget->isEnabled()
            && widget != &h.form)
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != start);

    const QStringList expected = {
        "Text1",   "List1",      "Drive1",     "Dir1",       "Option1",    "Option2",    "Option3",    "Option4",
        "Option5", "Option6",    "Option7",    "Option8",    "File1",      "SSCommand1", "SSCommand2", "SSCommand3",
        "Slider1", "SSCommand4", "SSCommand5", "SSCommand6", "SSCommand7", "SSCommand8", "SSCommand9",
    };
    QCOMPARE(order, expected);

    h.form.show();
    // A widget holds the application's focus only while its window is active, so waiting for
    // exposure, as elsewhere, would not be enough.
    QVERIFY(QTest::qWaitForWindowActive(&h.form));
    QCOMPARE(QApplication::focusWidget(), h.find("Text1"));
}

// Radio buttons exclude one another among children of the same parent, so the frames form the
// groups: options 1 and 2, 3 and 4, and 5 to 8.
void Form1LayoutTest::optionGroupsAreExclusive()
{
    Form1Harness h;
    h.form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&h.form));
    auto option = [&](int number) {
        // The temporary byte array lives until the end of the full expression, so the pointer
        // stays valid throughout the find() call.
        return h.find<QRadioButton>(QStringLiteral("Option%1").arg(number).toLatin1().constData());
    };
    // One character for each option, Option1 first: "x..xx..." means that 1, 4 and 5 are checked.
    auto chosen = [&] {
        QString result;
        for (int number = 1; number <= 8; ++number)
            result += option(number)->isChecked() ? QLatin1Char('x') : QLatin1Char('.');
        return result;
    };

    QCOMPARE(chosen(), QStringLiteral("........"));
    for (int number : {1, 4, 5})
        QTest::mouseClick(option(number), Qt::LeftButton);
    QCOMPARE(chosen(), QStringLiteral("x..xx..."));
    // Each click from here on must clear only its own group: 2 clears 1, then 8 clears 5, then 3
    // clears 4, leaving 2, 3 and 8.
    QTest::mouseClick(option(2), Qt::LeftButton);
    QCOMPARE(chosen(), QStringLiteral(".x.xx..."));
    QTest::mouseClick(option(8), Qt::LeftButton);
    QCOMPARE(chosen(), QStringLiteral(".x.x...x"));
    QTest::mouseClick(option(3), Qt::LeftButton);
    QCOMPARE(chosen(), QStringLiteral(".xx....x"));
    // The conversion reads the same choice.
    using conversion::Option;
    QVERIFY(h.form.optionChosen(Option::Stereo) && h.form.optionChosen(Option::Bits8)
            && h.form.optionChosen(Option::Rate44));
    // These three are the ones chosen first and cleared since, so a stale choice would show here.
    QVERIFY(!h.form.optionChosen(Option::Mono) && !h.form.optionChosen(Option::Bits16)
            && !h.form.optionChosen(Option::Rate11));
}

// Reads the form as the harness constructs it, neither loaded nor shown.
void Form1LayoutTest::layoutState()
{
    Form1Harness h;
    QCOMPARE(h.find<QListWidget>("List1")->count(), 0);
    QCOMPARE(h.find<QSlider>("Slider1")->minimum(), 0);
    QCOMPARE(h.find<QSlider>("Slider1")->value(), 0);
    QCOMPARE(h.find<QSlider>("Slider1")->orientation(), Qt::Horizontal);
    QCOMPARE(h.find<QLineEdit>("Text1")->text(), QString());
    QVERIFY(!h.find<QLineEdit>("Text1")->isReadOnly());
    QCOMPARE(h.find<QListWidget>("List1")->selectionMode(), QAbstractItemView::SingleSelection);
    // Entries must stay in the order they were added.
    QVERIFY(!h.find<QListWidget>("List1")->isSortingEnabled());

    auto *label2 = h.find<QLabel>("Label2");
    QVERIFY(label2->wordWrap());
    QCOMPARE(label2->alignment(), Qt::AlignLeft | Qt::AlignTop);
    QCOMPARE(label2->frameShape(), QFrame::NoFrame);
    // Plain text keeps characters such as < and & in the label from being taken for markup.
    QCOMPARE(label2->textFormat(), Qt::PlainText);

    auto *ssCommand9 = h.find<QPushButton>("SSCommand9");
    QVERIFY(!ssCommand9->icon().isNull());
    QCOMPARE(ssCommand9->iconSize(), QSize(32, 32));
    // As with the window's icon, a non-null icon doesn't prove that its image loads.
    QVERIFY(!ssCommand9->icon().pixmap(32, 32).isNull());
}

// Supplies a main() that creates the QApplication widgets need. The .moc file is included because
// the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(Form1LayoutTest)
#include "form1_layout_test.moc"
