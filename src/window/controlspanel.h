#pragma once

class QLayout;

// Empties a layout: nested layouts first, widgets deleted at once (not deferred).
void clearLayout(QLayout *layout);
