/*
 * Finds the default plug-in bundle by trying a fixed list of folders in order and returning the
 * first one where the bundle name is a folder; plugin_to_load calls this only when no path was
 * given.
 */
#include "plugin_location.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace host {

namespace {

std::string program_folder()
{
    // readlink does not add a terminating zero, so one byte is held back and the string is cut to
    // the returned length; a failed read gives an empty folder, which skips both program-relative
    // candidates.
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", &path[0], path.size() - 1);
    if (length <= 0)
        return std::string();
    path.resize(static_cast<size_t>(length));
    // Everything before the last slash of the executable's path, so /opt/x/bin/prog gives
    // /opt/x/bin.
    return path.substr(0, path.rfind('/'));
}

bool is_folder(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string find_default_plugin(std::string& error)
{
    std::vector<std::string> folders;
    const std::string own = program_folder();
    if (!own.empty()) {
        folders.push_back(own);
        folders.push_back(own + "/../lib/vst3");
    }
    const char* home = std::getenv("HOME");
    if (home && *home)
        folders.push_back(std::string(home) + "/.vst3");
    folders.push_back("/usr/lib/vst3");
    folders.push_back("/usr/local/lib/vst3");
    for (const std::string& folder : folders) {
        const std::string bundle = folder + "/" + kBundleName;
        // Only a folder counts, so a regular file that has the bundle's name is passed over.
        if (is_folder(bundle))
            return bundle;
    }
    error = std::string("no ") + kBundleName
            + " beside the program, in ~/.vst3, /usr/lib/vst3 or /usr/local/lib/vst3 (--plugin PATH names one)";
    return std::string();
}

std::string plugin_to_load(const std::string& given, std::string& error)
{
    return given.empty() ? find_default_plugin(error) : given;
}

} // namespace host
