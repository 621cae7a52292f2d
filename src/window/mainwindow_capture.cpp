#include "window/mainwindow.h"

void MainWindow::openOutputFolder(const QString &, const QString &) { }
void MainWindow::openPicturesFolder() { }
void MainWindow::openVideosFolder() { }
void MainWindow::takeSnapshot() { }
void MainWindow::toggleRecording() { }
void MainWindow::updateRecorderState() { }
void MainWindow::showRecorderError() { }
void MainWindow::updateRecordingTime(qint64) { }
