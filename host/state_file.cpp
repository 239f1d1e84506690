#include "state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include <public.sdk/source/common/memorystream.h>

using namespace Steinberg;

namespace host {

namespace {

std::vector<char> component_state(Vst::IComponent* component)
{
    MemoryStream stream;
    if (component->getState(&stream) != kResultOk)
        return {};
    const char* data = stream.getData();
    return std::vector<char>(data, data + stream.getSize());
}

// The component state is a row of little-endian floats, each a normalised value.
bool plausible(const std::vector<char>& bytes)
{
    if (bytes.size() % 4 != 0)
        return false;
    for (size_t i = 0; i < bytes.size(); i += 4) {
        const uint32_t word = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i]))
                              | static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8
                              | static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 2])) << 16
                              | static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 3])) << 24;
        float value = 0;
        std::memcpy(&value, &word, sizeof value);
        if (!std::isfinite(value) || value < 0.0f || value > 1.0f)
            return false;
    }
    return true;
}

std::string folder_of(const std::string& path)
{
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

state_load_t load_state_file(Vst::IComponent* component, const std::string& path, std::string& error)
{
    // Opened without waiting (a FIFO would block until a writer came) and
    // checked before a byte is read: no more is read than a state can be.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return state_load_t::kMissing;
        error = "cannot read the state file \"" + path + "\": " + std::strerror(errno);
        return state_load_t::kRefused;
    }
    struct stat status{};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        error = "cannot read the state file \"" + path + "\": "
                + (S_ISREG(status.st_mode) ? std::strerror(errno) : "not a regular file");
        close(fd);
        return state_load_t::kRefused;
    }
    const std::vector<char> own = component_state(component);
    std::vector<char> bytes;
    bool readable = true;
    if (!own.empty() && static_cast<size_t>(status.st_size) == own.size()) {
        bytes.resize(own.size() + 1);
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                readable = false;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        bytes.resize(got);
    }
    const int readError = errno;
    close(fd);
    if (!readable) {
        error = "cannot read the state file \"" + path + "\": " + std::strerror(readError);
        return state_load_t::kRefused;
    }
    if (own.empty() || bytes.size() != own.size() || !plausible(bytes)) {
        error = "\"" + path + "\" is not a state of this plug-in; it was left as it is";
        return state_load_t::kRefused;
    }
    MemoryStream stream(const_cast<char*>(bytes.data()), static_cast<TSize>(bytes.size()));
    if (component->setState(&stream) != kResultOk) {
        error = "the plug-in refused the state in \"" + path + "\"; it was left as it is";
        return state_load_t::kRefused;
    }
    return state_load_t::kLoaded;
}

bool state_file_savable(const std::string& path, std::string& error)
{
    const std::string folder = folder_of(path);
    struct stat status{};
    errno = 0;
    if (stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || access(folder.c_str(), W_OK | X_OK) != 0) {
        error = "cannot save the state in \"" + folder + "\": " + (errno ? std::strerror(errno) : "not a folder");
        return false;
    }
    return true;
}

bool save_state_file(Vst::IComponent* component, const std::string& path, std::string& error)
{
    const std::vector<char> bytes = component_state(component);
    if (bytes.empty()) {
        error = "the plug-in gave no state to save";
        return false;
    }
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        error = "cannot save the state in \"" + folder_of(path) + "\": " + std::strerror(errno);
        return false;
    }
    const mode_t mask = umask(0);
    umask(mask);
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    const bool ok = written == bytes.size() && fchmod(fd, 0666 & ~mask) == 0 && fsync(fd) == 0;
    const int saved = errno;
    if (close(fd) != 0 || !ok || rename(temporary.c_str(), path.c_str()) != 0) {
        error = "cannot save the state to \"" + path + "\": " + std::strerror(ok ? errno : saved);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace host
