// SPDX-License-Identifier: GPL-3.0-or-later
#include "backend/gstreamerhooks.h"

#include <array>
#include <atomic>

namespace {

// Streaming threads add elements while the GUI thread registers, so the slots are atomic.
std::array<std::atomic<ElementAddedHandler>, 4> g_handlers {};

// Runs on each "element-added" emission of any bin: values[0] is the emitting bin and values[1]
// the new element. Handlers are called in slot order.
gboolean callHandlers(GSignalInvocationHint *, guint count, const GValue *values, gpointer)
{
    if (count < 2 || !G_VALUE_HOLDS_OBJECT(&values[0]) || !G_VALUE_HOLDS_OBJECT(&values[1]))
        return TRUE;
    auto *bin = static_cast<GstBin *>(g_value_get_object(&values[0]));
    auto *element = static_cast<GstElement *>(g_value_get_object(&values[1]));
    if (!GST_IS_BIN(bin) || !GST_IS_ELEMENT(element))
        return TRUE;
    for (const std::atomic<ElementAddedHandler> &slot : g_handlers) {
        if (const ElementAddedHandler handler = slot.load())
            handler(bin, element);
    }
    // TRUE keeps the hook installed; FALSE would remove it after this emission.
    return TRUE;
}

} // namespace

bool watchAddedElements(ElementAddedHandler handler)
{
    // Runs once, so several handlers share one hook. A failed GStreamer start is remembered too,
    // and later calls return false without another try.
    static const bool hooked = [] {
        if (!gst_init_check(nullptr, nullptr, nullptr))
            return false;
        // Hooks need the class, whose creation defines its signals.
        g_type_class_ref(GST_TYPE_BIN);
        g_signal_add_emission_hook(g_signal_lookup("element-added", GST_TYPE_BIN), 0, callHandlers,
                                   nullptr, nullptr);
        return true;
    }();
    if (!hooked)
        return false;
    for (std::atomic<ElementAddedHandler> &slot : g_handlers) {
        ElementAddedHandler empty = nullptr;
        // A handler already registered counts as success and takes no second slot. The exchange
        // claims a slot only while it is still null, so two threads cannot take the same one.
        if (slot.load() == handler || slot.compare_exchange_strong(empty, handler))
            return true;
    }
    // All four slots hold other handlers.
    return false;
}

const char *factoryNameOf(GstElement *element)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    return factory ? GST_OBJECT_NAME(factory) : nullptr;
}
