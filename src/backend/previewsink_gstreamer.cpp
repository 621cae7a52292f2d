// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/previewsink.h"

#include "backend/backendquirks.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <gst/gst.h>

namespace {

// Without the lost preroll the pipeline no longer recomputes its latency for a new stream, and
// Qt does not answer latency messages; unset, every frame reaches the sink late and is dropped.
// So each new format at the sink has the latency computed again, in the GUI thread, as a bus
// handler would.
void recalculateLatencyOf(GstElement *sink)
{
    auto *element = GST_ELEMENT(gst_object_ref(sink));
    QMetaObject::invokeMethod(
        qApp,
        [element] {
            GstObject *top = GST_OBJECT(gst_object_ref(element));
            while (GstObject *parent = gst_object_get_parent(top)) {
                gst_object_unref(top);
                top = parent;
            }
            if (GST_IS_BIN(top))
                gst_bin_recalculate_latency(GST_BIN(top));
            gst_object_unref(top);
            gst_object_unref(element);
        },
        Qt::QueuedConnection);
}

GstPadProbeReturn watchCaps(GstPad *, GstPadProbeInfo *info, gpointer sink)
{
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_CAPS)
        recalculateLatencyOf(GST_ELEMENT(sink));
    return GST_PAD_PROBE_OK;
}

// Qt 6.4 adds the preview's sink to a pipeline that is already playing and leaves the sink to
// finish going to PLAYING once it has prerolled. Now and then that never happens: the picture
// freezes on the first frame, and stopping the camera then hangs on the blocked stream. A sink
// that changes state at once has nothing left to finish.
gboolean makePreviewSinkSynchronous(GSignalInvocationHint *, guint count, const GValue *values,
                                    gpointer)
{
    if (count < 2 || !G_VALUE_HOLDS_OBJECT(&values[1]))
        return TRUE;
    auto *element = static_cast<GObject *>(g_value_get_object(&values[1]));
    if (!element || g_strcmp0(G_OBJECT_TYPE_NAME(element), "QGstVideoRendererSink") != 0)
        return TRUE;
    g_object_set(element, "async", FALSE, nullptr);
    if (GstPad *pad = gst_element_get_static_pad(GST_ELEMENT(element), "sink")) {
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, watchCaps, element, nullptr);
        gst_object_unref(pad);
    }
    return TRUE;
}

} // namespace

void preparePreviewPipelines()
{
    if (!activeBackendQuirks().previewSinkMayStayPaused)
        return;
    static const bool prepared = [] {
        if (!gst_init_check(nullptr, nullptr, nullptr))
            return false;
        // Hooks need the class, whose creation defines its signals.
        g_type_class_ref(GST_TYPE_BIN);
        g_signal_add_emission_hook(g_signal_lookup("element-added", GST_TYPE_BIN), 0,
                                   makePreviewSinkSynchronous, nullptr, nullptr);
        return true;
    }();
    Q_UNUSED(prepared);
}
