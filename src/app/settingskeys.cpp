// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/settingskeys.h"

#include <limits>

namespace {

// Converts stored QVariants to typed values and gives nullopt when the stored type or its content
// does not fit, so a caller can tell a bad value from a real 0 or false. The two type checks
// decide what each storedAs() accepts, and the int reader builds on the qint64 one.
bool isNumber(const QVariant &stored)
{
    switch (stored.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

bool isText(const QVariant &stored)
{
    return stored.typeId() == QMetaType::QString || stored.typeId() == QMetaType::QByteArray;
}

} // namespace

QString settingName(const char *name, const QString &part)
{
    const QString pattern = QString::fromLatin1(name);
    // With "a/%1" and "b" this gives "a/b". A name without the marker skips arg(), which would log
    // a warning about a missing argument.
    return pattern.contains(QLatin1String("%1")) ? pattern.arg(part) : pattern;
}

template<> std::optional<bool> storedAs<bool>(const QVariant &stored)
{
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    // An INI file holds "true" and "false"; a registry may hold a number.
    if (isText(stored) || isNumber(stored)) {
        // Text and numbers share one comparison: "TRUE" and 1 give true, while 2 or "yes" match
        // neither and end as nullopt.
        const QString text = stored.toString().toLower();
        if (text == QLatin1String("true") || text == QLatin1String("1"))
            return true;
        if (text == QLatin1String("false") || text == QLatin1String("0"))
            return false;
    }
    return std::nullopt;
}

template<> std::optional<qint64> storedAs<qint64>(const QVariant &stored)
{
    if (!isText(stored) && !isNumber(stored))
        return std::nullopt;
    bool ok = false;
    // Text such as "12x" clears ok, so it is refused instead of read as 0.
    const qint64 value = stored.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

template<> std::optional<int> storedAs<int>(const QVariant &stored)
{
    // QVariant's own toInt() keeps the low bits of a text beyond int.
    const std::optional<qint64> value = storedAs<qint64>(stored);
    // For example, 2147483648 fits qint64 but is one above the largest 32-bit int, so it is
    // refused.
    if (!value || *value < std::numeric_limits<int>::min()
        || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

template<> std::optional<QString> storedAs<QString>(const QVariant &stored)
{
    return isText(stored) ? std::optional<QString>(stored.toString()) : std::nullopt;
}

template<> std::optional<QByteArray> storedAs<QByteArray>(const QVariant &stored)
{
    return isText(stored) ? std::optional<QByteArray>(stored.toByteArray()) : std::nullopt;
}
