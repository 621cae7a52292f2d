#include "window/mainwindow.h"

void MainWindow::rebuildControlsPanel() { }
QString MainWindow::controlPresetGroup() const
{
    return {};
}
void MainWindow::saveControlPreset() { }
void MainWindow::applyControlPreset() { }
void MainWindow::restoreInitialControls() { }
void MainWindow::refreshCameraAdjustments() { }
