// The fixed-capacity change lists that hosts and the VST 2 wrapper hand a processor.
#include <gtest/gtest.h>

#include "sdk/parameterchanges.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

TEST(ParameterChangesTest, PointsStaySortedAndBounded)
{
    ParameterValueQueue queue;
    queue.reset(5);
    int32 index = -1;
    EXPECT_EQ(queue.addPoint(100, 0.5, index), kResultTrue);
    EXPECT_EQ(queue.addPoint(0, 0.1, index), kResultTrue);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(queue.addPoint(100, 0.7, index), kResultTrue) << "same offset replaces";
    EXPECT_EQ(index, 1);
    ASSERT_EQ(queue.getPointCount(), 2);
    int32 offset = 0;
    ParamValue value = 0;
    ASSERT_EQ(queue.getPoint(1, offset, value), kResultTrue);
    EXPECT_EQ(offset, 100);
    EXPECT_EQ(value, 0.7);
    EXPECT_EQ(queue.getPoint(2, offset, value), kResultFalse);
    EXPECT_EQ(queue.getPoint(-1, offset, value), kResultFalse);

    for (int32 i = 2; i < ParameterValueQueue::kMaxPoints; ++i)
        EXPECT_EQ(queue.addPoint(200 + i, 0.0, index), kResultTrue);
    EXPECT_EQ(queue.addPoint(1000, 0.0, index), kResultFalse);
    EXPECT_EQ(queue.getPointCount(), ParameterValueQueue::kMaxPoints);
}

TEST(ParameterChangesTest, OneQueuePerIdUpToCapacity)
{
    ParameterChanges changes(2);
    int32 index = -1;
    IParamValueQueue* a = changes.addParameterData(7, index);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(changes.addParameterData(7, index), a);
    IParamValueQueue* b = changes.addParameterData(3, index);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(changes.addParameterData(9, index), nullptr) << "full";
    EXPECT_EQ(changes.getParameterCount(), 2);
    EXPECT_EQ(changes.getParameterData(1)->getParameterId(), 3u);
    EXPECT_EQ(changes.getParameterData(2), nullptr);
    changes.clear();
    EXPECT_EQ(changes.getParameterCount(), 0);
    IParamValueQueue* again = changes.addParameterData(9, index);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getPointCount(), 0) << "a reused queue starts empty";
}

TEST(ParameterChangesTest, AddFindAndLastValue)
{
    ParameterChanges changes;
    EXPECT_TRUE(changes.add(4, 0, 0.25));
    EXPECT_TRUE(changes.add(4, 100, 0.75));
    ParamValue value = 0;
    ASSERT_TRUE(changes.lastValue(4, value));
    EXPECT_EQ(value, 0.75);
    EXPECT_FALSE(changes.lastValue(5, value));
    ASSERT_NE(changes.find(4), nullptr);
    EXPECT_EQ(changes.find(4)->getPointCount(), 2);
    EXPECT_EQ(changes.find(5), nullptr);
}

} // namespace
