// SPDX-License-Identifier: GPL-3.0-or-later
#include "camera/camerarequest.h"

#include "camera/devicenames.h"

#include <functional>

namespace {

// Finds the camera a request names by trying rules from strict to loose. Each rule goes through
// the whole list before the next is tried, so with the names "CAM" and "cam" the request "cam"
// picks the second, although the first would match without regard to case.
int firstMatch(int count, const std::function<bool(int)> &matches)
{
    for (int i = 0; i < count; ++i) {
        if (matches(i))
            return i;
    }
    return -1;
}

} // namespace

int requestedCameraIndex(const QStringList &names, const QList<QByteArray> &ids,
                         const QString &request)
{
    // Without this, an empty request would match a camera whose name or id is empty.
    if (request.isEmpty())
        return -1;
    // Entries beyond the shorter list are ignored, so names and ids can share one index.
    const int count = int(qMin(names.size(), ids.size()));
    QList<DeviceName> devices;
    for (int i = 0; i < count; ++i)
        devices.append({names.at(i), ids.at(i)});
    const QStringList texts = deviceListTexts(devices);
    const QByteArray requestBytes = request.toUtf8();
    // toHex() writes lower-case digits, so the request is lowered to match an id typed in
    // capitals.
    const QByteArray requestHex = request.toLower().toLatin1();
    const auto sameText = [&request](const QString &text, Qt::CaseSensitivity sensitivity) {
        return text.compare(request, sensitivity) == 0;
    };
    const std::function<bool(int)> rules[] = {
        [&](int i) { return sameText(texts.at(i), Qt::CaseSensitive); },
        [&](int i) { return sameText(names.at(i), Qt::CaseSensitive); },
        [&](int i) { return ids.at(i) == requestBytes || ids.at(i).toHex() == requestHex; },
        [&](int i) { return sameText(texts.at(i), Qt::CaseInsensitive); },
        [&](int i) { return sameText(names.at(i), Qt::CaseInsensitive); },
    };
    for (const auto &matches : rules) {
        if (const int index = firstMatch(count, matches); index >= 0)
            return index;
    }
    return -1;
}
