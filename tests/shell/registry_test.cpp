#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "shell/registry.h"
#include "support/stand_in_chain.h"

TEST(Registry, AccessorsAnswerDefaultsBeforeRegistration)
{
    registry_clear_for_tests();
    EXPECT_STREQ(get_product_name(), "");
    EXPECT_STREQ(get_processor_cid(), "");
    EXPECT_EQ(get_plugin_code(), 0);
    EXPECT_EQ(get_param_count(), 0);
    EXPECT_EQ(get_input_count(), 0);
    EXPECT_EQ(get_param_spec(0), nullptr);
    EXPECT_EQ(find_param_spec("Freq1"), nullptr);
    EXPECT_EQ(standin::CMsPassThrough().getIndex(), -1);
    EXPECT_EQ(standin::CMsPassThrough().configure(nullptr), 1);
}

TEST(Registry, ModuleLimitRefusesTheTwentyFirst)
{
    registry_clear_for_tests();
    // Each stand-in takes one channel range: the pool of 20 fills with the modules.
    for (int i = 0; i < kMaxModules; ++i) {
        standin::CMsPassThrough spec;
        ASSERT_EQ(register_module_spec(spec), 0) << i;
        EXPECT_EQ(spec.getIndex(), i);
    }
    standin::CMsPassThrough extra;
    EXPECT_EQ(register_module_spec(extra), 1);
    EXPECT_EQ(get_module_count(), kMaxModules);
    EXPECT_EQ(get_range_count(), kMaxRanges);
    EXPECT_EQ(extra.getIndex(), kMaxModules - 1) << "a refused module writes no index";
    EXPECT_EQ(get_module_entry(0)->ranges[0].first, 2u);
}

TEST(Registry, UnitAndParameterLimits)
{
    registry_clear_for_tests();
    // Each stand-in unit brings three parameters: 15 units would need 45 ids.
    for (int i = 0; i < kMaxUnits; ++i) {
        standin::CAcuStandIn unit;
        ASSERT_EQ(register_control_unit(unit), 0) << i;
    }
    standin::CAcuStandIn thirteenth;
    EXPECT_EQ(register_control_unit(thirteenth), 1);
    EXPECT_EQ(get_unit_count(), kMaxUnits);
    mark_registered();
    EXPECT_EQ(get_param_count(), 36);
}

TEST(Registry, FortySixthParameterIsRefused)
{
    registry_clear_for_tests();
    // 45 ids fit exactly: 15 × 3 would, but only 12 units exist, so fill 44 first.
    for (int i = 0; i < 11; ++i) {
        standin::CAcuStandIn unit;
        ASSERT_EQ(register_control_unit(unit), 0);
    }
    mark_registered();
    EXPECT_EQ(get_param_count(), 33);
    // The records are shared static objects; a unit with many more parameters:
    struct Wide : standin::CAcuStandIn {
        Wide() { paramCount = 14; }
        CParamSpec* getParamSpec(int32_t i) override { return &standin::CAcuStandIn::records()[i % 3]; }
    } wide;
    EXPECT_EQ(register_control_unit(wide), 1);
    EXPECT_EQ(get_param_count(), kMaxParams);
    EXPECT_NE(get_param_spec(44), nullptr);
    EXPECT_EQ(get_param_spec(45), nullptr);
    EXPECT_NE(get_param_spec(0), nullptr);
}

TEST(Registry, PresetBookkeeping)
{
    standin::registerStandInChain();
    EXPECT_TRUE(has_presetable_params());
    EXPECT_EQ(get_presetable_count(), 2);
    EXPECT_EQ(get_presetable_id(0), 0);
    EXPECT_EQ(get_presetable_id(1), 1);
    EXPECT_EQ(get_preset_slot_count(), 3); // the last presetable parameter's count
    EXPECT_EQ(get_preset_value_total(), 7);
    EXPECT_EQ(get_preset_param_id(), 2);
    EXPECT_STREQ(find_param_spec("B1")->title, "B");
    EXPECT_EQ(find_param_spec("nothing"), nullptr);
}

