/*
 * Finds a cell's index by scanning kCellNames; exact match only.
 */
#include "common/cells.h"

int cellIndex(const QString& name)
{
    for (int i = 0; i < 9; ++i)
        if (name == QLatin1String(kCellNames[i]))
            return i;
    return -1;
}
