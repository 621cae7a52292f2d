// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gstreamermessages.h"

#include "app/logging.h"

#include <gst/gst.h>

namespace {

void forwardMessage(GstDebugCategory *category, GstDebugLevel level, const gchar *, const gchar *,
                    gint, GObject *object, GstDebugMessage *message, gpointer)
{
    if (level > GST_LEVEL_WARNING)
        return;
    const gchar *text = gst_debug_message_get(message);
    QString where = QString::fromUtf8(gst_debug_category_get_name(category));
    // The name is read without the object's lock: the logging thread may hold it already.
    if (GST_IS_OBJECT(object) && GST_OBJECT_NAME(object))
        where += QLatin1Char(' ') + QString::fromUtf8(GST_OBJECT_NAME(object));
    qCWarning(lcGStreamer).noquote()
        << QString::fromLatin1(gst_debug_level_get_name(level)).trimmed() << where
        << QString::fromUtf8(text ? text : "");
}

} // namespace

void forwardGStreamerMessages()
{
    if (!qEnvironmentVariableIsEmpty("GST_DEBUG"))
        return;
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return;
    static bool forwarding = false;
    if (forwarding)
        return;
    forwarding = true;
    // Without GST_DEBUG nothing is printed; the default writer would print once the level rises.
    gst_debug_remove_log_function(gst_debug_log_default);
    gst_debug_add_log_function(forwardMessage, nullptr, nullptr);
    gst_debug_set_default_threshold(GST_LEVEL_WARNING);
}
