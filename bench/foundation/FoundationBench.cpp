// Speed of the text replacement and of the growing value list, beside literal renderings of
// their definitions (rescan from the start after every replacement; copy the whole list on
// every addition), to show linear against quadratic growth.
#include "nc/Vlist.h"
#include "util/Utility.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

template <typename F>
double Seconds(F&& work)
{
    const auto begin = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

QString RepeatedReplaceFirst(const QString& text, const QString& pattern, const QString& replacement)
{
    QString current = text;
    QString previous;
    while (current != previous) {
        previous = current;
        current = ReplaceFirst(previous, pattern, replacement);
    }
    return current;
}

// A list that keeps exactly as many values as it holds, copying them all on every addition.
class CopyingList {
public:
    size_t Add(double value)
    {
        std::unique_ptr<double[]> grown(new double[m_count + 1]);
        for (size_t i = 0; i < m_count; ++i)
            grown[i] = m_values[i];
        grown[m_count] = value;
        m_values = std::move(grown);
        return ++m_count;
    }
    size_t Count() const { return m_count; }

private:
    std::unique_ptr<double[]> m_values;
    size_t m_count = 0;
};

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "wrong result: %s\n", what);
        std::exit(1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    const bool quick = argc > 1 && std::string(argv[1]) == "--quick";
    const QString blank = QStringLiteral(" ");
    const QString none;

    std::printf("Removing every blank from a line of n blanks followed by \"X1\"\n");
    std::printf("%10s  %14s  %14s  %22s\n", "n", "ReplaceAll s", "RemoveBlanks s", "repeated ReplaceFirst s");
    const std::vector<int> sizes = quick ? std::vector<int>{1000, 4000, 100000}
                                         : std::vector<int>{1000, 4000, 16000, 32000, 64000, 100000, 1000000};
    for (const int n : sizes) {
        const QString line = QString(n, u' ') + QStringLiteral("X1");
        QString a, b, c;
        const double replaceAll = Seconds([&] { a = ReplaceAll(line, blank, none); });
        const double removeBlanks = Seconds([&] { b = RemoveBlanks(line); });
        Check(a == QStringLiteral("X1") && b == a, "blank removal");
        if (n <= 100000) {
            const double literal = Seconds([&] { c = RepeatedReplaceFirst(line, blank, none); });
            Check(c == a, "literal blank removal");
            std::printf("%10d  %14.6f  %14.6f  %22.6f\n", n, replaceAll, removeBlanks, literal);
        } else {
            std::printf("%10d  %14.6f  %14.6f  %22s\n", n, replaceAll, removeBlanks, "(too slow)");
        }
    }

    std::printf("\nReplaceAll(\"aaa...a\", \"aa\", \"a\") on n letters (each replacement forms a new match)\n");
    std::printf("%10s  %14s\n", "n", "ReplaceAll s");
    for (const int n : quick ? std::vector<int>{100000} : std::vector<int>{100000, 1000000}) {
        QString r;
        const double t = Seconds([&] { r = ReplaceAll(QString(n, u'a'), QStringLiteral("aa"), QStringLiteral("a")); });
        Check(r == QStringLiteral("a"), "aa to a");
        std::printf("%10d  %14.6f\n", n, t);
    }

    std::printf("\nAdding n values to a list\n");
    std::printf("%10s  %14s  %22s\n", "n", "qDoubleList s", "copy-on-every-add s");
    for (const int n : quick ? std::vector<int>{10000, 1000000} : std::vector<int>{10000, 20000, 40000, 80000, 1000000}) {
        qDoubleList list;
        const double grown = Seconds([&] {
            for (int i = 0; i < n; ++i)
                list.Add(i);
        });
        Check(list.Count() == n && list.Item(n - 1) == n - 1, "list");
        if (n <= 80000) {
            CopyingList copying;
            const double literal = Seconds([&] {
                for (int i = 0; i < n; ++i)
                    copying.Add(i);
            });
            Check(copying.Count() == static_cast<size_t>(n), "copying list");
            std::printf("%10d  %14.6f  %22.6f\n", n, grown, literal);
        } else {
            std::printf("%10d  %14.6f  %22s\n", n, grown, "(too slow)");
        }
    }
    return 0;
}
