// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/testsettings.h"
#include "support/testwidgets.h"
#include "virtualcamerafixture.h"

#include "panelwindow.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTest>
#include <QTranslator>

#include <memory>

using Fake = FakeCameraControls;

namespace {

// Builds one record for each id from 0 to kCameraControlCount - 1, with range 0 to 100 and value
// 50. Only white balance and focus are given Auto support, so a panel built from this list has
// rows with and without a usable Auto box.
QList<CameraControlInfo> allTwelveControls()
{
    QList<CameraControlInfo> controls;
    for (int id = 0; id < kCameraControlCount; ++id)
        controls.append(Fake::control(id, 0, 100, 50, id == WhiteBalance || id == Focus));
    return controls;
}

// Returns the slider's direct parent, which the tests treat as the group that is hidden or shown.
// Putting another container between the two would make the checks look at the wrong widget.
QWidget *zoomGroup(MainWindowProbe &probe)
{
    return probe.zoomSlider()->parentWidget();
}

// Runs the layout passes a change has left pending, nested layouts included.
void settleLayouts()
{
    // The null receiver delivers requests for all objects of this thread, and the type filter
    // leaves other events queued. Laying out one widget can resize others and leave a new request,
    // hence more than one pass.
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

// The position is relative to the top-level window, so widgets with different parents can be
// compared and moving the window itself changes nothing.
QRect placeInWindow(const QWidget *widget)
{
    return {widget->mapTo(widget->window(), QPoint()), widget->size()};
}

// Where the field's first character is drawn once the line edit has scrolled to show its end: as
// far right as with the cursor at the start when the whole value fits, further left when not.
int textStartWithEndInView(QLineEdit *edit, bool endInView)
{
    // Position text().size() lies behind the last character, so the next paint must bring the end
    // of the value into view; position 0 asks for the start instead.
    edit->setCursorPosition(endInView ? int(edit->text().size()) : 0);
    edit->grab(); // the line edit scrolls while it paints
    // Moving the cursor back after the paint leaves the scroll offset alone, so the cursor
    // rectangle now marks where the first character sits under that offset. Doing this before
    // grab() would lose the scrolled state.
    edit->setCursorPosition(0);
    return edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().left();
}

QString accessibleText(QWidget *widget, QAccessible::Text text)
{
    // The query can return null. The marker text then turns up in the failed comparison instead of
    // the test crashing on the pointer.
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(widget);
    return interface ? interface->text(text) : QStringLiteral("<no interface>");
}

// What a screen reader announces a control as. On Linux a list's name is its current item, and
// its label comes through the label relation.
QString announcedName(QWidget *widget)
{
    QAccessibleInterface *interface = QAccessible::queryAccessibleInterface(widget);
    if (!interface)
        return QStringLiteral("<no interface>");
    if (qobject_cast<QComboBox *>(widget)) {
        // Each relation is a pair of the related interface and the relation type, so first().first
        // is the label widget's interface. Only the first label counts; a list without one yields
        // a marker that matches no expected name.
        const auto labels = interface->relations(QAccessible::Label);
        return labels.isEmpty() ? QStringLiteral("<no label>")
                                : labels.first().first->text(QAccessible::Name);
    }
    return interface->text(QAccessible::Name);
}

// The control with the keyboard focus: a field's line edit stands for its spin box.
QWidget *focusedControl()
{
    // This is null when no widget of the application has the focus, so the parent may only be
    // asked for after the check. Callers have to cope with a null result, as describe() does.
    QWidget *widget = QApplication::focusWidget();
    if (widget && qobject_cast<QAbstractSpinBox *>(widget->parentWidget()))
        return widget->parentWidget();
    return widget;
}

// Turns widgets into class name plus accessible name, so a failed comparison of two lists can be
// read. Two widgets of the same class with the same name compare equal here, and a null entry
// becomes a marker.
QStringList describe(const QList<QWidget *> &widgets)
{
    QStringList names;
    for (QWidget *widget : widgets) {
        names.append(widget ? QString::fromLatin1(widget->metaObject()->className()) + ' '
                             + accessibleText(widget, QAccessible::Name)
                            : QStringLiteral("<none>"));
    }
    return names;
}

// Inside a combo box's popup or a spin box's line edit: the outer widget is the control.
bool partOfAnotherControl(const QWidget *widget)
{
    // The walk starts at the parent, so a combo box or spin box does not count as part of itself
    // and is still checked for a name.
    for (const QWidget *parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
        if (qobject_cast<const QComboBox *>(parent)
            || qobject_cast<const QAbstractSpinBox *>(parent))
            return true;
    }
    return false;
}

// For tests that depend on keyboard focus, painting or final geometry, which need a window that is
// really on screen. Tests that only read values and states use PanelWindow without showing it.
struct ShownPanel : PanelWindow
{
    using PanelWindow::PanelWindow;

    // Returns false if the window does not become active before Qt's timeout. Callers verify the
    // result, because focus and key events need an active window.
    bool show()
    {
        window->show();
        return QTest::qWaitForWindowActive(window.get());
    }

    // Widgets on a tab page that is not current are not visible and cannot take the focus. The
    // lens rows are on page 1, so a test typing into the focus row must switch first.
    void showParameterPage(int index)
    {
        window->findChild<QTabWidget *>("parameterTabs")->setCurrentIndex(index);
    }
};

} // namespace

// Lets the list travel through QVariant as a column type of the data tables. The macro has to
// stand outside any namespace, which is why it follows the anonymous one.
Q_DECLARE_METATYPE(QList<CameraControlInfo>)

class ControlsPanelTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void emptyListShowsTheBackendError();
    void placesRowsByControl_data();
    void placesRowsByControl();
    void rowShowsTheRecord_data();
    void rowShowsTheRecord();
    void acceptedWriteMovesThePartner_data();
    void acceptedWriteMovesThePartner();
    void aWriteShowsWhatTheCameraTook();
    void typingIntoASteppedFieldWritesOnce_data();
    void typingIntoASteppedFieldWritesOnce();
    void aFieldShowsItsWidestValuesWhole_data();
    void aFieldShowsItsWidestValuesWhole();
    void theFieldsLineUp();
    void theAutoHintKeepsItsPlace();
    void theThemeShowsTickAndDisabledState();
    void presetButtonsStayWhenTheStatusGrows();
    void accessibleNames_data();
    void accessibleNames();
    void everyFocusableWidgetHasAName();
    void tabFollowsTheRows();
    void applyAndRestoreRefreshTheRowsInPlace();
    void refusedWriteLeavesThePartner_data();
    void refusedWriteLeavesThePartner();
    void autoSwitch();
    void refusedAutoSwitchIsReverted();
    void englishNamesAndMessages();
    void withoutBackendNothingIsBuilt();
    void adjustmentsWithoutCamera();

private:
    // Exists from init() to cleanup(), so for the length of one test function or one data row.
    std::unique_ptr<TestSettings> m_settings;
};

