/*
 * Opens the render input, works out where the output really lands, and writes the output through a
 * hidden temporary file in the target's folder. That file is renamed onto the target only after it
 * has been closed, given its permissions and synced. A file-scope path and flag, set by create and
 * cleared by commit or discard, let a signal handler unlink the temporary file before the signal's
 * default action runs. Callers open the input, resolve the target against it, and then create,
 * write, and either commit or discard.
 */
#include "render_audio_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The temporary file, for the signal handler: an interrupted render leaves nothing.
char gPendingPath[PATH_MAX + 1];
// Set to 1 only after the path has been copied in full, so the handler never reads a half-written
// path.
volatile sig_atomic_t gPending = 0;

const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};

// Calls only unlink, signal and raise; restoring the default action before raising lets the signal
// end the process as it would have without this handler.
extern "C" void remove_pending_and_reraise(int sig)
{
    if (gPending)
        unlink(gPendingPath);
    signal(sig, SIG_DFL);
    raise(sig);
}

void set_pending(const std::string& path)
{
    // Cleared first so that a signal arriving while the old path is overwritten removes nothing; a
    // path too long to store leaves nothing pending.
    gPending = 0;
    if (path.empty() || path.size() > PATH_MAX)
        return;
    std::memcpy(gPendingPath, path.c_str(), path.size() + 1);
    // The handlers are installed once per process, when the first temporary file becomes pending.
    static bool installed = false;
    if (!installed) {
        for (int sig : kCleanupSignals) {
            struct sigaction action{};
            action.sa_handler = remove_pending_and_reraise;
            sigemptyset(&action.sa_mask);
            sigaction(sig, &action, nullptr);
        }
        installed = true;
    }
    gPending = 1;
}

void clear_pending()
{
    gPending = 0;
}

// dir/x.wav gives dir, /x.wav gives /, and a bare x.wav gives the current folder.
std::string directory_of(const std::string& path)
{
    const std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string& path)
{
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// realpath follows every link and returns an absolute path in memory the library allocated, which
// is freed here.
bool real_path(const std::string& path, std::string& resolved)
{
    char* p = realpath(path.c_str(), nullptr);
    if (!p)
        return false;
    resolved = p;
    std::free(p);
    return true;
}

} // namespace

bool render_open_input(const std::string& path, render_input_t& input, std::string& error)
{
    // Reset so a failed open never leaves a file handle from an earlier call.
    input = render_input_t();
    // Opened here rather than by name so that "-" is a file name, not standard input.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open input \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    // fstat on the open descriptor describes the very file being read; its device and inode are
    // what later keep the output from overwriting it.
    if (fstat(fd, &input.status) != 0 || !S_ISREG(input.status.st_mode)) {
        close(fd);
        error = "input \"" + path + "\" is not a regular file";
        return false;
    }
    input.file = sf_open_fd(fd, SFM_READ, &input.info, SF_TRUE);
    if (!input.file) {
        error = "cannot read input \"" + path + "\": " + sf_strerror(nullptr);
        return false;
    }
    if (input.info.channels < 1 || input.info.channels > 2) {
        error = "input \"" + path + "\" has " + std::to_string(input.info.channels)
                + " channels; only mono and stereo files can be rendered";
        render_close_input(input);
        return false;
    }
    if (input.info.samplerate <= 0) {
        error = "input \"" + path + "\" has no sample rate";
        render_close_input(input);
        return false;
    }
    return true;
}

void render_close_input(render_input_t& input)
{
    if (input.file)
        sf_close(input.file);
    input.file = nullptr;
}

bool render_resolve_output(const std::string& output, const render_input_t& input,
                           render_target_t& target, std::string& error)
{
    target = render_target_t();
    struct stat status{};
    // An existing output is compared by device and inode, so a link or another path to the input
    // is caught too.
    if (stat(output.c_str(), &status) == 0) {
        if (status.st_dev == input.status.st_dev && status.st_ino == input.status.st_ino) {
            error = "output \"" + output + "\" is the input file";
            return false;
        }
        if (!S_ISREG(status.st_mode)) {
            error = "output \"" + output + "\" exists and is not a regular file";
            return false;
        }
        // Root may write anything: the permission bits say what the owner meant.
        if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(output.c_str(), W_OK) != 0) {
            error = "output \"" + output + "\" is read-only; it was left as it is";
            return false;
        }
        // The target becomes the link's final destination, so the rename replaces the real file
        // and the link keeps pointing at it.
        if (!real_path(output, target.path)) {
            error = "cannot resolve output \"" + output + "\": " + std::strerror(errno);
            return false;
        }
        target.exists = true;
        target.status = status;
        return true;
    }
    // Any error other than a missing file is reported, and so is a trailing slash, which names a
    // folder rather than a file.
    if (errno != ENOENT || (!output.empty() && output.back() == '/')) {
        error = "cannot write output \"" + output + "\": " + std::strerror(errno);
        return false;
    }
    // A dangling symbolic link would be replaced, not followed: refuse it.
    if (lstat(output.c_str(), &status) == 0) {
        error = "output \"" + output + "\" is a link to a missing file";
        return false;
    }
    std::string folder;
    struct stat folderStatus{};
    // The folder part is resolved, not the whole name, so links in it are followed and target.path
    // comes out absolute.
    if (!real_path(directory_of(output), folder) || stat(folder.c_str(), &folderStatus) != 0) {
        error = "cannot write output \"" + output + "\": folder \"" + directory_of(output)
                + "\": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(folderStatus.st_mode)) {
        error = "cannot write output \"" + output + "\": \"" + directory_of(output)
                + "\" is not a folder";
        return false;
    }
    // Avoids a double slash when the folder is the root: /x.wav rather than //x.wav.
    target.path = (folder == "/" ? folder : folder + "/") + base_of(output);
    return true;
}

