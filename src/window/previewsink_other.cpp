#include "window/previewsink.h"

void preparePreviewPipelines() { }