// Qt Test calls this before every test function and again for each of its data rows, so no row
// sees the settings object of the one before.
void ControlsPanelTest::init()
{
    m_settings = std::make_unique<TestSettings>();
}

// Runs after a failed test too. Without the reset, the next init() would construct its new object
// while the old one still existed, because the assignment destroys the old one last.
void ControlsPanelTest::cleanup()
{
    m_settings.reset();
}

void ControlsPanelTest::emptyListShowsTheBackendError()
{
    PanelWindow panel;
    panel.fake->openError = QStringLiteral("无法打开摄像头参数接口");
    // The bar and the zoom group are first put into the opposite of the expected state, so the
    // checks below prove that opening the camera changed them.
    panel.probe->presetBar()->setEnabled(true);
    panel.probe->zoomSlider()->parentWidget()->hide();

    panel.openCamera("Desk Cam");

    QCOMPARE(layoutContent(panel.probe->imageControlsLayout()),
             QStringList {QStringLiteral("无法打开摄像头参数接口")});
    // The error text replaces the count line of the image group only; the lens group keeps its
    // usual note even though it has no rows.
    QCOMPARE(layoutContent(panel.probe->lensControlsLayout()),
             QStringList {QStringLiteral("仅显示此摄像头支持的镜头参数。")});
    QVERIFY(!panel.probe->presetBar()->isEnabled());
    QVERIFY(!zoomGroup(*panel.probe)->isHidden());
}

void ControlsPanelTest::placesRowsByControl_data()
{
    // The expected lists use the notation of layoutContent(): plain text for a label and "row:"
    // plus the control's name for a row, in layout order.
    QTest::addColumn<QList<CameraControlInfo>>("controls");
    QTest::addColumn<QStringList>("image");
    QTest::addColumn<QStringList>("lens");
    QTest::addColumn<bool>("zoomGroupHidden");

    const QString note = QStringLiteral("仅显示此摄像头支持的镜头参数。");
    // The count covers the image and lens groups together but is shown in the image group. Zoom
    // and focus alone therefore give a count of 2 above an otherwise empty image list.
    const auto count = [](int n) {
        return QStringLiteral("已识别 %1 项可调参数，仅显示当前摄像头支持的项目。").arg(n);
    };

    QTest::newRow("zoom and focus only")
        << QList<CameraControlInfo> {Fake::control(Zoom, 100, 500, 100),
                                     Fake::control(Focus, 0, 250, 0, true, true)}
        << QStringList {count(2)}
        << QStringList {note, QStringLiteral("row:变焦"), QStringLiteral("row:对焦")} << true;
    // Ten image rows and two lens rows add up to the 12 in the text. The order of the names is
    // checked as well, so reordering the rows fails here.
    QTest::newRow("all twelve") << allTwelveControls()
                                << QStringList {count(12),
                                                QStringLiteral("row:亮度"),
                                                QStringLiteral("row:对比度"),
                                                QStringLiteral("row:色相"),
                                                QStringLiteral("row:饱和度"),
                                                QStringLiteral("row:锐度"),
                                                QStringLiteral("row:Gamma"),
                                                QStringLiteral("row:白平衡"),
                                                QStringLiteral("row:背光补偿"),
                                                QStringLiteral("row:增益"),
                                                QStringLiteral("row:曝光")}
                                << QStringList {note, QStringLiteral("row:变焦"),
                                                QStringLiteral("row:对焦")}
                                << true;
    // Without a zoom record the separate zoom group must stay available, so the last column is
    // false. With a zoom row in the lens list that group is hidden, as in the two cases above.
    QTest::newRow("exposure stays in the image group, no zoom control")
        << QList<CameraControlInfo> {Fake::control(Exposure, 3, 2047, 250, true, true),
                                     Fake::control(Focus, 0, 250, 0)}
        << QStringList {count(2), QStringLiteral("row:曝光")}
        << QStringList {note, QStringLiteral("row:对焦")} << false;
}

void ControlsPanelTest::placesRowsByControl()
{
    QFETCH(QList<CameraControlInfo>, controls);
    QFETCH(QStringList, image);
    QFETCH(QStringList, lens);
    QFETCH(bool, zoomGroupHidden);

    PanelWindow panel(controls);
    panel.openCamera("Desk Cam");

    QCOMPARE(layoutContent(panel.probe->imageControlsLayout()), image);
    QCOMPARE(layoutContent(panel.probe->lensControlsLayout()), lens);
    QVERIFY(panel.probe->presetBar()->isEnabled());
    // The window is never shown here, so isVisible() would be false for every widget. isHidden()
    // reports only whether the widget itself was hidden.
    QCOMPARE(zoomGroup(*panel.probe)->isHidden(), zoomGroupHidden);
    // Building the rows sets every value before connecting, so nothing reaches the device.
    QCOMPARE(panel.fake->writes(), QList<Fake::Call> {});

    // A second rebuild replaces the rows instead of adding to them.
    panel.probe->rebuildControlsPanel();
    QCOMPARE(layoutContent(panel.probe->imageControlsLayout()), image);
    QCOMPARE(layoutContent(panel.probe->lensControlsLayout()), lens);
}

