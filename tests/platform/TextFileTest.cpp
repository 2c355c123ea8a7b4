#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "tests/support/QtPrinting.h"
#include "tests/support/EnvironmentVariable.h"
#include "tests/support/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Q(const char16_t* text) { return QString::fromUtf16(text); }

class TextFiles : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }
    void write(const QString& file, const QByteArray& bytes) const
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray read(const QString& file) const
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    QStringList filesInDir() const
    {
        QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
        files.sort(Qt::CaseSensitive);
        return files;
    }

    QTemporaryDir dir;
};

struct LoadCase {
    const char* name;
    QByteArray bytes;
    QStringList lines;
};

QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray bytes;
    for (const int v : values)
        bytes.append(static_cast<char>(v));
    return bytes;
}

TEST_F(TextFiles, LoadsByTheByteOrderMarkOrElseAsUtf8)
{
    EnvironmentVariable codePage("BORVANE_CODEPAGE", "UTF-8");
    const QString japanese = Q(u"穴径 R2.5");
    const LoadCase cases[] = {
        {"crlf", "a\r\nb\r\n", {"a", "b"}},
        {"lf", "a\nb", {"a", "b"}},
        {"cr", "a\rb\r", {"a", "b"}},
        {"mixed", "a\r\n\nb\rc\n\rd", {"a", "", "b", "c", "", "d"}},
        {"empty", "", {}},
        {"one line end", "\r\n", {""}},
        {"two line ends", "\n\n", {"", ""}},
        {"no line end", "last", {"last"}},
        {"utf-8 mark", "\xEF\xBB\xBF" + japanese.toUtf8() + "\r\nX1", {japanese, "X1"}},
        {"utf-8 mark only", "\xEF\xBB\xBF", {}},
        {"utf-8", japanese.toUtf8() + "\n", {japanese}},
        {"utf-16 le mark", Bytes({0xFF, 0xFE, 0x74, 0x7A, 0x0D, 0x00, 0x0A, 0x00, 0x41, 0x00}), {Q(u"穴"), "A"}},
        {"utf-16 be mark", Bytes({0xFE, 0xFF, 0x7A, 0x74, 0x00, 0x0D, 0x00, 0x41, 0x00, 0x0A}), {Q(u"穴"), "A"}},
        {"utf-16 le, odd length", Bytes({0xFF, 0xFE, 0x41, 0x00, 0x42}), {Q(u"A\uFFFD")}},
        {"utf-16 le, a pair", Bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), {Q(u"\U0001F600")}},
        {"invalid utf-8", "a\xFF" "b\xC3\n", {Q(u"a\uFFFDb\uFFFD")}},
    };
    for (const LoadCase& c : cases) {
        write(path("in.txt"), c.bytes);
        EXPECT_EQ(LoadTextFile(path("in.txt")), c.lines) << c.name;
    }
}

// 日本語の穴 and ＸＸ１０ in Shift-JIS, as a shop's template would hold them.
const QByteArray kShiftJis = Bytes({0x93, 0xFA, 0x96, 0x7B, 0x8C, 0xEA, 0x82, 0xCC, 0x8C, 0x8A});
const QByteArray kShiftJisFullwidth = Bytes({0x82, 0x77, 0x82, 0x50, 0x82, 0x4F});

