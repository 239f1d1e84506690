// The running microphone chain, reached as a PipeWire client: its node found
// by name, its controls read and set through the node's Props. Every wait
// is bounded, so a stuck server gives an error, not a hang.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mic {

class Chain {
public:
    Chain();
    ~Chain();
    Chain(const Chain&) = delete;
    Chain& operator=(const Chain&) = delete;

    // False with a reason when no server answers.
    bool connect(std::string& error);
    // The id of the node with that node.name; false when none has it.
    bool find(const char* nodeName, uint32_t& id);
    // The node's controls by their chain names ("trumblex44:mix").
    bool read(uint32_t id, std::map<std::string, double>& values, std::string& error);
    // Sets them in one message, in order.
    bool write(uint32_t id, const std::vector<std::pair<std::string, float>>& values, std::string& error);

    // The client's loop and listeners, opaque to callers.
    struct State;

private:
    std::unique_ptr<State> state;
};

} // namespace mic