void ControlsPanelTest::rowShowsTheRecord_data()
{
    QTest::addColumn<CameraControlInfo>("control");
    // What the widgets end up with can differ from the record, while the tooltip keeps the
    // record's own numbers. Range 10 to -10 with value 0 shows 10 for all three, because Qt makes
    // the minimum the only legal value. Value 9 in range 0 to 7 shows 7.
    QTest::addColumn<int>("shownMinimum");
    QTest::addColumn<int>("shownMaximum");
    QTest::addColumn<int>("shownValue");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("name");

    // The current value is 10 and the initial value -3, so the tooltip shows which of the two it
    // was built from.
    CameraControlInfo manual = Fake::control(Brightness, -64, 64, 10, true, false, 2);
    manual.initialValue = -3;
    QTest::newRow("manual, with Auto")
        << manual << -64 << 64 << 10 << QStringLiteral("范围：-64 ～ 64，初始值：-3")
        << QStringLiteral("亮度");
    QTest::newRow("automatic, with Auto")
        << Fake::control(WhiteBalance, 2800, 6500, 4600, true, true, 10) << 2800 << 6500 << 4600
        << QStringLiteral("范围：2800 ～ 6500，初始值：4600") << QStringLiteral("白平衡");
    // The camera adjusts this control itself but offers no switch. The row is disabled and shows
    // its hint, while the Auto box stays hidden.
    QTest::newRow("automatic without Auto box")
        << Fake::control(Exposure, 3, 2047, 250, false, true) << 3 << 2047 << 250
        << QStringLiteral("范围：3 ～ 2047，初始值：250") << QStringLiteral("曝光");
    QTest::newRow("minimum equals maximum")
        << Fake::control(Gamma, 100, 100, 100) << 100 << 100 << 100
        << QStringLiteral("范围：100 ～ 100，初始值：100") << QStringLiteral("Gamma");
    // Backends filter these out; a record that slips through must still give a usable row.
    QTest::newRow("maximum below minimum")
        << Fake::control(Hue, 10, -10, 0) << 10 << 10 << 10
        << QStringLiteral("范围：10 ～ -10，初始值：0") << QStringLiteral("色相");
    // A step of 0 is expected to reach both widgets unchanged, since the test compares their steps
    // with the record's.
    QTest::newRow("step 0") << Fake::control(Gain, 0, 100, 40, false, false, 0) << 0 << 100 << 40
                            << QStringLiteral("范围：0 ～ 100，初始值：40")
                            << QStringLiteral("增益");
    QTest::newRow("value outside the range")
        << Fake::control(Sharpness, 0, 7, 9) << 0 << 7 << 7
        << QStringLiteral("范围：0 ～ 7，初始值：9") << QStringLiteral("锐度");
}

// Opens a panel with a single record and compares every part of its row with it. The fetched range
// and value are what the widgets should show; step, Auto support and automatic state are compared
// with the record directly.
void ControlsPanelTest::rowShowsTheRecord()
{
    QFETCH(CameraControlInfo, control);
    QFETCH(int, shownMinimum);
    QFETCH(int, shownMaximum);
    QFETCH(int, shownValue);
    QFETCH(QString, toolTip);
    QFETCH(QString, name);

    PanelWindow panel({control});
    panel.openCamera("Desk Cam");

    const RowView row = findRow(*panel.probe, name);
    QVERIFY(row.isValid());
    // The field and the slider must agree on range and value, so the same three checks run over a
    // tuple from each.
    for (const auto &[minimum, maximum, value] :
         {std::tuple {row.spinBox->minimum(), row.spinBox->maximum(), row.spinBox->value()},
          std::tuple {row.slider->minimum(), row.slider->maximum(), row.slider->value()}}) {
        QCOMPARE(minimum, shownMinimum);
        QCOMPARE(maximum, shownMaximum);
        QCOMPARE(value, shownValue);
    }
    QCOMPARE(row.spinBox->singleStep(), control.step);
    QCOMPARE(row.slider->singleStep(), control.step);
    // The page step equals the single step, so the page keys also move the slider by one step
    // only.
    QCOMPARE(row.slider->pageStep(), control.step);
    QCOMPARE(row.spinBox->toolTip(), toolTip);
    QVERIFY(row.slider->toolTip().isEmpty());
    QCOMPARE(row.slider->orientation(), Qt::Horizontal);

    QCOMPARE(row.autoCheck->text(), QStringLiteral("自动"));
    QCOMPARE(row.autoCheck->isHidden(), !control.supportsAuto);
    QCOMPARE(row.autoCheck->isChecked(), control.automatic);
    // Being enabled depends on the automatic state alone, not on Auto support: a control that
    // supports Auto but is set to manual can be edited.
    QCOMPARE(row.slider->isEnabled(), !control.automatic);
    QCOMPARE(row.spinBox->isEnabled(), !control.automatic);
    QCOMPARE(row.hint->text(), QStringLiteral("自动调节中，关闭自动后可手动修改"));
    QCOMPARE(row.hint->isHidden(), !control.automatic);
    QVERIFY(row.hint->wordWrap());
    // Holds for the clamped rows too: showing 7 for a recorded 9 must not send the 7 to the
    // camera.
    QCOMPARE(panel.fake->writes(), QList<Fake::Call> {});
}

void ControlsPanelTest::acceptedWriteMovesThePartner_data()
{
    QTest::addColumn<bool>("fromSlider");
    QTest::newRow("slider") << true;
    QTest::newRow("spin box") << false;
}

