// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/previewsink.h"

#include "backend/backendquirks.h"
#include "backend/gstreamerhooks.h"

#include <QCoreApplication>
#include <QMetaObject>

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

bool isPreviewSink(GstElement *element)
{
    return g_strcmp0(G_OBJECT_TYPE_NAME(element), "QGstVideoRendererSink") == 0;
}

// Qt 6.4 adds the preview's sink to a pipeline that is already playing and leaves the sink to
// finish going to PLAYING once it has prerolled. Now and then that never happens: the picture
// freezes on the first frame, and stopping the camera then hangs on the blocked stream. A sink
// that changes state at once has nothing left to finish.
void makePreviewSinkSynchronous(GstBin *, GstElement *element)
{
    if (!isPreviewSink(element))
        return;
    g_object_set(element, "async", FALSE, nullptr);
    if (GstPad *pad = gst_element_get_static_pad(element, "sink")) {
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM, watchCaps, element, nullptr);
        gst_object_unref(pad);
    }
}

// The sink still drops the frames it gets too late to show; the camera's elements, which feed the
// recorder as well, no longer hear of it. A 4K JPEG camera's recording kept a third of its frames
// while the preview lagged, and keeps them all now.
void keepPreviewLatenessToTheSink(GstBin *, GstElement *element)
{
    if (isPreviewSink(element))
        g_object_set(element, "qos", FALSE, nullptr);
}

} // namespace

void preparePreviewPipelines()
{
    const BackendQuirks &quirks = activeBackendQuirks();
    if (quirks.previewSinkMayStayPaused)
        watchAddedElements(makePreviewSinkSynchronous);
    if (quirks.previewLatenessSkipsRecordedFrames)
        watchAddedElements(keepPreviewLatenessToTheSink);
}
