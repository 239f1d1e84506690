// State, presets and preset slots on the LV2 face: the VST 3 face's component
// state, moved between instances and faces; presets that set the ports only.
#include <algorithm>
#include <cstring>

#include <gtest/gtest.h>

#include <lv2/presets/presets.h>

#include "lilv_host.h"
#include "vst3_face.h"

using namespace lv2test;

namespace {

// A state chunk is 37 floats. The first 9 are normalised parameter values indexed by parameter id.
// Then come 4 preset slots of 7 floats each: 9 + 4 × 7 = 37.
constexpr size_t kParams = 9;
constexpr size_t kStateFloats = 37;
constexpr size_t kSlotWidth = 7;

// One world shared by every test in this file.
Lv2World& world()
{
    static Lv2World w;
    return w;
}

// 20000 frames at 44100 Hz, built once.
const Stereo& input()
{
    static const Stereo signal = testSignal(20000, 44100);
    return signal;
}

// Plain port values from a state's normalised values.
void setPortsFromState(Lv2Instance& lv2, Vst3Face& vst3, const std::vector<float>& state)
{
    // Converts each parameter's normalised value state[id] to a plain value through the VST 3
    // controller and sets the matching LV2 port. This is what a host that shows these values would
    // do before restoring.
    for (const PortParam& p : kPortParams)
        lv2.set(p.symbol, static_cast<float>(vst3.controller()->normalizedParamToPlain(p.id, state[p.id])));
}

// A second set of plain values, in port order, away from the defaults.
const float kOther[7] = {0.3f, -5.0f, 4.0f, 20.0f, 700.0f, 40.0f, 1.0f};

} // namespace

TEST(Lv2State, RoundTripIntoAFreshInstanceThroughASavedSession)
{
    Lv2Instance a(world(), 44100);
    ASSERT_TRUE(a.valid());
    for (size_t k = 0; k < 7; ++k)
        a.set(kPortParams[k].symbol, kOther[k]);
    // Stores the current values into slot 3 over the atom port. The render that follows runs the
    // instance before the chunk is taken.
    a.storeSlot(3);
    a.render(input(), 512, false);
    const std::vector<uint8_t> chunk = a.saveChunk();
    // 37 floats × 4 bytes = 148 bytes.
    ASSERT_EQ(chunk.size(), kStateFloats * sizeof(float));

    LilvState* saved = a.saveState();
    ASSERT_NE(saved, nullptr);
    // Serialises the state to text and parses it back, as a saved session would. The URI names the
    // saved state.
    char* text = lilv_state_to_string(world().world, world().urids.mapFeature(), world().urids.unmapFeature(), saved,
                                      "urn:trumblex44:test-session", nullptr);
    lilv_state_free(saved);
    LilvState* loaded = lilv_state_new_from_string(world().world, world().urids.mapFeature(), text);
    lilv_free(text);
    ASSERT_NE(loaded, nullptr);

    Lv2Instance b(world(), 44100);
    ASSERT_TRUE(b.valid());
    // The restore sets the ports as well, so b.get() returns kOther and b's chunk equals a's.
    b.restoreState(loaded);
    lilv_state_free(loaded);
    for (size_t k = 0; k < 7; ++k)
        EXPECT_EQ(b.get(kPortParams[k].symbol), kOther[k]) << kPortParams[k].symbol;
    EXPECT_EQ(b.saveChunk(), chunk);

    // It sounds as a fresh instance given the same values.
    Lv2Instance c(world(), 44100);
    for (size_t k = 0; k < 7; ++k)
        c.set(kPortParams[k].symbol, kOther[k]);
    // Instance c is given only the port values. Equal output in 333-frame runs shows the restore
    // leaves nothing else that changes the sound.
    EXPECT_EQ(b.render(input(), 333, false), c.render(input(), 333, false));
    EXPECT_EQ(b.saveChunk(), chunk) << "running changed nothing of the state";
}