void ControlsPanelTest::acceptedWriteMovesThePartner()
{
    QFETCH(bool, fromSlider);

    // The contrast record puts a second row in the panel. The write list below then also proves
    // that the change was sent under the focus id and nothing went to the other control.
    PanelWindow panel({Fake::control(Contrast, 0, 100, 50), Fake::control(Focus, 0, 250, 20)});
    panel.openCamera("Desk Cam");
    // An accepted write is silent: the status text has to be the same before and after it.
    const QString statusBefore = panel.status();

    const RowView row = findRow(*panel.probe, QStringLiteral("对焦"));
    QVERIFY(row.isValid());
    if (fromSlider)
        row.slider->setValue(120);
    else
        row.spinBox->setValue(120);

    QCOMPARE(row.slider->value(), 120);
    QCOMPARE(row.spinBox->value(), 120);
    // One write: the partner was moved with its signals blocked.
    QCOMPARE(panel.fake->writes(), QList<Fake::Call> {Fake::valueCall(Focus, 120)});
    // The record is compared as well as the widgets, because a later rebuild takes its values from
    // the backend.
    QCOMPARE(panel.fake->record(Focus)->value, 120);
    QCOMPARE(panel.status(), statusBefore);
    // The blocking was undone: the partner writes again when it is moved itself.
    if (fromSlider)
        row.spinBox->setValue(121);
    else
        row.slider->setValue(121);
    // One write from the first move and one from the partner's, with no echo from either.
    QCOMPARE(panel.fake->writes().size(), 2);
}

void ControlsPanelTest::aWriteShowsWhatTheCameraTook()
{
    PanelWindow panel({Fake::control(Focus, 0, 250, 20)});
    // The fake then takes only multiples of 10 for focus, standing in for a camera that adjusts
    // what it is sent.
    panel.fake->deviceSteps.insert(Focus, 10);
    panel.openCamera("Desk Cam");
    const RowView row = findRow(*panel.probe, QStringLiteral("对焦"));

    row.slider->setValue(123);
    // The request carries the 123 the user chose. Both widgets then move to the 120 that was
    // taken, including the slider that was moved, and the list still holding one call shows that
    // this correction is not written back.
    QCOMPARE(panel.fake->writes(), QList<Fake::Call> {Fake::valueCall(Focus, 123)});
    QCOMPARE(row.slider->value(), 120);
    QCOMPARE(row.spinBox->value(), 120);
}

void ControlsPanelTest::typingIntoASteppedFieldWritesOnce_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("finishWithEnter");
    QTest::addColumn<int>("shown");

    QTest::newRow("120, Enter") << QStringLiteral("120") << true << 120;
    QTest::newRow("120, leaving the field") << QStringLiteral("120") << false << 120;
    // With a device step of 5, 123 is taken as 120, the multiple below it, although 125 would be
    // nearer.
    QTest::newRow("123 shows what the camera rounded it to")
        << QStringLiteral("123") << true << 120;
}

void ControlsPanelTest::typingIntoASteppedFieldWritesOnce()
{
    QFETCH(QString, typed);
    QFETCH(bool, finishWithEnter);
    QFETCH(int, shown);

    // The row's step and the device step set below are both 5. The starting value 50 differs from
    // every expected result, so an ignored entry cannot pass.
    ShownPanel panel({Fake::control(Focus, 0, 250, 50, false, false, 5)});
    panel.fake->deviceSteps.insert(Focus, 5);
    QVERIFY(panel.show());
    panel.openCamera("Desk Cam");
    panel.showParameterPage(1);
    const RowView row = findRow(*panel.probe, QStringLiteral("对焦"));
    QVERIFY(row.isValid());
    // The row has to be visible before it can take the focus, and the focus has to arrive before
    // the key clicks, so both are waited for.
    QTRY_VERIFY(row.container->isVisible());
    row.spinBox->setFocus();
    QTRY_VERIFY(row.spinBox->hasFocus());
    // With the old text selected, the first digit replaces it. Otherwise the digits would be added
    // to the 50 already in the field.
    row.spinBox->selectAll();

    QTest::keyClicks(row.spinBox, typed);
    // Typing 120 passes through 1 and 12, which are also inside the range. None of them may reach
    // the camera before the entry is finished.
    QCOMPARE(panel.fake->writes(), QList<Fake::Call> {});
    // Enter and moving the focus elsewhere are the two ways to finish an entry, and either must
    // commit it once.
    if (finishWithEnter)
        QTest::keyClick(row.spinBox, Qt::Key_Enter);
    else
        row.slider->setFocus();

    // The single write carries the number as typed, even when the camera rounds it: 123 is sent
    // and 120 is shown.
    QCOMPARE(panel.fake->writes(), QList<Fake::Call> {Fake::valueCall(Focus, typed.toInt())});
    QCOMPARE(row.spinBox->value(), shown);
    // The text is checked apart from the value, so a field that still displays the typed 123 while
    // holding 120 fails.
    QCOMPARE(row.spinBox->text(), QString::number(shown));
    QCOMPARE(row.slider->value(), shown);
}

void ControlsPanelTest::aFieldShowsItsWidestValuesWhole_data()
{
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    // Each list has the end of the range with the most characters and numbers in between, because
    // digits can differ in width in some fonts and the largest number need not be the widest.
    QTest::addColumn<QList<int>>("values");

    QTest::newRow("0 to 255") << 0 << 255 << QList<int> {255, 188, 0};
    QTest::newRow("-64 to 64") << -64 << 64 << QList<int> {-64, -58, 64};
    QTest::newRow("2800 to 6500") << 2800 << 6500 << QList<int> {2800, 4450, 6500};
    QTest::newRow("1000 to 10000") << 1000 << 10000 << QList<int> {1070, 8888, 10000};
    QTest::newRow("0 to 100000") << 0 << 100000 << QList<int> {100000, 88888};
    // Here the minimum is the wide end, with a sign and six digits against a single 0. A width
    // worked out from the maximum alone would cut it off.
    QTest::newRow("-100000 to 0") << -100000 << 0 << QList<int> {-100000, -88888};
}

