/*
 * Reads the plug-in's data files from disk into a file map, turns that map into a DataSet, and
 * writes text files back. Data flows from readDataDir, which fills the map by way of readFileInto,
 * to loadDataSet, which parses parts.json and each engine table and ends with crossCheck. Reading
 * and parsing are separate, so a data set can also be built from a map that never touched the
 * disk. Problems travel as issues along the reading path, while writeTextFile reports through a
 * bool and an error text.
 */
#include "catalog/DataFiles.h"

#include "catalog/CatalogEdits.h"
#include "catalog/EngineTablesJson.h"
#include "catalog/FileIssues.h"
#include "catalog/PartsJson.h"
#include "json/JsonReader.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vl::primecal {

namespace {

// Owns one descriptor and closes it on every way out of a function. Copying is deleted because two
// owners would close the same number twice, and by then it might belong to another file.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(FileDescriptor const &) = delete;
    FileDescriptor &operator=(FileDescriptor const &) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    // Closes now and tells whether the close succeeded.
    bool close()
    {
        // m_fd is cleared before the call so that the destructor does not close the number a
        // second time, even when this close fails.
        int const fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// The whole content of a regular file of at most MaxDataFileBytes, or the
// reason it was not read (empty when it could not be opened at all).
std::optional<std::string> readRegularFile(std::filesystem::path const &path, std::string &refusal)
{
    // O_NONBLOCK: opening a fifo for reading must not wait for a writer.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0)
        return std::nullopt;
    // The check is made on the open descriptor and not on the path, so it describes the very file
    // that is read below, even if the path is replaced meanwhile.
    struct stat status{};
    if (::fstat(file.get(), &status) != 0)
        return std::nullopt;
    if (!S_ISREG(status.st_mode)) {
        refusal = ": not a regular file";
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    while (true) {
        ssize_t const count = ::read(file.get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return std::nullopt;
        if (count == 0)
            return text;
        // The limit counts bytes actually read, not the size fstat gave, so a file that grows
        // during the read is still bounded. The test comes before the append: text never exceeds
        // the limit, and a file of exactly MaxDataFileBytes is accepted.
        if (text.size() + std::size_t(count) > MaxDataFileBytes) {
            refusal = ": larger than 16 MiB";
            return std::nullopt;
        }
        text.append(buffer, std::size_t(count));
    }
}

// Stores the file under name, or appends "cannot open <path>" at name.
void readFileInto(FileMap &files, std::string const &name, std::filesystem::path const &path,
                  std::vector<Issue> &issues)
{
    std::string refusal;
    if (auto text = readRegularFile(path, refusal))
        files[name] = std::move(*text);
    else
        issues.push_back({name, "cannot open " + path.string() + refusal});
}

void readSubdirectory(FileMap &files, std::filesystem::path const &dir, std::string const &name,
                      std::vector<Issue> &issues)
{
    namespace fs = std::filesystem;
    fs::path const folder = dir / name;
    std::error_code error;
    // A folder that does not exist adds neither files nor an issue, unlike parts.json, which
    // readDataDir always tries to open.
    if (!fs::is_directory(folder, error))
        return;
    fs::directory_iterator entries(folder, error);
    if (error)
        return;
    for (; entries != fs::directory_iterator(); entries.increment(error)) {
        if (error)
            break;
        // Only the direct entries are visited. The key is built with a slash, such as
        // "tables/abc.json", which is the form isEngineTablesName looks for.
        fs::path const &path = entries->path();
        if (path.extension() == ".json")
            readFileInto(files, name + "/" + path.filename().string(), path, issues);
    }
    // A failed step to the next entry ends the walk as an issue; data
    // problems never stop the plug-in's start.
    if (error)
        issues.push_back({name, "cannot read " + folder.string() + ": " + error.message()});
}

bool isEngineTablesName(std::string const &name)
{
    // The prefix has 7 characters and the suffix 5, so more than 12 means that the stem between
    // them has at least one.
    return name.size() > 12 && name.starts_with("tables/") && name.ends_with(".json");
}

// One write may take only part of the text: if 6 of 10 bytes go out, the next call starts at
// offset 6 with 4 left. A count of zero is a failure, since retrying it could loop forever. An
// empty text succeeds without a write.
bool writeAll(int fd, std::string const &text)
{
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t const count = ::write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        written += std::size_t(count);
    }
    return true;
}

} // namespace

json::Value parseJsonText(std::string const &text, std::string const &where, std::vector<Issue> &issues)
{
    try {
        return json::parse(text);
    } catch (json::ParseError const &error) {
        issues.push_back({where, error.what()});
        return json::Value();
    }
}

json::Value readJsonFile(std::filesystem::path const &path, std::vector<Issue> &issues)
{
    // Issues are placed at the bare file name; the full path appears only in the "cannot open"
    // message.
    std::string const name = path.filename().string();
    std::string refusal;
    auto const text = readRegularFile(path, refusal);
    if (!text) {
        issues.push_back({name, "cannot open " + path.string() + refusal});
        return json::Value();
    }
    return parseJsonText(*text, name, issues);
}

bool writeTextFile(std::filesystem::path const &path, std::string const &text, std::string &error)
{
    // The temporary file lies in the target's own directory because rename cannot move a file
    // across file systems.
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    ::unlink(temporary.c_str()); // a leftover of an earlier failed write
    // O_EXCL makes the open fail if the name exists, which is why a leftover has to be unlinked
    // first. A link put there in between is not followed either.
    FileDescriptor file(
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644));
    if (file.get() < 0) {
        error = "cannot write " + temporary.string();
        return false;
    }
    // The content is flushed before the rename, so that the new name is not given to a file whose
    // data has yet to reach the disk.
    bool const written = writeAll(file.get(), text) && ::fsync(file.get()) == 0;
    // close() stands first in the condition so that it runs even when writing failed. Its own
    // failure counts too, as some file systems report write errors only then.
    if (!file.close() || !written) {
        ::unlink(temporary.c_str());
        error = "cannot write " + temporary.string();
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // errno is saved before unlink, which may overwrite it.
        std::error_code const code(errno, std::generic_category());
        ::unlink(temporary.c_str());
        error = "cannot replace " + path.string() + ": " + code.message();
        return false;
    }
    return true;
}

FileMap readDataDir(std::filesystem::path const &dir, std::vector<Issue> &issues)
{
    FileMap files;
    readFileInto(files, "parts.json", dir / "parts.json", issues);
    readSubdirectory(files, dir, "tables", issues);
    readSubdirectory(files, dir, "mappings", issues);
    return files;
}

DataSet loadDataSet(FileMap const &files, std::vector<Issue> &issues)
{
    DataSet data;
    auto const parts = files.find("parts.json");
    if (parts == files.end()) {
        issues.push_back({"parts.json", "missing"});
    } else {
        // Each file collects into a list of its own, because failedEnough counts the entries of
        // the list it is given; with a shared list, one bad file would cut short the checks of the
        // next.
        std::vector<Issue> found;
        json::Value const document = parseJsonText(parts->second, "parts.json", found);
        if (document.type() != json::Type::Null)
            data.parts = partsFromJson(document, "parts.json", found);
        appendFileIssues(issues, std::move(found), "parts.json");
    }
    for (auto const &[name, text] : files) {
        if (!isEngineTablesName(name))
            continue;
        // Removes the 7 characters of "tables/" and the 5 of ".json": "tables/abc.json" has 15
        // characters, so 3 are taken from position 7, giving "abc".
        std::string const engine = name.substr(7, name.size() - 12);
        std::vector<Issue> found;
        json::Value const document = parseJsonText(text, name, found);
        // A failed parse comes back as the null value with its issue already in found. Skipping it
        // keeps tablesFromJson from adding "expected an object" and leaves no entry for the
        // engine.
        if (document.type() == json::Type::Null) {
            appendFileIssues(issues, std::move(found), name);
            continue;
        }
        EngineTables tables = tablesFromJson(document, name, found);
        if (tables.id != engine)
            found.push_back({name + ".id", "must match the file name \"" + engine + "\""});
        appendFileIssues(issues, std::move(found), name);
        // The key is the file's stem, not the id inside it, so tables with a differing id are
        // reported and still stored under the file name.
        data.tables[engine] = std::move(tables);
    }
    // Runs last because it compares the parts with the complete set of tables.
    crossCheck(data.parts, data.tables, issues);
    return data;
}

DataSet loadDataSet(std::filesystem::path const &dir, std::vector<Issue> &issues)
{
    return loadDataSet(readDataDir(dir, issues), issues);
}

} // namespace vl::primecal
