// The chunk: component state and controller state behind two 64-bit sizes.
#include <cstdint>
#include <cstring>

#include "vst2_fixture.h"

namespace vst2test {
namespace {

using Vst2ChunkTest = Vst2Test;

constexpr size_t kComponentStateSize = 37 * 4;

uint64_t readLe64(const std::vector<char>& bytes, size_t at)
{
    uint64_t value = 0;
    for (int i = 7; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<size_t>(i)]);
    return value;
}

void writeLe64(std::vector<char>& bytes, size_t at, uint64_t value)
{
    for (size_t i = 0; i < 8; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

float floatAt(const std::vector<char>& bytes, size_t at)
{
    float value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

void runBlock(host::Vst2Effect& effect)
{
    std::vector<std::vector<float>> input(2, std::vector<float>(128, 0.f));
    std::vector<std::vector<float>> output;
    effect.process(input, output, 128);
}

std::vector<float> allParameters(host::Vst2Effect& effect)
{
    std::vector<float> values;
    for (int i = 0; i < effect.effect()->numParams; ++i)
        values.push_back(effect.getParameter(i));
    return values;
}

TEST_F(Vst2ChunkTest, RoundTripBetweenTwoInstances)
{
    std::unique_ptr<host::Vst2Effect> source = makeEffect();
    std::unique_ptr<host::Vst2Effect> target = makeEffect();
    ASSERT_TRUE(source && target);
    if (source->effect()->numParams < kTrumblexParams)
        GTEST_SKIP() << "the parameter chain is incomplete";
    source->resume(44100.f, 128);
    target->resume(44100.f, 128);
    source->setParameter(kMix, 0.3f);
    source->setParameter(kModel, 0.5f);
    runBlock(*source);

    const std::vector<char> saved = source->chunk();
    ASSERT_EQ(saved.size(), 164u);
    EXPECT_EQ(readLe64(saved, 0), kComponentStateSize);
    EXPECT_EQ(readLe64(saved, 8), 0u) << "the controller keeps no state of its own";
    EXPECT_FLOAT_EQ(floatAt(saved, 16 + 4 * kMix), 0.3f);
    EXPECT_FLOAT_EQ(floatAt(saved, 16 + 4 * kModel), 0.5f);

    ASSERT_EQ(target->setChunk(saved), 1);
    EXPECT_EQ(allParameters(*target), allParameters(*source)) << "the controller follows at once";
    runBlock(*target);
    EXPECT_EQ(target->chunk(), saved);
}

TEST_F(Vst2ChunkTest, ChunkReadBackWithoutProcessingInBetween)
{
    // Hosts load a project and may save it again before any audio runs.
    std::unique_ptr<host::Vst2Effect> source = makeEffect();
    ASSERT_NE(source, nullptr);
    source->resume(44100.f, 128);
    source->setParameter(kMix, 0.3f);
    source->setParameter(kVolume, 0.75f);
    runBlock(*source);
    const std::vector<char> saved = source->chunk();
    for (bool resumed : {false, true}) {
        SCOPED_TRACE(resumed ? "after mains on" : "before mains on");
        std::unique_ptr<host::Vst2Effect> target = makeEffect();
        ASSERT_NE(target, nullptr);
        if (resumed)
            target->resume(44100.f, 128);
        ASSERT_EQ(target->setChunk(saved), 1);
        EXPECT_EQ(target->chunk(), saved);
    }
}

// Refused means nothing changes at all: not the controller, not the
// processor, not the edits still on their way to it.
TEST_F(Vst2ChunkTest, MalformedChunksAreRefusedWithoutChange)
{
    std::unique_ptr<host::Vst2Effect> source = makeEffect();
    std::unique_ptr<host::Vst2Effect> target = makeEffect();
    ASSERT_TRUE(source && target);
    source->resume(44100.f, 128);
    target->resume(44100.f, 128);
    source->setParameter(kMix, 0.3f);
    runBlock(*source);
    const std::vector<char> good = source->chunk();
    ASSERT_EQ(good.size(), 16 + kComponentStateSize);
    runBlock(*target);
    std::vector<char> expected = target->chunk();
    // An edit no block has applied yet.
    target->setParameter(kVolume, 0.2f);
    const std::vector<float> valuesBefore = allParameters(*target);
    const float pending = 0.2f;
    std::memcpy(expected.data() + 16 + 4 * kVolume, &pending, sizeof pending);

    struct Malformed {
        const char* what;
        std::vector<char> bytes;
    };
    auto withSizes = [&](uint64_t component, uint64_t controller, size_t length) {
        std::vector<char> bytes = good;
        bytes.resize(length, 0);
        writeLe64(bytes, 0, component);
        writeLe64(bytes, 8, controller);
        return bytes;
    };
    const size_t body = good.size() - 16;
    const Malformed cases[] = {
        {"empty", {}},
        {"shorter than the header", std::vector<char>(good.begin(), good.begin() + 10)},
        {"one byte short", std::vector<char>(good.begin(), good.end() - 1)},
        {"one byte too many", withSizes(body, 0, good.size() + 1)},
        {"component size beyond the end", withSizes(body + 4, 0, good.size())},
        {"sizes that overflow", withSizes(UINT64_MAX, 16 + body + 1, good.size())},
        {"controller size beyond the end", withSizes(body, 8, good.size())},
        {"negative controller size", withSizes(body, UINT64_MAX, good.size())},
        {"consistent but short component state", withSizes(20, 0, 16 + 20)},
        {"component state one value short", withSizes(body - 4, 0, good.size() - 4)},
        {"component state one value long", withSizes(body + 4, 0, good.size() + 4)},
        {"a controller part the controller never writes", withSizes(body, 4, good.size() + 4)},
        {"header only", withSizes(0, 0, 16)},
    };
    for (const Malformed& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bytes.empty())
            EXPECT_EQ(target->dispatch(effSetChunk, 0, 0, const_cast<char*>(good.data())), 0);
        else
            EXPECT_EQ(target->setChunk(c.bytes), 0);
        EXPECT_EQ(allParameters(*target), valuesBefore);
    }
    runBlock(*target);
    EXPECT_EQ(target->chunk(), expected) << "the state as before, with the pending edit applied";
}

// Edits made while suspended, or before mains on, are in the next chunk and
// survive a reload into another instance.
TEST_F(Vst2ChunkTest, EditsNoBlockHasAppliedAreSaved)
{
    enum class When { BeforeMainsOn, WhileSuspended, Resumed };
    for (When when : {When::BeforeMainsOn, When::WhileSuspended, When::Resumed}) {
        SCOPED_TRACE(static_cast<int>(when));
        std::unique_ptr<host::Vst2Effect> source = makeEffect();
        ASSERT_NE(source, nullptr);
        if (when != When::BeforeMainsOn) {
            source->resume(44100.f, 128);
            runBlock(*source);
        }
        if (when == When::WhileSuspended)
            source->suspend();
        source->setParameter(kMix, 0.3f);
        source->setParameter(kModel, 0.5f);
        const std::vector<char> saved = source->chunk();
        ASSERT_EQ(saved.size(), 16 + kComponentStateSize);
        EXPECT_FLOAT_EQ(floatAt(saved, 16 + 4 * kMix), 0.3f);
        EXPECT_FLOAT_EQ(floatAt(saved, 16 + 4 * kModel), 0.5f);
        EXPECT_EQ(source->chunk(), saved) << "saved twice, the same";

        std::unique_ptr<host::Vst2Effect> target = makeEffect();
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(target->setChunk(saved), 1);
        EXPECT_FLOAT_EQ(target->getParameter(kMix), 0.3f);
        EXPECT_FLOAT_EQ(target->getParameter(kModel), 0.5f);
        target->resume(44100.f, 128);
        runBlock(*target);
        EXPECT_EQ(target->chunk(), saved);
    }
}

// Loading a chunk replaces the edits still on their way: none of them is
// applied over the loaded state.
TEST_F(Vst2ChunkTest, ALoadedChunkWinsOverEditsStillOnTheirWay)
{
    std::unique_ptr<host::Vst2Effect> source = makeEffect();
    std::unique_ptr<host::Vst2Effect> target = makeEffect();
    ASSERT_TRUE(source && target);
    source->setParameter(kMix, 0.3f);
    const std::vector<char> saved = source->chunk();
    target->resume(44100.f, 128);
    target->setParameter(kMix, 0.9f);
    ASSERT_EQ(target->setChunk(saved), 1);
    runBlock(*target);
    EXPECT_EQ(target->chunk(), saved);
    EXPECT_FLOAT_EQ(target->getParameter(kMix), 0.3f);
}

} // namespace
} // namespace vst2test