void ControlsPanelTest::aFieldShowsItsWidestValuesWhole()
{
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(QList<int>, values);

    // Declared before the panel, so it is destroyed after it and the style sheet object exists for
    // as long as the window does. The space left for the text depends on the style, so the order
    // matters.
    const ProgramStyleSheet styleSheet;
    ShownPanel panel({Fake::control(WhiteBalance, minimum, maximum, minimum)});
    QVERIFY(panel.show());
    panel.openCamera("Desk Cam");
    const RowView row = findRow(*panel.probe, QStringLiteral("白平衡"));
    QTRY_VERIFY(row.container->isVisible());
    settleLayouts();
    // The spin box draws its number in an inner line edit, and that is the widget that scrolls
    // when the text is too wide.
    auto *edit = row.spinBox->findChild<QLineEdit *>();
    QVERIFY(edit);

    for (int value : values) {
        row.spinBox->setValue(value);
        QCOMPARE(edit->text(), QString::number(value));
        // Equal positions mean that showing the end needed no scrolling, so the whole value fits.
        // Each call paints the field afresh, so neither depends on the other having run first.
        QCOMPARE(textStartWithEndInView(edit, true), textStartWithEndInView(edit, false));
    }
}

void ControlsPanelTest::theFieldsLineUp()
{
    const ProgramStyleSheet styleSheet;
    // The largest values have three, four and two digits, so fields sized from their own range
    // would come out with different widths.
    ShownPanel panel({Fake::control(Brightness, 0, 255, 128),
                      Fake::control(WhiteBalance, 2800, 6500, 4450),
                      Fake::control(Contrast, 0, 10, 5)});
    QVERIFY(panel.show());
    panel.openCamera("Desk Cam");
    const RowView brightness = findRow(*panel.probe, QStringLiteral("亮度"));
    QTRY_VERIFY(brightness.container->isVisible());
    settleLayouts();

    const QRect field = placeInWindow(brightness.spinBox);
    for (const QString &name : {QStringLiteral("白平衡"), QStringLiteral("对比度")}) {
        const RowView row = findRow(*panel.probe, name);
        QVERIFY2(row.isValid(), qPrintable(name));
        const QRect place = placeInWindow(row.spinBox);
        // Only left edge and width are compared, since the rows lie below each other and differ in
        // their vertical position.
        QCOMPARE(place.left(), field.left());
        QCOMPARE(place.width(), field.width());
    }
}

void ControlsPanelTest::theAutoHintKeepsItsPlace()
{
    // White balance starts automatic with its hint showing. The gain row comes after it, so it
    // would shift if the layout gave the hint's space away.
    ShownPanel panel({Fake::control(WhiteBalance, 2800, 6500, 4600, true, true),
                      Fake::control(Gain, 0, 100, 10)});
    QVERIFY(panel.show());
    panel.openCamera("Desk Cam");
    const RowView whiteBalance = findRow(*panel.probe, QStringLiteral("白平衡"));
    const RowView gain = findRow(*panel.probe, QStringLiteral("增益"));
    QTRY_VERIFY(gain.container->isVisible());
    settleLayouts();
    // Measured only after the pending layouts have run; an earlier position could still change for
    // reasons that have nothing to do with the hint.
    const QRect before = placeInWindow(gain.container);

    whiteBalance.autoCheck->click();
    settleLayouts();
    // Confirms that the click really hid the hint. Without this, an unchanged position would prove
    // nothing.
    QVERIFY(whiteBalance.hint->isHidden());
    QCOMPARE(placeInWindow(gain.container), before);

    whiteBalance.autoCheck->click();
    settleLayouts();
    QVERIFY(!whiteBalance.hint->isHidden());
    QCOMPARE(placeInWindow(gain.container), before);
}

void ControlsPanelTest::theThemeShowsTickAndDisabledState()
{
    const ProgramStyleSheet styleSheet;
    ShownPanel panel({Fake::control(WhiteBalance, 2800, 6500, 4600, true, false)});
    QVERIFY(panel.show());
    panel.openCamera("Desk Cam");
    const RowView row = findRow(*panel.probe, QStringLiteral("白平衡"));
    QTRY_VERIFY(row.container->isVisible());

    // Checked, the box holds white pixels (the tick) on its blue.
    const auto whitePixels = [](const QImage &image) {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            // The comparison adds 1 for a nearly white pixel and 0 for any other, on Qt's
            // lightness scale of 0 to 255.
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y).lightness() > 240;
        }
        return count;
    };
    // The option carries the box's current state and geometry to the style, which then says where
    // it draws the indicator inside the widget.
    QStyleOptionButton option;
    option.initFrom(row.autoCheck);
    const QRect indicator = row.autoCheck->style()->subElementRect(QStyle::SE_CheckBoxIndicator,
                                                                   &option, row.autoCheck);
    // Trimming three pixels from each side keeps the indicator's border out of the count.
    const QImage unchecked = row.autoCheck->grab(indicator.adjusted(3, 3, -3, -3)).toImage();
    // This also switches the control to automatic through the panel, which is what puts the slider
    // and field into the disabled state grabbed further down.
    row.autoCheck->setChecked(true);
    const QImage checked = row.autoCheck->grab(indicator.adjusted(3, 3, -3, -3)).toImage();
    QVERIFY(whitePixels(unchecked) > unchecked.width() * unchecked.height() / 2);
    QVERIFY(whitePixels(checked) > 4);
    // The two limits work together: a plain blue box fails the lower one, and a box that stayed
    // white with a dark tick fails this one.
    QVERIFY(whitePixels(checked) < checked.width() * checked.height() / 2);

    // The automatic row's slider and field are drawn otherwise than a manual row's.
    const QImage disabledSlider = row.slider->grab().toImage();
    const QImage disabledField = row.spinBox->grab().toImage();
    // Back to manual, which enables the row again so that the same two widgets can be compared
    // with their disabled pictures.
    row.autoCheck->setChecked(false);
    QVERIFY(row.slider->isEnabled());
    QVERIFY(row.slider->grab().toImage() != disabledSlider);
    QVERIFY(row.spinBox->grab().toImage() != disabledField);
}

