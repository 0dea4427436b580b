#pragma once
// Ondrel's icon for its windows: the desktop theme's "ondrel" icon when one
// is installed, else the sizes built into the program.

#include <QIcon>

QIcon ApplicationIcon();
