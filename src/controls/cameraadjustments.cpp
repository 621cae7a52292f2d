// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/cameraadjustments.h"

#include <QChar>

#include <cmath>
#include <limits>

// Translates between the camera's float values and integer sliders that count in hundredths.
// Camera readings become a complete slider state in cameraAdjustments, while a moved slider goes
// the other way and becomes a request. Both directions use the same text functions, so a label
// reads alike whichever side set it. No function here keeps state.
int sliderValueFromCameraValue(float cameraValue)
{
    const float product = cameraValue * 100.0f;
    // A camera may report NaN or a huge factor; converting those to int would be undefined.
    if (std::isnan(product))
        return 0;
    constexpr float kIntLimit = 2147483520.0f; // the largest float below 2^31
    if (product >= kIntLimit)
        return std::numeric_limits<int>::max();
    if (product <= -kIntLimit)
        return std::numeric_limits<int>::min();
    // The cast cuts toward zero, so the half is added away from zero first: -0.125 gives -12.5,
    // then -13.0, then -13.
    return static_cast<int>(product >= 0.0f ? product + 0.5f : product - 0.5f);
}

float cameraValueFromSliderValue(int sliderValue)
{
    return static_cast<float>(sliderValue) / 100.0f;
}

QString exposureCompensationText(float compensation)
{
    return QString::number(compensation, 'f', 1);
}

QString zoomFactorText(float factor)
{
    return QString::number(factor, 'f', 1) + QChar(0x00D7);
}

CameraAdjustments cameraAdjustments(const CameraAdjustmentInputs &inputs)
{
    CameraAdjustments result;
    if (inputs.exposureCompensationSupported) {
        result.exposureMinimum = kExposureSliderMinimum;
        result.exposureMaximum = kExposureSliderMaximum;
        result.exposureValue = sliderValueFromCameraValue(inputs.exposureCompensation);
        result.exposureEnabled = true;
        result.exposureGroupVisible = true;
        result.exposureLabel = exposureCompensationText(inputs.exposureCompensation);
    }
    // Written as a negation so that a NaN limit also counts as no zoom range. Equal limits, as in
    // the default inputs, leave zoom disabled and hidden but keep the exposure fields set above.
    if (!(inputs.maximumZoomFactor > inputs.minimumZoomFactor))
        return result;
    // With a hardware zoom control the lens group offers zoom; the slider is still set up.
    result.zoomGroupVisible = !inputs.hasHardwareZoom;
    result.zoomMinimum = sliderValueFromCameraValue(inputs.minimumZoomFactor);
    result.zoomMaximum = sliderValueFromCameraValue(inputs.maximumZoomFactor);
    result.zoomValue = sliderValueFromCameraValue(inputs.zoomFactor);
    result.zoomEnabled = true;
    result.zoomLabel = zoomFactorText(inputs.zoomFactor);
    return result;
}

ExposureRequest exposureRequestForSliderValue(int sliderValue)
{
    const float compensation = cameraValueFromSliderValue(sliderValue);
    return {compensation, exposureCompensationText(compensation)};
}

ZoomRequest zoomRequestForSliderValue(int sliderValue)
{
    // Slider value 150 asks for factor 1.5, and the label is made from that converted factor.
    const float factor = cameraValueFromSliderValue(sliderValue);
    return {factor, kZoomRate, zoomFactorText(factor)};
}
