// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/savedfiletext.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>

// Fits a message by measuring ever tighter layouts: all on one line, the path on its own line, the
// text after it moved below, and last a shortened folder.
QString savedFileText(const QString &message, const QString &path, const QFontMetrics &metrics,
                      int width)
{
    const QString nativePath = QDir::toNativeSeparators(path);
    const QString whole = message.arg(nativePath);
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    const qsizetype at = message.indexOf(QLatin1String("%1"));
    const QString before = message.left(at).trimmed();
    // Without a %1, at is -1: left() then returned the entire message, and nothing follows the
    // path.
    const QString after = at < 0 ? QString() : message.mid(at + 2);

    const QString fileName = QFileInfo(path).fileName();
    const QString folder = nativePath.left(nativePath.size() - fileName.size());
    // Whatever follows the path stays beside it while there is room, else it goes below.
    QString tail = fileName + after;
    // The folder can shrink to "…", so the text moves below only when even that leaves no room.
    if (metrics.horizontalAdvance(folder + tail) > width
        && metrics.horizontalAdvance(QStringLiteral("…") + tail) > width)
        tail = fileName + QLatin1Char('\n') + after.trimmed();
    const QString tailLine = tail.section(QLatin1Char('\n'), 0, 0);
    // Measured whole: the parts' widths need not add up to the line's.
    QString shortFolder = folder;
    if (metrics.horizontalAdvance(folder + tailLine) > width)
        shortFolder = metrics.elidedText(folder, Qt::ElideMiddle,
                                         width - metrics.horizontalAdvance(tailLine));
    // An empty folder part becomes "…" and a separator; the line may then exceed width, as the
    // file name is never cut.
    if (shortFolder.isEmpty())
        shortFolder = QStringLiteral("…") + QDir::separator();
    const QString shownPath = (shortFolder + tail).trimmed();
    return before.isEmpty() ? shownPath : before + QLatin1Char('\n') + shownPath;
}
