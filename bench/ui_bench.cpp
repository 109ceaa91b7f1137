// Filling a sorted combo box with a hotel's extensions, one AddString at a
// time, as a dialog's OnInitDialog does; side by side with the plain Qt way:
// the texts sorted once with the user's collation, then one addItems.
//
//   QT_QPA_PLATFORM=offscreen tolvane_ui_bench
//
// After the table it prints the ratio of the two for each shape of hotel
// (numbers, mixed case, Chinese names), in the room table's order and
// shuffled; run it under zh_CN.UTF-8 for a Chinese desk's collation.
#include "bench/SideBySide.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QStringList>
#include <QLineEdit>

#include <afx/afxwin.h>
#include <afx/ui/QtBridge.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const int kExtensions = 10000;
const int IDC_COMBO = 100;

// The hotels' extensions: numbers, mixed case (A00012, b00012) and Chinese
// names (东楼00012房), as the goal benchmark's hotels hold them.
enum Shape { kDigits, kMixedCase, kChinese };
const char* const kShapeNames[] = {"digits", "mixed case", "Chinese names"};

// Extensions in the order the room table gives them (by their bytes), or
// shuffled by a fixed permutation.
std::vector<std::string> Extensions(Shape shape, bool bSorted)
{
    static const char* const kWings[] = {"\xe4\xb8\x9c", "\xe8\xa5\xbf", "\xe5\x8d\x97", "\xe5\x8c\x97"};
    std::vector<std::string> numbers;
    for (int i = 0; i < kExtensions; ++i) {
        const int x = bSorted ? i : (i * 7919) % kExtensions;
        char sz[32];
        if (shape == kDigits)
            std::snprintf(sz, sizeof sz, "%d", 80000 + x);
        else if (shape == kMixedCase)
            std::snprintf(sz, sizeof sz, "%c%05d", "ABCDabcd"[x % 8], x / 8);
        else
            std::snprintf(sz, sizeof sz, "%s\xe6\xa5\xbc%05d\xe6\x88\xbf", kWings[x % 4], x / 4);
        numbers.push_back(sz);
    }
    if (bSorted)
        std::sort(numbers.begin(), numbers.end());
    return numbers;
}

class CBenchDialog : public CDialog {
public:
    CBenchDialog()
    {
        CDialogItemTemplate combo;
        combo.strClass = "COMBOBOX";
        combo.wId = IDC_COMBO;
        combo.dwStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_SORT;
        combo.x = 8;
        combo.y = 8;
        combo.cx = 60;
        combo.cy = 69;
        CDialogTemplate tmpl;
        tmpl.dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
        tmpl.cx = 120;
        tmpl.cy = 60;
        tmpl.strCaption = "bench";
        tmpl.wPointSize = 10;
        tmpl.strFaceName = "System";
        tmpl.items.push_back(combo);
        InitModalIndirect(tmpl);
    }

    CComboBox m_combo;
    int m_nResult = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override
    {
        CDialog::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_COMBO, m_combo);
    }
    // The benchmarks run where a dialog fills its lists.
    BOOL OnInitDialog() override;
};

CBenchDialog* g_pDialog = nullptr;

void BM_CComboBoxAddString(benchmark::State& state)
{
    const std::vector<std::string> numbers = Extensions(static_cast<Shape>(state.range(0)), state.range(1) != 0);
    CComboBox& combo = g_pDialog->m_combo;
    for (auto _ : state) {
        combo.ResetContent();
        for (const std::string& number : numbers)
            combo.AddString(number.c_str());
        // Hands the list to Qt's model, as the first event would.
        benchmark::DoNotOptimize(combo.GetCurSel());
    }
    if (combo.GetCount() != kExtensions)
        state.SkipWithError("wrong item count");
    state.SetItemsProcessed(state.iterations() * kExtensions);
}

void BM_QComboBoxAddItems(benchmark::State& state)
{
    const std::vector<std::string> numbers = Extensions(static_cast<Shape>(state.range(0)), state.range(1) != 0);
    QComboBox combo(AfxWidgetFromHandle(g_pDialog->GetSafeHwnd()));
    combo.setEditable(true);
    combo.setCompleter(nullptr);
    combo.setInsertPolicy(QComboBox::NoInsert);
    for (auto _ : state) {
        combo.clear();
        QStringList texts;
        texts.reserve(static_cast<int>(numbers.size()));
        for (const std::string& number : numbers)
            texts.push_back(QString::fromStdString(number));
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(texts.begin(), texts.end(),
                         [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        combo.addItems(texts);
        benchmark::DoNotOptimize(combo.currentIndex());
    }
    state.SetItemsProcessed(state.iterations() * kExtensions);
}

BENCHMARK(BM_CComboBoxAddString)
    ->ArgNames({"shape", "sorted"})
    ->ArgsProduct({{kDigits, kMixedCase, kChinese}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_QComboBoxAddItems)
    ->ArgNames({"shape", "sorted"})
    ->ArgsProduct({{kDigits, kMixedCase, kChinese}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->ReportAggregatesOnly(true);

BOOL CBenchDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    g_pDialog = this;
    bench::CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n%d extensions a fill\n", kExtensions);
    for (int nShape : {kDigits, kMixedCase, kChinese}) {
        for (int nSorted : {1, 0}) {
            const std::string arg = "shape:" + std::to_string(nShape) + "/sorted:" + std::to_string(nSorted);
            const double ratio = reporter.Ratio("median", "BM_CComboBoxAddString/" + arg,
                                                "BM_QComboBoxAddItems/" + arg);
            if (ratio > 0)
                std::printf("CComboBox::AddString/QComboBox::addItems = %.2f, %s, %s (median)\n", ratio,
                            kShapeNames[nShape], nSorted ? "in the table's order" : "shuffled");
        }
    }
    g_pDialog = nullptr;
    EndDialog(IDOK);
    return TRUE;
}

} // namespace

int main(int argc, char** argv)
{
    bench::InitializeSideBySide(&argc, argv, 5);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    CWinApp app("tolvane_ui_bench");
    if (!app.InitApplication(argc, argv))
        return 2;
    CBenchDialog dlg;
    return dlg.DoModal() == IDOK ? 0 : 1;
}
