// The high-pass kernels against the two-state recursion written out sample
// by sample, bit for bit: a reordered term or a fused multiply-add changes
// the output.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/high_pass.h"
#include "dsp/plain_module_host.h"

using plain_test::Channels;
using plain_test::ModuleHost;

namespace {

constexpr uint32_t kN = 128;

std::vector<float> referenceHighPass(const std::vector<float>& x, float hz)
{
    const float f = hz * (1.0f / 44100.0f);
    const float g = std::tan(3.1415927f * f);
    const float r = std::sqrt(2.0f);
    const float c1 = 1.0f / (r / g + 1.0f);
    const float c2 = 2.0f / ((g * g + r * g) + 1.0f);
    float s1 = 0.0f;
    float s3 = 0.0f;
    std::vector<float> y(x.size());
    for (size_t k = 0; k < x.size(); ++k) {
        const float in = x[k];
        const float v = in - s1;
        const float s3n = (c2 - 1.0f) * s3 - c2 * v;
        y[k] = (s3n - s3) * -0.5f;
        const float b = (s3 - ((in + v) + s3n)) + s1;
        s1 = s1 - c1 * b;
        s3 = s3n;
    }
    return y;
}

// Distinct signals per channel, with steps and a constant part.
float input(uint32_t channel, uint32_t n)
{
    const double t = static_cast<double>(n);
    if (channel == 0)
        return static_cast<float>(0.7 * std::sin(0.05 * t) + (n % 37 == 0 ? 0.5 : 0.0));
    return static_cast<float>(0.4 * std::cos(0.011 * t) - 0.3 + (n % 101 < 50 ? 0.2 : -0.2));
}

} // namespace

TEST(HighPassReference, SingleAndTwoChannelKernelsMatchTheRecursion)
{
    constexpr uint32_t kBlocks = 8;
    for (uint32_t channels : {1u, 2u}) {
        for (float hz : {20.0f, 2000.0f}) {
            SCOPED_TRACE(channels);
            SCOPED_TRACE(hz);
            const highPass_config_t cfg{16, channels, 1, kN};
            ModuleHost host(highPass_fxns, &cfg, {{2, channels}});
            ASSERT_TRUE(host.ok());
            ASSERT_EQ(host.rangeStatus(), 0);
            ASSERT_EQ(highPass_setCutoff(host.handle(), hz), 0);

            Channels ch(6, kN);
            std::vector<std::vector<float>> x(channels), out(channels);
            for (uint32_t b = 0; b < kBlocks; ++b) {
                for (uint32_t c = 0; c < channels; ++c)
                    for (uint32_t k = 0; k < kN; ++k) {
                        ch[2 + c][k] = input(c, b * kN + k);
                        x[c].push_back(ch[2 + c][k]);
                    }
                ASSERT_EQ(host.process(ch.ptrs(), 6, kN), 0);
                for (uint32_t c = 0; c < channels; ++c)
                    out[c].insert(out[c].end(), ch[2 + c].begin(), ch[2 + c].end());
            }
            for (uint32_t c = 0; c < channels; ++c) {
                const std::vector<float> expected = referenceHighPass(x[c], hz);
                for (size_t k = 0; k < expected.size(); ++k)
                    ASSERT_EQ(out[c][k], expected[k]) << "channel " << c << " sample " << k;
            }
        }
    }
}
