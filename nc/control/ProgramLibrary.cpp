#include "nc/control/Control.h"

#include <fstream>
#include <stdexcept>
#include <unordered_map>

namespace nccontrol {

using detail::IsBlank;
using detail::LineAt;

namespace {

// The O number a line starts (blanks before it allowed), -1 when it starts none.
int ONumberOfLine(std::string_view line)
{
    size_t k = 0;
    while (k < line.size() && IsBlank(line[k]))
        ++k;
    if (k + 1 >= line.size() || (line[k] != 'O' && line[k] != 'o') || line[k + 1] < '0' || line[k + 1] > '9')
        return -1;
    int number = 0;
    for (++k; k < line.size() && line[k] >= '0' && line[k] <= '9'; ++k) {
        if (number > 99999999)
            return -1;
        number = number * 10 + (line[k] - '0');
    }
    return number;
}

int ProgramFileNumber(const std::string& name)
{
    if (name.size() < 2 || name.size() > 9 || name[0] != 'O')
        return -1;
    int number = 0;
    for (size_t k = 1; k < name.size(); ++k) {
        if (name[k] < '0' || name[k] > '9')
            return -1;
        number = number * 10 + (name[k] - '0');
    }
    return number;
}

} // namespace

struct ProgramLibrary::Data {
    struct File {
        std::string name;
        std::string bytes;
        std::vector<Program> programs;
    };
    std::vector<File> files;
    std::unordered_map<int, Program> byNumber; // the first program of each number
    std::filesystem::path folder;
    bool listed = false;
    std::unordered_map<int, std::string> folderNames; // O numbers of the folder's files
};

ProgramLibrary::ProgramLibrary() : m_data(std::make_unique<Data>()) {}
ProgramLibrary::~ProgramLibrary() = default;

void ProgramLibrary::SetFolder(std::filesystem::path folder)
{
    m_data->folder = std::move(folder);
    m_data->listed = false;
}

uint32_t ProgramLibrary::AddFile(std::string name, std::string text)
{
    const auto index = static_cast<uint32_t>(m_data->files.size());
    Data::File file{std::move(name), std::move(text), {}};
    // A UTF-8 byte-order mark is no block.
    const size_t start = file.bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    const std::string_view bytes(file.bytes);
    Program current{index, start, bytes.size(), 1, -1};
    bool seenO = false;
    uint32_t line = 1;
    for (size_t at = start, next = start; at < bytes.size(); at = next, ++line) {
        const int number = ONumberOfLine(LineAt(bytes, at, bytes.size(), next));
        if (number < 0)
            continue;
        if (seenO) { // the next program begins: the current one ends before its O block
            current.end = at;
            file.programs.push_back(current);
            current = Program{index, at, bytes.size(), line, number};
        } else {
            current.number = number;
        }
        seenO = true;
    }
    file.programs.push_back(current);
    for (const Program& program : file.programs)
        if (program.number >= 0)
            m_data->byNumber.emplace(program.number, program);
    m_data->files.push_back(std::move(file));
    return index;
}

uint32_t ProgramLibrary::AddFileFromDisk(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes;
    if (in) {
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        in.seekg(0, std::ios::beg);
        if (size > 0) {
            bytes.resize(static_cast<size_t>(size));
            in.read(bytes.data(), static_cast<std::streamsize>(size));
        }
    }
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    return AddFile(path.filename().string(), std::move(bytes));
}

const ProgramLibrary::Program& ProgramLibrary::FirstOf(uint32_t file) const
{
    return m_data->files.at(file).programs.front();
}

const ProgramLibrary::Program* ProgramLibrary::Find(int number, std::string& why)
{
    why.clear();
    if (const auto it = m_data->byNumber.find(number); it != m_data->byNumber.end())
        return &it->second;
    if (m_data->folder.empty())
        return nullptr;
    if (!m_data->listed) {
        m_data->listed = true;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(m_data->folder, error)) {
            const std::string name = entry.path().filename().string();
            const int n = ProgramFileNumber(name);
            // O1001 before O01001: the name Borvane writes wins.
            if (n >= 0) {
                auto [it, added] = m_data->folderNames.emplace(n, name);
                if (!added && name.size() < it->second.size())
                    it->second = name;
            }
        }
    }
    const auto name = m_data->folderNames.find(number);
    if (name == m_data->folderNames.end())
        return nullptr;
    try {
        const uint32_t file = AddFileFromDisk(m_data->folder / name->second);
        // The file's own O block may be missing or carry another number: the name calls it.
        const Program& first = FirstOf(file);
        return &m_data->byNumber.emplace(number, first).first->second;
    } catch (const std::exception& error) {
        why = error.what();
        return nullptr;
    }
}

const std::string& ProgramLibrary::Name(uint32_t file) const
{
    return m_data->files.at(file).name;
}

std::string_view ProgramLibrary::Bytes(uint32_t file) const
{
    return m_data->files.at(file).bytes;
}

size_t ProgramLibrary::FileCount() const
{
    return m_data->files.size();
}

} // namespace nccontrol