void ControlsPanelTest::presetButtonsStayWhenTheStatusGrows()
{
    ShownPanel panel({Fake::control(Brightness, 0, 255, 128)});
    QVERIFY(panel.show());
    panel.openCamera("Desk Cam");
    QLabel *status = panel.probe->statusCard();
    // A short message gives the starting position, so the comparison is between one line of status
    // text and more than one.
    status->setText(QStringLiteral("应用成功：已更新 1 项参数"));
    settleLayouts();
    const QRect before = placeInWindow(panel.probe->presetBar());

    // A failure list one and a half lines long.
    QString twoLines = QStringLiteral("部分参数未应用：亮度");
    // Names are added until the text measures at least one and a half times the label's inner
    // width. At 400 pixels, for example, the loop stops at the first length of 600 or more, which
    // cannot fit on one line.
    while (status->fontMetrics().horizontalAdvance(twoLines)
           < status->contentsRect().width() * 3 / 2)
        twoLines += QStringLiteral("、对比度");
    status->setText(twoLines);
    settleLayouts();
    // Compares position and size, so the bar may neither be pushed away nor squeezed.
    QCOMPARE(placeInWindow(panel.probe->presetBar()), before);
}

void ControlsPanelTest::accessibleNames_data()
{
    // The widget column is a key into the table in accessibleNames(). The last column says only
    // whether a description must exist or be absent, not what it says.
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("described");

    QTest::newRow("slider named after its control") << "brightness slider"
                                                    << "亮度" << true;
    QTest::newRow("field named after its control") << "brightness field"
                                                   << "亮度" << true;
    // The box itself reads only 自动, the same in every row, so its accessible name has to put the
    // control in front.
    QTest::newRow("Auto box says whose it is") << "focus auto"
                                               << "对焦：自动" << true;
    QTest::newRow("exposure compensation") << "exposure compensation"
                                           << "曝光补偿" << false;
    QTest::newRow("zoom") << "zoom"
                          << "变焦" << false;
    QTest::newRow("camera list") << "camera list"
                                 << "设备" << false;
    QTest::newRow("format list") << "format list"
                                 << "画质" << true;
    QTest::newRow("rotation list") << "rotation list"
                                   << "画面旋转" << false;
    QTest::newRow("snapshot button") << "snapshot"
                                     << "截图" << true;
    QTest::newRow("record button") << "record"
                                   << "开始录像" << true;
}

void ControlsPanelTest::accessibleNames()
{
    QFETCH(QString, widget);
    QFETCH(QString, name);
    QFETCH(bool, described);

    // Brightness supplies the slider and field, and focus supports Auto, so its box is one the
    // user can reach.
    PanelWindow panel(
        {Fake::control(Brightness, 0, 255, 128), Fake::control(Focus, 0, 250, 20, true, false)});
    panel.openCamera("Desk Cam");
    MainWindowProbe &probe = *panel.probe;
    const QHash<QString, QWidget *> widgets {
        {"brightness slider", findRow(probe, "亮度").slider},
        {"brightness field", findRow(probe, "亮度").spinBox},
        {"focus auto", findRow(probe, "对焦").autoCheck},
        {"exposure compensation", probe.exposureSlider()},
        {"zoom", probe.zoomSlider()},
        {"camera list", probe.deviceCombo()},
        {"format list", probe.formatCombo()},
        {"rotation list", probe.rotationCombo()},
        {"snapshot", probe.snapshotButton()},
        {"record", probe.recordButton()},
    };
    // An unknown key gives a null pointer, so a mistyped name in the data table stops at the check
    // below instead of crashing.
    QWidget *shown = widgets.value(widget);
    QVERIFY(shown);
    QCOMPARE(announcedName(shown), name);
    QCOMPARE(!accessibleText(shown, QAccessible::Description).isEmpty(), described);
}

void ControlsPanelTest::everyFocusableWidgetHasAName()
{
    PanelWindow panel(allTwelveControls());
    panel.openCamera("Desk Cam");

    QStringList unnamed;
    // The search goes through all levels and also returns hidden widgets, so controls on pages
    // that are not current are checked too.
    for (QWidget *widget : panel.window->findChildren<QWidget *>()) {
        // A widget that hands its focus to another is checked as that one.
        if (!(widget->focusPolicy() & Qt::TabFocus) || widget->focusProxy()
            || partOfAnotherControl(widget))
            continue;
        if (accessibleText(widget, QAccessible::Name).trimmed().isEmpty())
            unnamed.append(QString::fromLatin1(widget->metaObject()->className()));
    }
    // Joining the class names means that a failure lists all the unnamed widgets at once.
    QCOMPARE(unnamed.join(", "), QString());
}

void ControlsPanelTest::tabFollowsTheRows()
{
    ShownPanel panel({Fake::control(Brightness, 0, 255, 128),
                      Fake::control(WhiteBalance, 2800, 6500, 4600, true, false),
                      Fake::control(Gain, 0, 100, 10)});
    QVERIFY(panel.show());
    panel.openCamera("Desk Cam");
    const RowView brightness = findRow(*panel.probe, QStringLiteral("亮度"));
    const RowView whiteBalance = findRow(*panel.probe, QStringLiteral("白平衡"));
    const RowView gain = findRow(*panel.probe, QStringLiteral("增益"));
    QTRY_VERIFY(gain.container->isVisible());
    // Within a row the order is field, Auto box, slider. Only white balance supports Auto, so Tab
    // must skip the hidden boxes of the other two rows.
    QList<QWidget *> expected {
        brightness.spinBox,  brightness.slider, whiteBalance.spinBox, whiteBalance.autoCheck,
        whiteBalance.slider, gain.spinBox,      gain.slider};
    // The preset buttons follow the last row, in the order in which findChildren() returns them.
    for (QPushButton *button : panel.probe->presetBar()->findChildren<QPushButton *>())
        expected.append(button);

    brightness.spinBox->setFocus();
    QTRY_VERIFY(brightness.spinBox->hasFocus());
    QList<QWidget *> visited {focusedControl()};
    // Runs for a fixed number of steps, so focus that goes astray or circles early gives a wrong
    // list rather than an endless loop.
    while (visited.size() < expected.size()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.append(focusedControl());
    }
    QCOMPARE(describe(visited), describe(expected));
}