TEST_F(TextFiles, LoadsAFileWithoutAMarkInTheCodePageOfTheEnvironment)
{
    EnvironmentVariable codePage("BORVANE_CODEPAGE", "CP932");
    EXPECT_EQ(AnsiCodePage(), QStringLiteral("CP932"));
    EXPECT_FALSE(AnsiCodePageIsUtf8());
    write(path("Header.txt"), "%\r\nO1000(" + kShiftJis + ")\r\n" + kShiftJisFullwidth + "\r\n");
    EXPECT_EQ(LoadTextFile(path("Header.txt")),
              (QStringList{"%", Q(u"O1000(日本語の穴)"), Q(u"Ｘ１０")}));

    // A mark still wins over the code page.
    write(path("marked.txt"), "\xEF\xBB\xBF" + Q(u"日本").toUtf8());
    EXPECT_EQ(LoadTextFile(path("marked.txt")), QStringList{Q(u"日本")});

    // Invalid and cut-off sequences are replaced, and the text after them is kept.
    write(path("broken.txt"), "A" + Bytes({0x80}) + "B" + Bytes({0xA0}) + kShiftJis + "\r\nC" + Bytes({0x93}));
    EXPECT_EQ(LoadTextFile(path("broken.txt")), (QStringList{Q(u"A\uFFFDB\uFFFD日本語の穴"), Q(u"C\uFFFD")}));
}

TEST_F(TextFiles, SavesInTheCodePageWithCrLfAfterEveryLineAndNoMark)
{
    {
        EnvironmentVariable codePage("BORVANE_CODEPAGE", "CP932");
        SaveTextFile(path("MainPro.nc"), {"%", Q(u"O1000(日本語の穴)"), "", Q(u"X1€😀Y2")});
        EXPECT_EQ(read(path("MainPro.nc")), "%\r\nO1000(" + kShiftJis + ")\r\n\r\nX1??Y2\r\n");
        EXPECT_EQ(LoadTextFile(path("MainPro.nc")),
                  (QStringList{"%", Q(u"O1000(日本語の穴)"), "", "X1??Y2"}));
    }
    {
        EnvironmentVariable codePage("BORVANE_CODEPAGE", "UTF-8");
        SaveTextFile(path("report.TXT"), {Q(u"穴 1"), "R2.500"});
        EXPECT_EQ(read(path("report.TXT")), Q(u"穴 1").toUtf8() + "\r\nR2.500\r\n");
        SaveTextFile(path("empty.txt"), {});
        EXPECT_EQ(read(path("empty.txt")), QByteArray());
        EXPECT_TRUE(QFileInfo::exists(path("empty.txt")));
    }
    // Nothing is left beside the files written.
    EXPECT_EQ(filesInDir(), (QStringList{"MainPro.nc", "empty.txt", "report.TXT"}));
}

TEST_F(TextFiles, TheCodePageFollowsTheLocaleWhenNotSet)
{
    EnvironmentVariable codePage("BORVANE_CODEPAGE", nullptr);
    {
        EnvironmentVariable all("LC_ALL", "C");
        EXPECT_TRUE(AnsiCodePageIsUtf8()); // plain ASCII means UTF-8 on a current system
    }
    {
        EnvironmentVariable all("LC_ALL", "C.UTF-8");
        EXPECT_TRUE(AnsiCodePageIsUtf8());
    }
    {
        EnvironmentVariable forced("BORVANE_CODEPAGE", " SHIFT_JIS ");
        EXPECT_EQ(AnsiCodePage(), QStringLiteral("SHIFT_JIS"));
    }
}

