"""Fills the same circle lines as bench_xlsx_fill into a copy of the template with openpyxl and
prints the seconds it took (load, fill, save)."""
import shutil
import sys
import time

import openpyxl


def lines(count):
    for i in range(count):
        yield (f"R{1 + i % 20}.{(i * 7) % 1000:03d}", f"X{i % 5000}.{(i * 13) % 1000:03d}",
               f"Y-{i // 5000}.{(i * 31) % 1000:03d}")


def main():
    template, output, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
    table = list(lines(count))
    start = time.perf_counter()
    shutil.copyfile(template, output)
    workbook = openpyxl.load_workbook(output)
    sheet = workbook["Data"]
    for r, words in enumerate(table):
        for k, word in enumerate(words):
            sheet.cell(row=r + 2, column=k + 1, value=float(word[1:]))
    workbook.save(output)
    print(f"{time.perf_counter() - start:.3f}")


if __name__ == "__main__":
    main()
