// An effect whose editor is never opened never touches the display: render
// farms and headless hosts have none, or one that is not theirs to use.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "vst2_fixture.h"

namespace vst2test {
namespace {

// Listens where an X server on 127.0.0.1 would, and hangs up on every
// client at once, counting them.
class CountingDisplay {
public:
    CountingDisplay()
    {
        for (int number = 4100; number < 4400 && listener < 0; ++number) {
            const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(6000 + number));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(fd, 16) == 0) {
                listener = fd;
                name = "127.0.0.1:" + std::to_string(number);
            } else if (fd >= 0) {
                close(fd);
            }
        }
        if (listener >= 0)
            server = std::thread([this] { serve(); });
    }
    ~CountingDisplay()
    {
        stop = true;
        if (server.joinable())
            server.join();
        if (listener >= 0)
            close(listener);
    }

    bool ok() const { return listener >= 0; }
    const std::string& display() const { return name; }
    int connections() const { return count.load(); }

private:
    void serve()
    {
        while (!stop) {
            pollfd fd = {listener, POLLIN, 0};
            if (poll(&fd, 1, 10) > 0) {
                const int client = accept(listener, nullptr, nullptr);
                if (client >= 0) {
                    ++count;
                    close(client);
                }
            }
        }
    }

    int listener = -1;
    std::string name;
    std::thread server;
    std::atomic<bool> stop{false};
    std::atomic<int> count{0};
};

using Vst2DisplayTest = Vst2Test;

TEST_F(Vst2DisplayTest, NoDisplayConnectionUntilTheEditorIsAskedFor)
{
    CountingDisplay display;
    ASSERT_TRUE(display.ok());
    const char* before = std::getenv("DISPLAY");
    const std::string saved = before ? before : "";
    setenv("DISPLAY", display.display().c_str(), 1);

    {
        std::unique_ptr<host::Vst2Effect> first = makeEffect();
        std::unique_ptr<host::Vst2Effect> second = makeEffect();
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        for (host::Vst2Effect* effect : {first.get(), second.get()}) {
            effect->resume(44100.f, 256);
            const Channels input = {noise(1024, 1), noise(1024, 2)};
            renderVst2(*effect, input, 256, {{kPreset, presetValue(2)}});
            effect->text(effGetParamDisplay, kMix);
            effect->dispatch(effEditIdle);
            EXPECT_FALSE(effect->chunk().empty());
        }
        EXPECT_EQ(display.connections(), 0) << "created, run and saved";

        // The editor's size depends on the desktop's scale: now it may ask.
        ERect* rect = nullptr;
        EXPECT_EQ(first->dispatch(effEditGetRect, 0, 0, &rect), 1);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->right - rect->left, 710) << "scale 1 without a usable display";
    }
    for (int i = 0; i < 100 && display.connections() == 0; ++i)
        usleep(10000);
    EXPECT_GE(display.connections(), 1) << "the counting display sees a client that does connect";

    if (before)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

} // namespace
} // namespace vst2test
