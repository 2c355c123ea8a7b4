// The peer of bench_xlsx_fill: the same circle lines written with libxlsxwriter in its
// constant-memory mode (each row goes to a temporary file as it is written; the archive is made
// at the end), as numbers with three decimals under the default template's headings. Prints the seconds it
// took, from the workbook's creation to its close. Used by bench/xlsx/run.sh.
#include "BenchRows.h"
#include "util/Utility.h"

#include <xlsxwriter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT.xlsx LINES\n", argv[0]);
        return 2;
    }
    const CircleLines table = BenchRows(std::strtoul(argv[2], nullptr, 10));

    const auto start = std::chrono::steady_clock::now();
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(argv[1], &options);
    if (!workbook)
        return 1;
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Data");
    lxw_format* decimals = workbook_add_format(workbook);
    format_set_num_format(decimals, "0.000");
    const char* headings[] = {"半径 R", "中心 X", "中心 Y"};
    for (lxw_col_t k = 0; k < 3; ++k)
        worksheet_write_string(sheet, 0, k, headings[k], nullptr);
    for (size_t r = 0; r < table.size(); ++r) {
        // The words of the line, each number read after its letter, as the run's writer reads them.
        const std::string_view line = table.at(r);
        lxw_col_t column = 0;
        for (size_t i = 0; i < line.size();) {
            if (line[i] == ' ') {
                ++i;
                continue;
            }
            const size_t end = std::min(line.find(' ', i), line.size());
            worksheet_write_number(sheet, static_cast<lxw_row_t>(r + 1), column++, ReadNumberAscii(line.substr(i, end - i), 2), decimals);
            i = end;
        }
    }
    if (workbook_close(workbook) != LXW_NO_ERROR)
        return 1;
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%.3f\n", took.count());
    return 0;
}
