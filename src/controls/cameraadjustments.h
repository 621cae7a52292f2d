// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The multimedia camera's exposure compensation and zoom as the window reads them.
struct CameraAdjustmentInputs
{
    bool exposureCompensationSupported = false;
    float exposureCompensation = 0.0f;
    float minimumZoomFactor = 1.0f;
    float maximumZoomFactor = 1.0f;
    float zoomFactor = 1.0f;
    bool hasHardwareZoom = false;
};

// Slider ranges, values, states and label texts for the two adjustments. A default-constructed
// value is the state without a camera: both disabled and hidden, both labels "--".
struct CameraAdjustments
{
    bool exposureEnabled = false;
    bool exposureGroupVisible = false;
    int exposureMinimum = 0;
    int exposureMaximum = 0;
    int exposureValue = 0;
    QString exposureLabel = QStringLiteral("--");

    bool zoomEnabled = false;
    bool zoomGroupVisible = false;
    int zoomMinimum = 0;
    int zoomMaximum = 0;
    int zoomValue = 0;
    QString zoomLabel = QStringLiteral("--");
};

constexpr int kExposureSliderMinimum = -400;
constexpr int kExposureSliderMaximum = 400;
constexpr float kZoomRate = 0.15f;

// Camera value × 100 in single precision, rounded half away from zero.
int sliderValueFromCameraValue(float cameraValue);
// Slider value / 100 in single precision.
float cameraValueFromSliderValue(int sliderValue);

QString exposureCompensationText(float compensation);
QString zoomFactorText(float factor);

CameraAdjustments cameraAdjustments(const CameraAdjustmentInputs &inputs);

// What moving a slider asks of the camera, and the label it shows meanwhile.
struct ExposureRequest
{
    float compensation = 0.0f;
    QString label;
};

struct ZoomRequest
{
    float factor = 1.0f;
    float rate = kZoomRate;
    QString label;
};

ExposureRequest exposureRequestForSliderValue(int sliderValue);
ZoomRequest zoomRequestForSliderValue(int sliderValue);
