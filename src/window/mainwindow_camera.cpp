#include "window/mainwindow.h"

#include <QCameraDevice>
#include <QVideoFrame>

void MainWindow::requestCameraPermission() { }
void MainWindow::refreshDevices() { }
void MainWindow::selectCamera(int) { }
void MainWindow::selectFormat(int) { }
void MainWindow::toggleCamera() { }
void MainWindow::updateCameraState() { }
void MainWindow::showCameraError() { }
void MainWindow::handleDeviceChange() { }
void MainWindow::prepareCamera(const QCameraDevice &) { }
void MainWindow::startCamera(const QCameraDevice &, quint64, bool) { }
void MainWindow::stopCamera() { }
void MainWindow::populateFormats(const QCameraDevice &) { }
void MainWindow::handleVideoFrame(const QVideoFrame &) { }
void MainWindow::handleNoVideo(quint64) { }
void MainWindow::setConnectionBadge(const QString &, const QString &) { }
