#pragma once

#include <QIcon>

// The 32 x 32 icon of the Board Outline tool.
QIcon makeBoardOutlineToolIcon();
