#include "window/devicelistfilter.h"

bool backendRepeatsStartupCameras()
{
    return false;
}
