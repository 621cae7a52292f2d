// SPDX-License-Identifier: GPL-3.0-or-later
#include "camera/devicelistfilter.h"
#include "camera/devicenames.h"

#include <QtTest>

namespace {

using Snapshot = QList<DeviceRecord>;

// "1:A" is the camera with id "1" whose description, flag and formats are "A".
Snapshot snapshot(const QStringList &entries)
{
    Snapshot devices;
    for (const QString &entry : entries) {
        // An entry needs its colon: without one there is no second part, and at(1) is out of
        // range.
        const QStringList parts = entry.split(':');
        devices.append({parts.at(0).toUtf8(), parts.at(1).toUtf8()});
    }
    return devices;
}

// The filter comes by reference because it remembers earlier lists: the same list can give other
// ids depending on what was passed before and when. Calls must follow the order of time.
QStringList visibleIds(DeviceListFilter &filter, const QStringList &entries, qint64 nowMs)
{
    const Snapshot devices = snapshot(entries);
    QStringList ids;
    // The indices point into this very snapshot, so they are turned into ids here, while it is at
    // hand.
    for (int index : filter.visibleIndices(devices, nowMs))
        ids << QString::fromUtf8(devices.at(index).id);
    return ids;
}

} // namespace

// Feeds lists of cameras with made-up times to the filter, so no camera or waiting is needed, and
// checks the texts that tell cameras of one name apart.
class TestDeviceListFilter : public QObject
{
    Q_OBJECT

private slots:
    void startupRepeat_data();
    void startupRepeat();
    void passesEverythingWhereNoRepeatComes();
    void listTexts_data();
    void listTexts();
};

void TestDeviceListFilter::startupRepeat_data()
{
    // Each step: the list the multimedia layer reports, when, and the ids that must show.
    QTest::addColumn<QList<QStringList>>("lists");
    QTest::addColumn<QList<qint64>>("times");
    QTest::addColumn<QList<QStringList>>("shown");

    // At 800 ms "1:A" is taken as the repeat of "0:A" and hidden. It stays hidden at 5000 although
    // its original has gone, so nothing shows; "2:A" at 9000 is new and shows.
    QTest::newRow("one camera repeated, then unplugged, then replugged")
        << QList<QStringList> {{"0:A"}, {"0:A", "1:A"}, {"1:A"}, {"1:A", "2:A"}}
        << QList<qint64> {0, 800, 5000, 9000} << QList<QStringList> {{"0"}, {"0"}, {}, {"2"}};
    QTest::newRow("two cameras repeated; the repeat may come in another order")
        << QList<QStringList> {{"0:A", "1:B"}, {"0:A", "1:B", "2:B", "3:A"}}
        << QList<qint64> {0, 800} << QList<QStringList> {{"0", "1"}, {"0", "1"}};
    // Repeats are counted, not just matched: two A at the start allow two more A to be hidden.
    QTest::newRow("two identical cameras: one repeat each")
        << QList<QStringList> {{"0:A", "1:A"}, {"0:A", "1:A", "2:A", "3:A"}}
        << QList<qint64> {0, 800} << QList<QStringList> {{"0", "1"}, {"0", "1"}};
    // One A at the start allows one repeat. "1:A" uses it up, so "2:A" shows even at 1500 ms, when
    // a repeat would still be early enough.
    QTest::newRow("a third identical camera after the repeat is shown")
        << QList<QStringList> {{"0:A"}, {"0:A", "1:A"}, {"0:A", "1:A", "2:A"}}
        << QList<qint64> {0, 800, 1500} << QList<QStringList> {{"0"}, {"0"}, {"0", "2"}};
    // A's repeat at 700 ms must not end the wait for B's, which comes at 1400.
    QTest::newRow("a repeat split over two lists")
        << QList<QStringList> {{"0:A", "1:B"}, {"0:A", "1:B", "2:A"}, {"0:A", "1:B", "2:A", "3:B"}}
        << QList<qint64> {0, 700, 1400} << QList<QStringList> {{"0", "1"}, {"0", "1"}, {"0", "1"}};
    // C was not in the first list, so it is no repeat. Once it has come, "2:A" counts as a real
    // camera, though its content equals that of "0:A".
    QTest::newRow("a different camera ends the wait for the repeat")
        << QList<QStringList> {{"0:A"}, {"0:A", "1:C"}, {"0:A", "1:C", "2:A"}}
        << QList<qint64> {0, 800, 1600} << QList<QStringList> {{"0"}, {"0", "1"}, {"0", "1", "2"}};
    QTest::newRow("a copy after the start-up window is a camera plugged in")
        << QList<QStringList> {{"0:A"}, {"0:A", "1:A"}} << QList<qint64> {0, 60000}
        << QList<QStringList> {{"0"}, {"0", "1"}};
    // The empty list at 800 ms shows that "0:A" has gone, so the A that follows is a return and
    // not a repeat.
    QTest::newRow("a camera replugged soon after the start is shown")
        << QList<QStringList> {{"0:A"}, {}, {"1:A"}} << QList<qint64> {0, 800, 1600}
        << QList<QStringList> {{"0"}, {}, {"1"}};
    // Unplugged before a read showed the repeat: the read after both sees only the ghost.
    QTest::newRow("the repeat read with its original's unplug is a ghost; a replug shows")
        << QList<QStringList> {{"0:A"}, {"1:A"}, {"1:A", "2:A"}} << QList<qint64> {0, 1600, 7600}
        << QList<QStringList> {{"0"}, {}, {"2"}};
    // The 2500 ms of "2:A" are still early, but A's single repeat was already spent on "1:A".
    QTest::newRow("a replug soon after the ghost's read is shown")
        << QList<QStringList> {{"0:A"}, {"1:A"}, {"1:A", "2:A"}} << QList<qint64> {0, 900, 2500}
        << QList<QStringList> {{"0"}, {}, {"2"}};
    // "2:B" and "3:A" are the repeats of the two first cameras. With "0:A" unplugged, "1:B" alone
    // is left.
    QTest::newRow("one of two cameras unplugged as the repeat comes")
        << QList<QStringList> {{"0:A", "1:B"}, {"1:B", "2:B", "3:A"}} << QList<qint64> {0, 1500}
        << QList<QStringList> {{"0", "1"}, {"1"}};
    // Both A are new and the original has gone: the first in the list is taken as the repeat, the
    // second as the camera plugged in again.
    QTest::newRow("a replug read with the repeat and the unplug shows once")
        << QList<QStringList> {{"0:A"}, {"1:A", "2:A"}} << QList<qint64> {0, 1500}
        << QList<QStringList> {{"0"}, {"2"}};
    QTest::newRow("no camera at start: later cameras all show")
        << QList<QStringList> {{}, {"0:A"}, {"0:A", "1:A"}} << QList<qint64> {0, 800, 1600}
        << QList<QStringList> {{}, {"0"}, {"0", "1"}};
    // The list at 10 ms neither uses up the repeat nor ends the wait, so "1:A" is still hidden at
    // 800.
    QTest::newRow("the same list again changes nothing")
        << QList<QStringList> {{"0:A"}, {"0:A"}, {"0:A", "1:A"}} << QList<qint64> {0, 10, 800}
        << QList<QStringList> {{"0"}, {"0"}, {"0"}};
}

