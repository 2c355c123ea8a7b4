#include "platform/FileStatus.h"

#include <QFile>

#include <clocale>
#include <cstdlib>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
FileStatus FromStat(const struct stat& st)
{
    FileStatus status;
    status.device = static_cast<unsigned long long>(st.st_dev);
    status.inode = static_cast<unsigned long long>(st.st_ino);
    status.regular = S_ISREG(st.st_mode);
    status.directory = S_ISDIR(st.st_mode);
    status.size = static_cast<long long>(st.st_size);
    status.modifiedNs = static_cast<long long>(st.st_mtim.tv_sec) * 1'000'000'000LL + st.st_mtim.tv_nsec;
    return status;
}
} // namespace

std::optional<FileStatus> StatusOf(std::FILE* stream)
{
    struct stat st {};
    if (!stream || fstat(fileno(stream), &st) != 0)
        return std::nullopt;
    return FromStat(st);
}

std::optional<FileStatus> StatusOf(const QString& path, bool followLinks)
{
    if (path.isEmpty())
        return std::nullopt;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    const int result = followLinks ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st);
    if (result != 0)
        return std::nullopt;
    return FromStat(st);
}

bool SyncToDisk(std::FILE* stream)
{
    return fsync(fileno(stream)) == 0;
}

double CLocaleStringToDouble(const std::string& text)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text.c_str(), nullptr, cLocale);
}