RenderOutput::~RenderOutput()
{
    discard();
}

bool RenderOutput::create(const render_target_t& target, const SF_INFO& format, int fileFormat, bool clips,
                          std::string& error)
{
    // Any earlier temporary file is removed first, so one object can be created again.
    discard();
    SF_INFO info{};
    info.samplerate = format.samplerate;
    info.channels = format.channels;
    info.format = fileFormat;
    if (!sf_format_check(&info)) {
        error = "libsndfile cannot write this format";
        return false;
    }

    const std::string folder = directory_of(target.path);
    // The leading dot hides the temporary file; mkostemp replaces the six X's, turning
    // /music/out.wav into something like /music/.out.wav.a1B2c3.
    std::string pattern = folder + "/." + base_of(target.path) + ".XXXXXX";
    if (pattern.size() > PATH_MAX) {
        error = "output path \"" + target.path + "\" is too long";
        return false;
    }
    std::string buffer = pattern;
    // Created in the target's own folder, so the final rename stays on one file system and
    // replaces the target in a single step.
    fd_ = mkostemp(&buffer[0], O_CLOEXEC);
    if (fd_ < 0) {
        error = "cannot create a file in \"" + folder + "\": " + std::strerror(errno);
        return false;
    }
    temporary_ = buffer;
    target_ = target;
    clips_ = clips;
    clipped_ = 0;
    channels_ = format.channels;
    // Pending before anything is written, so an interrupt from here on removes the file.
    set_pending(temporary_);

    // SF_FALSE leaves the descriptor open, because commit still needs it for fchmod, fsync and
    // close.
    file_ = sf_open_fd(fd_, SFM_WRITE, &info, SF_FALSE);
    if (!file_) {
        // Some of libsndfile's messages start with "Error : ".
        std::string reason = sf_strerror(nullptr);
        if (reason.compare(0, 8, "Error : ") == 0)
            reason.erase(0, 8);
        error = "cannot write output: " + reason;
        discard();
        return false;
    }
    // Out-of-range floats saturate instead of wrapping round in integer
    // formats; a float file carries the samples as computed.
    if (clips)
        sf_command(file_, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

bool RenderOutput::write(const float* interleaved, sf_count_t frames, std::string& error)
{
    if (frames <= 0)
        return true;
    if (clips_) {
        // Counts samples, not frames: one stereo frame with both channels at 1.5 adds 2.
        const sf_count_t samples = frames * channels_;
        for (sf_count_t i = 0; i < samples; ++i)
            clipped_ += interleaved[i] > 1.0f || interleaved[i] < -1.0f;
    }
    // A short write counts as a failure.
    if (sf_writef_float(file_, interleaved, frames) != frames) {
        error = std::string("cannot write output: ") + sf_strerror(file_);
        return false;
    }
    return true;
}

bool RenderOutput::commit(std::string& error)
{
    const int status = sf_close(file_);
    file_ = nullptr;
    if (status != 0) {
        error = std::string("cannot write output: ") + sf_error_number(status);
        return false;
    }
    // The umask can only be read by setting it, so it is set to 0 and put straight back; a umask
    // of 022 gives a new file 0644.
    const mode_t mask = umask(0);
    umask(mask);
    // 07777 keeps a replaced file's set-id and sticky bits along with its read, write and execute
    // bits.
    const mode_t mode = target_.exists ? (target_.status.st_mode & 07777) : (0666 & ~mask);
    // Only root can give the file back to its owner (best effort); for anyone
    // else it is theirs already.
    if (target_.exists && geteuid() == 0)
        (void)!fchown(fd_, target_.status.st_uid, target_.status.st_gid);
    // Synced before the rename, so the contents are on disk by the time the file appears under the
    // target's name.
    if (fchmod(fd_, mode) != 0 || fsync(fd_) != 0) {
        error = std::string("cannot write output: ") + std::strerror(errno);
        return false;
    }
    if (close(fd_) != 0) {
        // The descriptor is dropped even when close fails; the temporary file stays pending, and
        // discard or the destructor removes it.
        fd_ = -1;
        error = std::string("cannot write output: ") + std::strerror(errno);
        return false;
    }
    fd_ = -1;
    // On a failed rename the temporary file stays pending until discard or the destructor removes
    // it.
    if (rename(temporary_.c_str(), target_.path.c_str()) != 0) {
        error = "cannot rename the output onto \"" + target_.path + "\": " + std::strerror(errno);
        return false;
    }
    // With temporary_ emptied, a later discard or the destructor leaves the renamed file alone.
    clear_pending();
    temporary_.clear();
    return true;
}

void RenderOutput::discard()
{
    // Each step checks its own handle, so discard works after a partial create, after commit, or
    // when called twice.
    if (file_)
        sf_close(file_);
    file_ = nullptr;
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    if (!temporary_.empty()) {
        clear_pending();
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}
