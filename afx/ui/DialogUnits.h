// Dialog units: a template's coordinates, relative to its font.
#pragma once

// Dialog units to pixels for a dialog font whose average character is
// baseX wide and baseY high: x * baseX / 4 and y * baseY / 8, rounded as
// MulDiv rounds.
int AfxDialogUnitsToPixelsX(int x, int baseX);
int AfxDialogUnitsToPixelsY(int y, int baseY);