TEST(Lv2State, MovesBetweenTheFacesBothWays)
{
    // VST 3 -> LV2: values set and a slot stored on the VST 3 face.
    {
        Vst3Face vst3(44100);
        for (size_t k = 0; k < 7; ++k)
            vst3.setPlain(kPortParams[k].id, kOther[k]);
        vst3.flush();
        // Presses Save (1.0), then sets Preset to 1/3. Presets map (slot − 1)/3, so 1/3 is slot 2.
        // Each flush() lets the face handle one change before the next.
        vst3.setNormalized(kSaveId, 1.0);
        vst3.flush();
        vst3.setNormalized(kPresetId, 1.0 / 3.0);  // slot 2
        vst3.flush();
        const std::vector<uint8_t> state = vst3.state();
        ASSERT_EQ(state.size(), kStateFloats * sizeof(float));

        Vst3Face fresh(44100);
        ASSERT_TRUE(fresh.setState(state));
        Lv2Instance lv2(world(), 44100);
        ASSERT_TRUE(lv2.valid());
        // The ports are set from the state before the chunk is restored, because the port values
        // are what sounds after a restore.
        setPortsFromState(lv2, fresh, toFloats(state));
        ASSERT_EQ(lv2.restoreChunk(state), LV2_STATE_SUCCESS);
        EXPECT_EQ(lv2.saveChunk(), state);
        // 1000-frame in-place runs must match the VST 3 face rendering the whole input in one go.
        EXPECT_EQ(lv2.render(input(), 1000, true), fresh.render(input()));
        EXPECT_EQ(lv2.saveChunk(), fresh.state());
    }
    // LV2 -> VST 3: values on the ports and a slot stored over the atom port.
    {
        Lv2Instance lv2(world(), 44100);
        ASSERT_TRUE(lv2.valid());
        for (size_t k = 0; k < 7; ++k)
            lv2.set(kPortParams[k].symbol, kOther[k]);
        // Stores slot 4 through the atom port. The render then produces the sound and state to
        // compare.
        lv2.storeSlot(4);
        const Stereo lv2Out = lv2.render(input(), 64, false);
        const std::vector<uint8_t> chunk = lv2.saveChunk();
        ASSERT_EQ(chunk.size(), kStateFloats * sizeof(float));

        Vst3Face vst3(44100);
        ASSERT_TRUE(vst3.setState(chunk));
        // The VST 3 face given the LV2 chunk must sound the same and hand back the same state.
        EXPECT_EQ(vst3.render(input()), lv2Out);
        EXPECT_EQ(vst3.state(), chunk);

        // The store is the VST 3 face's Save then Preset 4, to the bit.
        Vst3Face reference(44100);
        for (size_t k = 0; k < 7; ++k)
            reference.setPlain(kPortParams[k].id, kOther[k]);
        reference.flush();
        reference.setNormalized(kSaveId, 1.0);
        reference.flush();
        // Normalised 1.0 is slot 4: (4 − 1)/3 = 1.
        reference.setNormalized(kPresetId, 1.0);
        reference.flush();
        EXPECT_EQ(toFloats(chunk), toFloats(reference.state()));
    }
}

TEST(Lv2State, RefusedStatesChangeNothing)
{
    Lv2Instance probe(world(), 44100);
    // The probe's default chunk gives the right size and a template for the bad inputs.
    const std::vector<uint8_t> good = probe.saveChunk();
    ASSERT_EQ(good.size(), kStateFloats * sizeof(float));
    std::vector<float> changed = toFloats(good);
    // Every slot float is set to 0.25, so accepting any bad chunk would show in slotContents.
    for (size_t k = kParams; k < kStateFloats; ++k)
        changed[k] = 0.25f;  // every slot different

    // Bad inputs: 36 and 38 floats, no bytes, a String atom instead of a Chunk, and another
    // plug-in's key.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* type;
        const char* key;
    } table[] = {
        {"a float short", toBytes(std::vector<float>(changed.begin(), changed.end() - 1)), LV2_ATOM__Chunk, kStateKey},
        {"a float long", toBytes([&] { auto v = changed; v.push_back(0.5f); return v; }()), LV2_ATOM__Chunk, kStateKey},
        {"empty", {}, LV2_ATOM__Chunk, kStateKey},
        {"not a chunk", toBytes(changed), LV2_ATOM__String, kStateKey},
        {"another plug-in's", toBytes(changed), LV2_ATOM__Chunk, "urn:another:plugin#state"},
    };
    for (const auto& t : table) {
        SCOPED_TRACE(t.what);
        Lv2Instance lv2(world(), 44100);
        ASSERT_TRUE(lv2.valid());
        const std::vector<uint8_t> before = lv2.saveChunk();
        // Requesting the slots and running once captures their contents before the restore.
        lv2.requestSlots();
        lv2.render(testSignal(64, 44100), 64, false);
        const std::vector<float> slotsBefore = lv2.slotContents();
        // After the refused restore, one more run would pass any change through. The chunk and the
        // slot contents must both be unchanged.
        EXPECT_NE(lv2.restoreChunk(t.bytes, t.type, t.key), LV2_STATE_SUCCESS);
        lv2.render(testSignal(64, 44100), 64, false);
        EXPECT_EQ(lv2.saveChunk(), before);
        EXPECT_EQ(lv2.slotContents(), slotsBefore);
    }
}