void ControlsPanelTest::applyAndRestoreRefreshTheRowsInPlace()
{
    PanelWindow panel(
        {Fake::control(Brightness, 0, 255, 128), Fake::control(Gain, 0, 100, 10, true, true)});
    panel.openCamera("Desk Cam");
    const RowView brightness = findRow(*panel.probe, QStringLiteral("亮度"));
    const RowView gain = findRow(*panel.probe, QStringLiteral("增益"));
    // The preset is saved with brightness at 64 and gain automatic. Both are then changed, so
    // applying it has something to bring back for each control.
    brightness.slider->setValue(64);
    panel.probe->saveControlPreset();
    brightness.slider->setValue(200);
    gain.autoCheck->setChecked(false);

    panel.probe->applyControlPreset();
    // The same container means the row was updated rather than rebuilt. The widget pointers taken
    // before the apply depend on this, and the checks below go on using them.
    QCOMPARE(findRow(*panel.probe, QStringLiteral("亮度")).container, brightness.container);
    QCOMPARE(brightness.spinBox->value(), 64);
    QCOMPARE(brightness.slider->value(), 64);
    QVERIFY(gain.autoCheck->isChecked());
    QVERIFY(!gain.slider->isEnabled());
    // Asks whether the hint would be visible if its container were, which works although this
    // window is never shown.
    QVERIFY(gain.hint->isVisibleTo(gain.container));

    panel.probe->restoreInitialControls();
    QCOMPARE(findRow(*panel.probe, QStringLiteral("增益")).container, gain.container);
    // Restoring goes back to the 128 from when the camera was opened, not to the 64 in the preset.
    QCOMPARE(brightness.slider->value(), 128);
    QVERIFY(gain.autoCheck->isChecked());
    // Only the apply and the restore wrote; showing their results wrote nothing more.
    const int writesBefore = panel.fake->writes().size();
    panel.probe->restoreInitialControls();
    // A restore makes three writes for these two controls, even when everything already has its
    // initial value. Any write caused by refreshing the rows would push the count above three.
    QCOMPARE(panel.fake->writes().size(), writesBefore + 3);
}

void ControlsPanelTest::refusedWriteLeavesThePartner_data()
{
    QTest::addColumn<bool>("fromSlider");
    QTest::newRow("slider") << true;
    QTest::newRow("spin box") << false;
}

void ControlsPanelTest::refusedWriteLeavesThePartner()
{
    QFETCH(bool, fromSlider);

    PanelWindow panel({Fake::control(Brightness, 0, 255, 128)});
    panel.openCamera("Desk Cam");
    // Set after the camera is opened, so only the change made below meets the refusal.
    panel.fake->refusedValueIds = {Brightness};

    const RowView row = findRow(*panel.probe, QStringLiteral("亮度"));
    QVERIFY(row.isValid());
    QSlider *slider = row.slider;
    QSpinBox *spinBox = row.spinBox;
    if (fromSlider)
        slider->setValue(200);
    else
        spinBox->setValue(200);

    QCOMPARE(panel.status(), QStringLiteral("亮度设置失败，摄像头未接受该数值"));
    // The refused attempt is listed too. Exactly one entry shows that the panel neither tried
    // again nor wrote the old value back.
    QCOMPARE(panel.fake->writes(), QList<Fake::Call> {Fake::valueCall(Brightness, 200)});
    // The widget the user moved stays; its partner and the record keep the old value.
    QCOMPARE(fromSlider ? slider->value() : spinBox->value(), 200);
    QCOMPARE(fromSlider ? spinBox->value() : slider->value(), 128);
    QCOMPARE(panel.fake->record(Brightness)->value, 128);

    // A rebuild shows what the backend knows.
    panel.probe->rebuildControlsPanel();
    // The rebuild replaced the rows, so the row has to be looked up again; the earlier slider and
    // spin box pointers belong to the old one.
    const RowView rebuilt = findRow(*panel.probe, QStringLiteral("亮度"));
    QVERIFY(rebuilt.isValid());
    QCOMPARE(rebuilt.slider->value(), 128);
    QCOMPARE(rebuilt.spinBox->value(), 128);
}

void ControlsPanelTest::autoSwitch()
{
    PanelWindow panel({Fake::control(WhiteBalance, 2800, 6500, 4600, true, false)});
    panel.openCamera("Desk Cam");
    const RowView row = findRow(*panel.probe, QStringLiteral("白平衡"));
    QVERIFY(row.isValid());

    // The row follows the switch at once: fields locked and hint shown while automatic, the
    // reverse after switching back.
    row.autoCheck->setChecked(true);
    QVERIFY(!row.slider->isEnabled());
    QVERIFY(!row.spinBox->isEnabled());
    QVERIFY(!row.hint->isHidden());
    QVERIFY(panel.fake->record(WhiteBalance)->automatic);

    row.autoCheck->setChecked(false);
    QVERIFY(row.slider->isEnabled());
    QVERIFY(row.spinBox->isEnabled());
    QVERIFY(row.hint->isHidden());
    // Two mode changes and no value writes: switching must not resend the number on display. The
    // extra parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(panel.fake->writes(),
             (QList<Fake::Call> {Fake::automaticCall(WhiteBalance, true),
                                 Fake::automaticCall(WhiteBalance, false)}));
}

void ControlsPanelTest::refusedAutoSwitchIsReverted()
{
    PanelWindow panel({Fake::control(Exposure, 3, 2047, 250, true, false)});
    panel.openCamera("Desk Cam");
    panel.fake->refusedAutomaticIds = {Exposure};
    const RowView row = findRow(*panel.probe, QStringLiteral("曝光"));
    QVERIFY(row.isValid());

    row.autoCheck->setChecked(true);

    QVERIFY(!row.autoCheck->isChecked());
    // The box has been unticked again, yet only the request for true is listed, so undoing the
    // tick sent no request of its own.
    QCOMPARE(panel.fake->writes(), QList<Fake::Call> {Fake::automaticCall(Exposure, true)});
    QCOMPARE(panel.status(), QStringLiteral("曝光的自动模式切换失败"));
    QVERIFY(row.slider->isEnabled());
    QVERIFY(row.spinBox->isEnabled());
    QVERIFY(row.hint->isHidden());
    // Signals left blocked would make the box look normal while later clicks did nothing, so this
    // state is checked directly.
    QVERIFY(!row.autoCheck->signalsBlocked());

    // The box is live again: the next click is a new request.
    panel.fake->refusedAutomaticIds.clear();
    row.autoCheck->setChecked(true);
    QCOMPARE(panel.fake->writes().size(), 2);
    QVERIFY(row.autoCheck->isChecked());
}