void TestDeviceListFilter::startupRepeat()
{
    QFETCH(QList<QStringList>, lists);
    QFETCH(QList<qint64>, times);
    QFETCH(QList<QStringList>, shown);
    // The rows give times relative to the first list; this base keeps the filter from relying on a
    // clock that begins at zero.
    const qint64 start = 1000000;
    // One filter serves all steps of a row, since each step builds on what it has seen. A fresh
    // one per step would take every list for the first.
    DeviceListFilter filter(true);
    for (int step = 0; step < lists.size(); ++step)
        QCOMPARE(visibleIds(filter, lists.at(step), start + times.at(step)), shown.at(step));
}

// The same two lists hide "1:A" when the filter is made with true; with false both cameras show.
void TestDeviceListFilter::passesEverythingWhereNoRepeatComes()
{
    DeviceListFilter filter(false);
    QCOMPARE(visibleIds(filter, {"0:A"}, 0), QStringList({"0"}));
    QCOMPARE(visibleIds(filter, {"0:A", "1:A"}, 800), QStringList({"0", "1"}));
}

void TestDeviceListFilter::listTexts_data()
{
    // "name@id" per camera, and the texts the list shows.
    QTest::addColumn<QStringList>("devices");
    QTest::addColumn<QStringList>("texts");
    QTest::newRow("different names stay as they are")
        << QStringList {"Twin Cam@/dev/video0", "Desk Cam@/dev/video2"}
        << QStringList {"Twin Cam", "Desk Cam"};
    // Only the names that occur twice get an addition, the part of the id after "/dev/"; "Desk
    // Cam" stays plain.
    QTest::newRow("twins on Linux show their nodes")
        << QStringList {"Twin Cam@/dev/video0", "Desk Cam@/dev/video2", "Twin Cam@/dev/video4"}
        << QStringList {"Twin Cam (video0)", "Desk Cam", "Twin Cam (video4)"};
    // The first twin keeps its plain name and counting goes on from 2. "Desk Cam" in between takes
    // no number, so the camera with id "3" becomes "(3)".
    QTest::newRow("twins without a device path are numbered")
        << QStringList {"Twin Cam@0", "Twin Cam@1", "Desk Cam@2", "Twin Cam@3"}
        << QStringList {"Twin Cam", "Twin Cam (2)", "Desk Cam", "Twin Cam (3)"};
    QTest::newRow("names differing in case are not twins")
        << QStringList {"Twin Cam@0", "twin cam@1"} << QStringList {"Twin Cam", "twin cam"};
    // Nothing follows "/dev/" here, so the numbering steps in instead of empty brackets.
    QTest::newRow("a bare /dev/ is no node")
        << QStringList {"Cam@/dev/", "Cam@/dev/"} << QStringList {"Cam", "Cam (2)"};
    QTest::newRow("empty") << QStringList() << QStringList();
}

void TestDeviceListFilter::listTexts()
{
    QFETCH(QStringList, devices);
    QFETCH(QStringList, texts);
    QList<DeviceName> names;
    for (const QString &device : devices) {
        // The first '@' splits the entry, so a name in these rows must not contain one.
        const qsizetype at = device.indexOf('@');
        names.append({device.left(at), device.mid(at + 1).toUtf8()});
    }
    QCOMPARE(deviceListTexts(names), texts);
}

QTEST_APPLESS_MAIN(TestDeviceListFilter)
#include "tst_devicelistfilter.moc"
