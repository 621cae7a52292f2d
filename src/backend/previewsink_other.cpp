/*
 * Preview pipelines get no preparation here; the call returns at once.
 */
#include "backend/previewsink.h"

void preparePreviewPipelines() { }