namespace {

int gRegisterCalls = 0;

int32_t failingRegistration()
{
    ++gRegisterCalls;
    return 1;
}

int32_t standInRegistration()
{
    ++gRegisterCalls;
    standin::CAcuStandIn unit;
    return register_control_unit(unit);
}

} // namespace

TEST(Registry, RegistrationRunsOnceAndKeepsItsOutcome)
{
    registry_clear_for_tests();
    gRegisterCalls = 0;
    EXPECT_EQ(register_once(standInRegistration), 0);
    EXPECT_EQ(register_once(standInRegistration), 0);
    EXPECT_EQ(gRegisterCalls, 1);
    EXPECT_EQ(get_param_count(), 3) << "registered once";

    // A failure is remembered: the tables it left are never used.
    registry_clear_for_tests();
    gRegisterCalls = 0;
    EXPECT_EQ(register_once(failingRegistration), 1);
    EXPECT_TRUE(is_registered());
    EXPECT_EQ(register_once(standInRegistration), 1);
    EXPECT_EQ(gRegisterCalls, 1);
}

TEST(Registry, AModuleWithoutItsRangesIsNeverEntered)
{
    registry_clear_for_tests();
    struct NoRanges : standin::CMsPassThrough {
        NoRanges() { ranges = nullptr; }
    };
    NoRanges missing;
    const int32_t indexBefore = missing.getIndex();
    EXPECT_EQ(register_module_spec(missing), 1);
    EXPECT_EQ(get_module_count(), 0);
    EXPECT_EQ(get_module_entry(0), nullptr);
    EXPECT_EQ(missing.getIndex(), indexBefore) << "a refused module writes no index";

    // Ranges that do not fit the pool any more.
    static const buffer_range_t many[kMaxRanges + 1] = {};
    struct TooMany : standin::CMsPassThrough {
        TooMany()
        {
            rangeCount = kMaxRanges + 1;
            ranges = many;
        }
    };
    TooMany tooMany;
    EXPECT_EQ(register_module_spec(tooMany), 1);
    EXPECT_EQ(get_module_count(), 0);
    EXPECT_EQ(get_range_count(), 0);

    // The next good module takes the first place.
    standin::CMsPassThrough good;
    EXPECT_EQ(register_module_spec(good), 0);
    EXPECT_EQ(good.getIndex(), 0);
    EXPECT_EQ(get_module_count(), 1);
    ASSERT_NE(get_module_entry(0)->ranges, nullptr);
    EXPECT_EQ(get_module_entry(0)->ranges[0].first, 2u);
}

// The LV2 UI registers the parameters without the engine: the table it sees
// must be the one the engine's registration makes, id for id.
TEST(Registry, ParametersAloneGiveTheEnginesTable)
{
    struct Entry {
        const CParamSpec* spec;
        int32_t paramId;
    };
    registry_clear_for_tests();
    ASSERT_EQ(register_once(register_all), 0);
    std::vector<Entry> full;
    for (int32_t id = 0; id < get_param_count(); ++id)
        full.push_back({get_param_spec(id), get_param_spec(id)->paramId});
    const int32_t presetId = get_preset_param_id(), saveId = get_save_param_id();
    const int32_t presetable = get_presetable_count(), slots = get_preset_slot_count();
    const int32_t total = get_preset_value_total();
    const std::string version = get_version();

    registry_clear_for_tests();
    ASSERT_EQ(register_once(register_parameters), 0);
    ASSERT_EQ(get_param_count(), static_cast<int32_t>(full.size()));
    for (int32_t id = 0; id < get_param_count(); ++id) {
        EXPECT_EQ(get_param_spec(id), full[static_cast<size_t>(id)].spec) << id;
        EXPECT_EQ(get_param_spec(id)->paramId, full[static_cast<size_t>(id)].paramId) << id;
    }
    EXPECT_EQ(get_preset_param_id(), presetId);
    EXPECT_EQ(get_save_param_id(), saveId);
    EXPECT_EQ(get_presetable_count(), presetable);
    EXPECT_EQ(get_preset_slot_count(), slots);
    EXPECT_EQ(get_preset_value_total(), total);
    EXPECT_EQ(get_version(), version);
    EXPECT_EQ(get_module_count(), 0);
    EXPECT_EQ(get_unit_count(), 0);
}
