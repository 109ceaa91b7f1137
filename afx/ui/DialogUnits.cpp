#include <afx/ui/DialogUnits.h>

#include <climits>

namespace {

// a * b / c with a 64-bit intermediate, rounded to the nearest integer, a
// half away from zero; -1 when c is zero or the result does not fit.
int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    long long num = static_cast<long long>(a) * b;
    long long den = c;
    if (den < 0) {
        num = -num;
        den = -den;
    }
    const long long q = (num >= 0 ? num + den / 2 : num - den / 2) / den;
    if (q > INT_MAX || q < INT_MIN)
        return -1;
    return static_cast<int>(q);
}

} // namespace

// A dialog unit is a quarter of the font's average character width
// horizontally and an eighth of its height vertically.
int AfxDialogUnitsToPixelsX(int x, int baseX)
{
    return MulDiv(x, baseX, 4);
}

int AfxDialogUnitsToPixelsY(int y, int baseY)
{
    return MulDiv(y, baseY, 8);
}