TEST_F(TextFiles, ErrorsNameTheFileAndWhatIsWrong)
{
    const auto messageOf = [](auto&& action) -> std::string {
        try {
            action();
        } catch (const BorvaneError& error) {
            return error.what();
        }
        return "no error";
    };
    const QString missing = path("TempFile/Header.txt");
    EXPECT_NE(messageOf([&] { LoadTextFile(missing); }).find(missing.toStdString()), std::string::npos);
    EXPECT_NE(messageOf([&] { LoadTextFile(dir.path()); }).find("folder"), std::string::npos);
    // A pipe in the place of a template is refused at once, never opened (that would wait).
    ASSERT_EQ(::mkfifo(QFile::encodeName(path("ToolEnd.txt")).constData(), 0644), 0);
    EXPECT_NE(messageOf([&] { LoadTextFile(path("ToolEnd.txt")); }).find("not a regular file"), std::string::npos);

    write(path("Footer.txt"), "M30\r\n");
    {
        EnvironmentVariable codePage("BORVANE_CODEPAGE", "NO-SUCH-CODE-PAGE");
        const std::string message = messageOf([&] { LoadTextFile(path("Footer.txt")); });
        EXPECT_NE(message.find("NO-SUCH-CODE-PAGE"), std::string::npos) << message;
        EXPECT_NE(message.find("Footer.txt"), std::string::npos) << message;
        const std::string saving = messageOf([&] { SaveTextFile(path("out.txt"), {"x"}); });
        EXPECT_NE(saving.find("NO-SUCH-CODE-PAGE"), std::string::npos) << saving;
    }
    {
        // A code page that does not keep ASCII would garble every line.
        EnvironmentVariable codePage("BORVANE_CODEPAGE", "UTF-16");
        const std::string message = messageOf([&] { LoadTextFile(path("Footer.txt")); });
        EXPECT_NE(message.find("\"UTF-16\""), std::string::npos) << message;
        EXPECT_NE(message.find("Footer.txt"), std::string::npos) << message;
        EXPECT_NE(messageOf([&] { SaveTextFile(path("out.txt"), {"x"}); }).find("\"UTF-16\""), std::string::npos);
    }
    EXPECT_NE(messageOf([&] { SaveTextFile(path("no folder/out.txt"), {"x"}); }).find("no folder/out.txt"),
              std::string::npos);
    EXPECT_NE(messageOf([&] { SaveTextFile(dir.path(), {"x"}); }).find("folder"), std::string::npos);
    EXPECT_NE(messageOf([&] { SaveTextFile(QString(), {"x"}); }), "no error");
    EXPECT_EQ(read(path("Footer.txt")), "M30\r\n");
    EXPECT_FALSE(QFileInfo::exists(path("out.txt")));
}

TEST_F(TextFiles, AReadErrorCarriesItsKindAndPath)
{
    const QString missing = path("TempFile/Header.txt");
    try {
        LoadTextFile(missing);
        FAIL() << "no error";
    } catch (const BorvaneError& error) {
        EXPECT_EQ(error.kind(), ErrorKind::CannotRead);
        EXPECT_EQ(error.path(), missing);
        EXPECT_FALSE(error.systemReason().isEmpty());
    }
}

TEST_F(TextFiles, AFailedSaveKeepsTheOldFile)
{
    EnvironmentVariable codePage("BORVANE_CODEPAGE", "UTF-8");
    write(path("report.TXT"), "old report\r\n");
    // Written but never committed: the old file stays, nothing is left beside it.
    {
        TextFileWriter writer(path("report.TXT"));
        writer.writeLine(u"new line");
    }
    EXPECT_EQ(read(path("report.TXT")), "old report\r\n");
    EXPECT_EQ(filesInDir(), QStringList{"report.TXT"});

    // A disk that fills up half-way (the file-size limit stands in for it).
    const QStringList many(20000, QStringLiteral("R2.500 X10.000 Y20.000"));
    bool failed = false;
    {
        FileSizeLimit limit(100000);
        try {
            SaveTextFile(path("report.TXT"), many);
        } catch (const BorvaneError&) {
            failed = true;
        }
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(read(path("report.TXT")), "old report\r\n");
    EXPECT_EQ(filesInDir(), QStringList{"report.TXT"});
}

TEST_F(TextFiles, SavingReplacesTheFileALinkLeadsTo)
{
    EnvironmentVariable codePage("BORVANE_CODEPAGE", "UTF-8");
    write(path("real.txt"), "old\r\n");
    ::chmod(QFile::encodeName(path("real.txt")).constData(), 0640);
    ASSERT_TRUE(QFile::link(path("real.txt"), path("link.txt")));
    SaveTextFile(path("link.txt"), {"new"});
    EXPECT_TRUE(QFileInfo(path("link.txt")).isSymLink());
    EXPECT_EQ(read(path("real.txt")), "new\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("real.txt")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the replaced file keeps its mode
}

} // namespace
