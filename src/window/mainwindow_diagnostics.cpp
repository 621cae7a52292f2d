#include "window/mainwindow.h"

void MainWindow::exportDiagnostics() { }