TEST(Lv2State, RestoreWithAnotherPresetNumberLoadsNothing)
{
    Vst3Face vst3(44100);
    std::vector<float> state = toFloats(vst3.state());
    ASSERT_EQ(state.size(), kStateFloats);
    // Values of their own, slot 4 distinct from them, and Preset at 4.
    for (size_t k = 0; k < 7; ++k)
        state[kPortParams[k].id] = static_cast<float>(vst3.controller()->plainParamToNormalized(kPortParams[k].id, kOther[k]));
    state[kPresetId] = 1.0f;

    Lv2Instance lv2(world(), 44100);
    ASSERT_TRUE(lv2.valid());
    setPortsFromState(lv2, vst3, state);
    ASSERT_EQ(lv2.restoreChunk(toBytes(state)), LV2_STATE_SUCCESS);
    const Stereo out = lv2.render(input(), 512, false);

    Vst3Face reference(44100);
    for (size_t k = 0; k < 7; ++k)
        reference.setPlain(kPortParams[k].id, kOther[k]);
    // The output must match a face given only kOther. Restoring a chunk whose Preset points at a
    // slot does not load that slot.
    EXPECT_EQ(out, reference.render(input())) << "the values sound, not slot 4's";
    const std::vector<float> after = toFloats(lv2.saveChunk());
    for (size_t k = 0; k < 7; ++k)
        EXPECT_EQ(after[kPortParams[k].id], state[kPortParams[k].id]) << kPortParams[k].symbol;
    // Every float after the first kParams, that is the four slots, is carried over as restored.
    EXPECT_TRUE(std::equal(after.begin() + kParams, after.end(), state.begin() + kParams)) << "slots untouched";
}

TEST(Lv2State, HostValuesWinOverTheRestoredOnes)
{
    // Host values are what the host shows: after a restore the ports sound,
    // even where the chunk says otherwise.
    Vst3Face vst3(44100);
    std::vector<float> state = toFloats(vst3.state());
    for (size_t k = 0; k < 7; ++k)
        state[kPortParams[k].id] = static_cast<float>(vst3.controller()->plainParamToNormalized(kPortParams[k].id, kOther[k]));
    Lv2Instance lv2(world(), 44100);
    ASSERT_TRUE(lv2.valid());
    // The chunk says kOther, but the ports were never set. The output must match a default VST 3
    // face, because the port values win.
    ASSERT_EQ(lv2.restoreChunk(toBytes(state)), LV2_STATE_SUCCESS);
    const Stereo out = lv2.render(input(), 512, false);  // ports still at their defaults
    Vst3Face reference(44100);
    EXPECT_EQ(out, reference.render(input()));
}

TEST(Lv2Presets, TheFourSlotsAsHostPresets)
{
    Lv2World& w = world();
    LilvNodes* presets = lilv_plugin_get_related(w.plugin, w.node(LV2_PRESETS__Preset));
    ASSERT_EQ(lilv_nodes_size(presets), 4u);
    const char* labels[4] = {"1 Rirer Odo", "2 Rusty Tin", "3 Cosmic Defect", "4 Pixel Dancer"};
    for (int slot = 1; slot <= 4; ++slot) {
        SCOPED_TRACE(slot);
        // Preset URIs are kPrefix + "preset/" + the slot number, from 1 to 4.
        const std::string uri = std::string(kPrefix) + "preset/" + std::to_string(slot);
        LilvNode* node = w.node(uri.c_str());
        ASSERT_TRUE(lilv_nodes_contains(presets, node));
        LilvNodes* label = lilv_world_find_nodes(w.world, node, w.node(LILV_NS_RDFS "label"), nullptr);
        ASSERT_EQ(lilv_nodes_size(label), 1u);
        EXPECT_STREQ(lilv_node_as_string(lilv_nodes_get_first(label)), labels[slot - 1]);
        lilv_nodes_free(label);

        // Loads that preset's state from the world data, as a host's preset menu would.
        LilvState* preset = lilv_state_new_from_world(w.world, w.urids.mapFeature(), node);
        ASSERT_NE(preset, nullptr);
        Lv2Instance lv2(w, 44100);
        ASSERT_TRUE(lv2.valid());
        // Taken before the restore, so the slot part can be compared afterwards.
        const std::vector<uint8_t> slotsBefore = lv2.saveChunk();
        lv2.restoreState(preset);
        lilv_state_free(preset);

        // Sounds as the VST 3 face after loading that slot, and leaves the
        // slots as they were.
        Vst3Face vst3(44100);
        // (slot − 1)/3 maps slots 1 to 4 to 0, 1/3, 2/3 and 1.
        vst3.setNormalized(kPresetId, (slot - 1) / 3.0);
        vst3.flush();
        const std::vector<float> loaded = toFloats(vst3.state());
        for (const PortParam& p : kPortParams)
            EXPECT_FLOAT_EQ(lv2.get(p.symbol), vst3.controller()->normalizedParamToPlain(p.id, loaded[p.id])) << p.symbol;
        EXPECT_EQ(lv2.render(input(), 128, true), vst3.render(input()));
        const std::vector<float> after = toFloats(lv2.saveChunk());
        const std::vector<float> before = toFloats(slotsBefore);
        // Loading a host preset sets only the ports. The four slots in the chunk must stay as they
        // were.
        EXPECT_TRUE(std::equal(after.begin() + kParams, after.end(), before.begin() + kParams));
    }
    lilv_nodes_free(presets);
}

