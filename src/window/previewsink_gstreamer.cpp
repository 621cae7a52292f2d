#include "window/previewsink.h"

#include <QtGlobal>

#include <gst/gst.h>

namespace {

// Qt 6.4 adds the preview's sink to a pipeline that is already playing and leaves the sink to
// finish going to PLAYING once it has prerolled. Now and then that never happens: the picture
// freezes on the first frame, and stopping the camera then hangs on the blocked stream. A sink
// that changes state at once has nothing left to finish.
gboolean makePreviewSinkSynchronous(GSignalInvocationHint *, guint count, const GValue *values,
                                    gpointer)
{
    if (count >= 2 && G_VALUE_HOLDS_OBJECT(&values[1])) {
        auto *element = static_cast<GObject *>(g_value_get_object(&values[1]));
        if (element && g_strcmp0(G_OBJECT_TYPE_NAME(element), "QGstVideoRendererSink") == 0)
            g_object_set(element, "async", FALSE, nullptr);
    }
    return TRUE;
}

} // namespace

void preparePreviewPipelines()
{
    if constexpr (QT_VERSION >= QT_VERSION_CHECK(6, 5, 0))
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
