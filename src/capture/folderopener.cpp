// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/folderopener.h"

#include <QCoreApplication>

// Builds the translated status text for a folder request. Success is tested first, so openerFound
// matters only after a failure, where it selects the message with the installation hint.
QString folderOpenedText(const QString &label, bool opened, bool openerFound)
{
    if (opened)
        return QCoreApplication::translate("Capture", "已打开%1保存目录").arg(label);
    if (!openerFound)
        return QCoreApplication::translate(
                   "Capture",
                   "无法打开%1保存目录：系统没有可以打开文件夹的程序（请安装 xdg-utils）")
            .arg(label);
    return QCoreApplication::translate("Capture", "无法打开%1保存目录").arg(label);
}