TEST(Lv2Slots, ContentsOnRequestAndAfterAStore)
{
    Lv2Instance lv2(world(), 44100);
    ASSERT_TRUE(lv2.valid());
    // No request is made, yet after the first run the slot contents must equal the chunk's slot
    // part.
    lv2.render(testSignal(64, 44100), 64, false);
    const std::vector<float> fresh = toFloats(lv2.saveChunk());
    ASSERT_EQ(lv2.slotContents(), std::vector<float>(fresh.begin() + kParams, fresh.end()))
        << "sent unasked at the start";

    for (size_t k = 0; k < 7; ++k)
        lv2.set(kPortParams[k].symbol, kOther[k]);
    // Stores slot 2 and runs so the store takes effect. The contents must then mirror the chunk's
    // slot part again.
    lv2.storeSlot(2);
    lv2.render(testSignal(64, 44100), 64, false);
    const std::vector<float> stored = toFloats(lv2.saveChunk());
    const std::vector<float> contents = lv2.slotContents();
    ASSERT_EQ(contents.size(), kStateFloats - kParams);
    EXPECT_TRUE(std::equal(contents.begin(), contents.end(), stored.begin() + kParams));
    // Slot 2 is floats 7 to 13 of the contents. They must now differ from the fresh ones.
    EXPECT_FALSE(std::equal(contents.begin() + kSlotWidth, contents.begin() + 2 * kSlotWidth, fresh.begin() + kParams + kSlotWidth));

    // Out-of-range slots are ignored; a request sends the same again.
    lv2.storeSlot(0);
    lv2.storeSlot(5);
    lv2.requestSlots();
    lv2.render(testSignal(64, 44100), 64, false);
    EXPECT_EQ(toFloats(lv2.saveChunk()), stored);
    EXPECT_EQ(lv2.slotContents(), contents);
}

namespace {

// A host that gives the notify port less room than the slot message needs
// gets a well-formed empty sequence, never a part of a message, and the
// message comes whole in a run with room enough.
TEST(Lv2State, SlotMessagesGoWholeOrWaitForRoom)
{
    Lv2Instance lv2(world(), 44100);
    ASSERT_TRUE(lv2.valid());
    // 176 bytes: a 16-byte sequence header, an 8-byte event time and a 152-byte object.
    const uint32_t whole = 16 + 8 + 152; // sequence head, event time, the object
    const Stereo silence{std::vector<float>(64), std::vector<float>(64)};
    // Every room is below whole. 1 is less than a sequence header, 16 is exactly one, and 24 is a
    // header plus one event time.
    for (uint32_t room : {0u + 1, 16u, 24u, 100u, 168u, whole - 1}) {
        SCOPED_TRACE(room);
        lv2.setNotifyRoom(room);
        lv2.requestSlots();
        lv2.render(silence, 64, false);
        const auto* bytes = reinterpret_cast<const uint8_t*>(lv2.notifyBuffer().data());
        const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*>(bytes);
        // When the room fits a sequence header, it must be an empty sequence: the size is just the
        // body, with no event.
        if (room >= sizeof(LV2_Atom_Sequence)) {
            EXPECT_EQ(sequence->atom.type, world().urids.map(LV2_ATOM__Sequence));
            EXPECT_EQ(sequence->atom.size, sizeof(LV2_Atom_Sequence_Body)) << "no event";
        }
        // Past the room plus one atom header, every byte up to 4096 must still read 0xA5. For room
        // 1 the check starts at 16; for room 100 it starts at 108.
        for (size_t k = std::max<size_t>(room, sizeof(LV2_Atom)) + sizeof(LV2_Atom); k < 512 * 8; ++k)
            ASSERT_EQ(bytes[k], 0xA5) << "written beyond the room at " << k;
        // No part of the slot message may arrive while the room is short.
        EXPECT_TRUE(lv2.slotContents().empty());
    }
    // Room enough: the message sent now, whole, without a new request.
    lv2.setNotifyRoom(whole);
    lv2.render(silence, 64, false);
    EXPECT_EQ(lv2.slotContents().size(), 28u);
}

} // namespace
