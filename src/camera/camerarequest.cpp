// SPDX-License-Identifier: GPL-3.0-or-later
#include "camera/camerarequest.h"

#include <functional>

namespace {

// Resolves a request to a camera index by running one predicate after another over the lists; a
// later pass starts only when the one before found nothing, so an exact name late in the list
// beats an id match early in it.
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
    if (request.isEmpty())
        return -1;
    // The shorter list bounds the search, so at(i) stays in range for both.
    const int count = int(qMin(names.size(), ids.size()));
    const QByteArray requestBytes = request.toUtf8();
    // toHex() writes lowercase digits, so a request typed as "2F" has to be lowered to match.
    const QByteArray requestHex = request.toLower().toLatin1();
    int index = firstMatch(count, [&](int i) { return names.at(i) == request; });
    if (index < 0)
        index = firstMatch(count, [&](int i) {
            return ids.at(i) == requestBytes || ids.at(i).toHex() == requestHex;
        });
    if (index < 0)
        index = firstMatch(
            count, [&](int i) { return names.at(i).compare(request, Qt::CaseInsensitive) == 0; });
    return index;
}
