// Filling a sorted combo box with a hotel's extensions, one AddString at a
// time, as a dialog's OnInitDialog does; side by side with the plain Qt way:
// the texts sorted once with the user's collation, then one addItems.
//
//   QT_QPA_PLATFORM=offscreen tolvane_ui_bench
//
// After the table it prints the ratio of the two, for extensions in the
// room table's order and shuffled.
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

// Extension numbers in the order the room table gives them (sorted), or
// shuffled by a fixed permutation.
std::vector<std::string> Extensions(bool bSorted)
{
    std::vector<std::string> numbers;
    for (int i = 0; i < kExtensions; ++i)
        numbers.push_back(std::to_string(80000 + (bSorted ? i : (i * 7919) % kExtensions)));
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
    const std::vector<std::string> numbers = Extensions(state.range(0) != 0);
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
    const std::vector<std::string> numbers = Extensions(state.range(0) != 0);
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

BENCHMARK(BM_CComboBoxAddString)->ArgName("sorted")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->ReportAggregatesOnly(true);
BENCHMARK(BM_QComboBoxAddItems)->ArgName("sorted")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->ReportAggregatesOnly(true);

BOOL CBenchDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    g_pDialog = this;
    bench::CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n%d extensions a fill\n", kExtensions);
    for (const char* pszArg : {"sorted:1", "sorted:0"}) {
        const std::string arg = pszArg;
        const double ratio = reporter.Ratio("median", "BM_CComboBoxAddString/" + arg, "BM_QComboBoxAddItems/" + arg);
        if (ratio > 0)
            std::printf("CComboBox::AddString/QComboBox::addItems = %.2f, %s (median)\n", ratio,
                        arg == "sorted:1" ? "extensions in the table's order" : "extensions shuffled");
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