void ControlsPanelTest::englishNamesAndMessages()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/i18n/lumivia_en.qm")));
    // Installed before the window is built, so the texts created along with it are already looked
    // up in English.
    QCoreApplication::installTranslator(&translator);
    // QCOMPARE and QVERIFY return from the function when they fail, so removal is tied to the
    // scope. Otherwise a failure here would leave later tests in English. The panel is declared
    // after the guard and is therefore destroyed before the translator is removed.
    const auto removeTranslator
        = qScopeGuard([&translator] { QCoreApplication::removeTranslator(&translator); });

    PanelWindow panel({Fake::control(Brightness, 0, 255, 128), Fake::control(Gamma, 1, 500, 100),
                       Fake::control(Focus, 0, 250, 20, true, false)});
    panel.openCamera("Desk Cam");

    // The 3 includes focus, whose row is in the lens group, so only two rows follow it here.
    QCOMPARE(layoutContent(panel.probe->imageControlsLayout()),
             (QStringList {QStringLiteral("3 adjustable controls detected. Only controls supported "
                                          "by this camera are shown."),
                           QStringLiteral("row:Brightness"), QStringLiteral("row:Gamma")}));
    QCOMPARE(layoutContent(panel.probe->lensControlsLayout()),
             (QStringList {QStringLiteral("Only lens controls supported by this camera are shown."),
                           QStringLiteral("row:Focus")}));

    // Rows are found by their displayed name, so the lookup needs the English one while the
    // translator is installed.
    const RowView brightness = findRow(*panel.probe, QStringLiteral("Brightness"));
    QVERIFY(brightness.isValid());
    panel.fake->refusedValueIds = {Brightness};
    brightness.slider->setValue(10);
    QCOMPARE(panel.status(),
             QStringLiteral("Could not set Brightness. The camera rejected this value."));

    const RowView focus = findRow(*panel.probe, QStringLiteral("Focus"));
    QVERIFY(focus.isValid());
    QCOMPARE(focus.autoCheck->text(), QStringLiteral("Auto"));
    // The second message comes from the Auto switch, so the refusal now applies to the mode and no
    // longer just to a value.
    panel.fake->refusedAutomaticIds = {Focus};
    focus.autoCheck->setChecked(true);
    QCOMPARE(panel.status(), QStringLiteral("Could not change the Auto mode for Focus."));
}

void ControlsPanelTest::withoutBackendNothingIsBuilt()
{
    // The braces matter: with round brackets the line would declare a function instead of creating
    // a window.
    MainWindow window {std::unique_ptr<NativeCameraControls>()};
    MainWindowProbe probe(window);
    QVERIFY(!probe.nativeControls());
    // Content and status are noted before the calls, since the test asks for no change rather than
    // for a particular text.
    const QStringList imageBefore = layoutContent(probe.imageControlsLayout());
    const QString statusBefore = probe.statusCard()->text();

    // Each of these calls must return quietly without a backend, leaving no rows, no status
    // message and no stored preset.
    probe.setCurrentCameraName("Desk Cam");
    probe.rebuildControlsPanel();
    probe.saveControlPreset();
    probe.applyControlPreset();
    probe.restoreInitialControls();

    QVERIFY(probe.imageControlsLayout()->parentWidget()->isHidden());
    QCOMPARE(layoutContent(probe.imageControlsLayout()), imageBefore);
    // Even the lens note is absent, unlike with a backend that reports an empty list.
    QCOMPARE(layoutContent(probe.lensControlsLayout()), QStringList {});
    QVERIFY(!probe.presetBar()->isEnabled());
    QCOMPARE(probe.statusCard()->text(), statusBefore);
    // Looks at the stored settings themselves: saving without a backend must not leave even an
    // empty preset group behind.
    QVERIFY(QSettings().childGroups().indexOf("cameraPresets") < 0);
}

void ControlsPanelTest::adjustmentsWithoutCamera()
{
    // The backend knows a zoom control, but no camera is opened, so the missing camera must decide
    // the outcome.
    PanelWindow panel({Fake::control(Zoom, 100, 500, 100)});
    MainWindowProbe &probe = *panel.probe;
    QVERIFY(!probe.camera());
    // One slider starts with its signals blocked and the other does not. A refresh that simply
    // unblocked both at the end would pass for zoom and fail for this one.
    probe.exposureSlider()->blockSignals(true);

    probe.refreshCameraAdjustments();

    // The whole group goes, not just the slider, so its label and value disappear with it.
    QVERIFY(probe.exposureSlider()->parentWidget()->isHidden());
    QVERIFY(probe.zoomSlider()->parentWidget()->isHidden());
    QVERIFY(!probe.exposureSlider()->isEnabled());
    QVERIFY(!probe.zoomSlider()->isEnabled());
    QCOMPARE(probe.exposureValueLabel()->text(), QStringLiteral("--"));
    QCOMPARE(probe.zoomValueLabel()->text(), QStringLiteral("--"));
    // Each slider's own blocking state comes back as it was.
    QVERIFY(probe.exposureSlider()->signalsBlocked());
    QVERIFY(!probe.zoomSlider()->signalsBlocked());
}

// The .moc include after this is needed because the Q_OBJECT class is defined in a source file and
// not in a header.
VIRTUAL_CAMERA_TEST_MAIN(ControlsPanelTest)
#include "tst_controlspanel.moc"
