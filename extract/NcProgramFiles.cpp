#include "extract/NcProgramFiles.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

fs::path FsPath(const QString& path)
{
    return fs::path(QFile::encodeName(path).toStdString());
}

QString FromFs(const fs::path& path)
{
    return QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(path.string())));
}

// The bytes of a file, or nothing when it cannot be read.
std::optional<std::string> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// The bytes outside comments, upper case.
std::string WithoutComments(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    bool comment = false;
    for (const char c : bytes) {
        if (c == '(')
            comment = true;
        else if (c == ')')
            comment = false;
        else if (!comment)
            out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    return out;
}

// A main program of another writer: it begins with % or an O number and ends the program by M30.
bool LooksLikeMainProgram(std::string_view bytes)
{
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    const size_t first = bytes.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return false;
    const bool starts = bytes[first] == '%' || ((bytes[first] == 'O' || bytes[first] == 'o') && first + 1 < bytes.size() &&
                                                bytes[first + 1] >= '0' && bytes[first + 1] <= '9');
    if (!starts)
        return false;
    const std::string text = WithoutComments(bytes);
    for (size_t at = text.find("M30"); at != std::string::npos; at = text.find("M30", at + 1))
        if (at + 3 == text.size() || text[at + 3] < '0' || text[at + 3] > '9')
            return true;
    return false;
}

// True when the program writes its lengths without decimal points (in microns): it has
// lengths, and none of them carries a point.
bool WritesMicrons(std::string_view bytes)
{
    bool comment = false, any = false;
    for (size_t k = 0; k < bytes.size(); ++k) {
        const char c = bytes[k];
        if (c == '(')
            comment = true;
        else if (c == ')')
            comment = false;
        if (comment || c == 0 || !std::strchr("XYZRQIJxyzrqij", c))
            continue;
        size_t at = k + 1;
        while (at < bytes.size() && (bytes[at] == ' ' || bytes[at] == '+' || bytes[at] == '-'))
            ++at;
        if (at >= bytes.size() || !((bytes[at] >= '0' && bytes[at] <= '9') || bytes[at] == '.'))
            continue;
        any = true;
        while (at < bytes.size() && ((bytes[at] >= '0' && bytes[at] <= '9') || bytes[at] == '.')) {
            if (bytes[at] == '.')
                return false;
            ++at;
        }
    }
    return any;
}

// A file the simulator finds by its name when its O number is called: O1001, O0010.
bool IsProgramFileName(const std::string& name)
{
    return name.size() >= 2 && name.size() <= 9 && name[0] == 'O' &&
           std::all_of(name.begin() + 1, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The program's files loaded: the main program first.
struct Loaded {
    nccontrol::ProgramLibrary programs;
    uint32_t main = 0;
    fs::path folder;
    nccontrol::Options options;
};

void Load(Loaded& set, const QString& program)
{
    const fs::path given = FsPath(program);
    std::error_code error;
    fs::path main;
    std::vector<fs::path> others;
    if (fs::is_directory(given, error)) {
        set.folder = given;
        if (fs::is_regular_file(given / "MainPro.nc", error)) {
            main = given / "MainPro.nc";
        } else {
            std::vector<fs::path> mains;
            std::vector<fs::path> files;
            for (const auto& entry : fs::directory_iterator(given, error))
                if (entry.is_regular_file(error))
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            for (const fs::path& file : files) {
                const std::optional<std::string> bytes = ReadAll(file);
                if (!bytes)
                    throw NcProgramError(QStringLiteral("The NC program %1 cannot be read.").arg(FromFs(file)), FromFs(file));
                if (LooksLikeMainProgram(*bytes))
                    mains.push_back(file);
                else
                    others.push_back(file);
            }
            if (mains.empty())
                throw NcProgramError(QStringLiteral("The NC folder %1 holds no main program: no MainPro.nc and no file that "
                                                  "begins with % or an O number and ends with M30.")
                                       .arg(program),
                                   program);
            if (mains.size() > 1) {
                QStringList names;
                for (const fs::path& file : mains)
                    names << QString::fromStdString(file.filename().string());
                throw NcProgramError(QStringLiteral("The NC folder %1 holds several main programs (%2): name the one to check.")
                                       .arg(program, names.join(QStringLiteral(", "))),
                                   program);
            }
            main = mains.front();
        }
    } else if (fs::is_regular_file(given, error)) {
        main = given;
        set.folder = given.parent_path();
    } else {
        throw NcProgramError(QStringLiteral("The NC program %1 does not exist.").arg(program), program);
    }
    try {
        set.main = set.programs.AddFileFromDisk(main);
        // Files of another writer holding sub programs under names of its own; those named
        // O<number> are found when called.
        for (const fs::path& file : others)
            if (!IsProgramFileName(file.filename().string()))
                set.programs.AddFileFromDisk(file);
    } catch (const std::exception& e) {
        throw NcProgramError(QStringLiteral("The NC program %1 cannot be read: %2").arg(FromFs(main), QString::fromLocal8Bit(e.what())),
                           FromFs(main));
    }
    set.programs.SetFolder(set.folder);
    // O10000 and above in the folder: M98 P takes eight digits.
    for (const auto& entry : fs::directory_iterator(set.folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 5 && IsProgramFileName(name))
            set.options.eightDigitPrograms = true;
    }
    if (WritesMicrons(set.programs.Bytes(set.main)))
        set.options.numbers = nccontrol::NumberStyle::Microns;
}

} // namespace

nccontrol::Result RunNcProgram(const QString& program, const nccontrol::Options& options, QString* mainPath)
{
    Loaded set;
    Load(set, program);
    set.options.recordMoves = options.recordMoves;
    set.options.recordPositions = options.recordPositions;
    set.options.sink = options.sink;
    if (mainPath)
        *mainPath = FromFs(set.folder / set.programs.Name(set.main));
    nccontrol::Result run = nccontrol::Simulate(set.programs, set.main, set.options);
    // A block the control cannot read: nothing after it is known.
    if (run.stopped && !run.faults.empty() && run.faults.back().rule == nccontrol::Rule::Unreadable) {
        const nccontrol::Finding& fault = run.faults.back();
        const QString path = FromFs(set.folder / run.files[fault.place.file]);
        throw NcProgramError(QStringLiteral("The NC program %1 cannot be read at line %2 (%3): %4")
                                 .arg(path)
                                 .arg(fault.place.line)
                                 .arg(QString::fromLatin1(fault.block), QString::fromStdString(fault.message)),
                             path, fault.place.line);
    }
    return run;
}
